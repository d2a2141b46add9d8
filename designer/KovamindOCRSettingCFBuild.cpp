// Building the designer's controls: the page buttons, the three pages and their fields.
#include "designer/EntryItemDelegate.h"
#include "designer/FieldCaption.h"
#include "designer/KovamindOCRSettingCF.h"
#include "designer/OCRSettingRules.h"
#include "ui/KMCommonSkinMaterialDataModule.h"
#include "ui/ScrollBarStyle.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Q_INIT_RESOURCE has to be expanded outside any namespace, so the designer pictures resource is
// registered through this file-scope wrapper. Both DesignerIcon and FormCreate call it before any
// picture path is used.
static void InitDesignerPictures()
{
    Q_INIT_RESOURCE(DesignerPictures);
}

namespace kovamind {
namespace {

// Name of the dynamic property in which Field records a panel's fixed normal height. NormalHeight
// reads it back, so writer and reader must both keep using this one constant.
const char *const kNormalHeight = "NormalHeight";

// Renders ":/designer/pictures/<name>.svg" into a transparent pixmap of twice the requested size
// and gives it a device pixel ratio of 2. It therefore lays out at `size` logical pixels but stays
// sharp on high-density screens: size 20 gives a 40×40 pixmap shown as 20×20. A fresh pixmap is
// rendered on every call; nothing is cached.
QIcon DesignerIcon(const QString &name, int size = 20)
{
    // A function-local static runs its initialiser only once, on the first icon made, so the
    // resource is registered before the first SVG is looked up, even when an icon is built before
    // FormCreate runs.
    static const bool loaded = (InitDesignerPictures(), true);
    Q_UNUSED(loaded);
    QPixmap pixmap(QSize(size, size) * 2);
    pixmap.fill(Qt::transparent);
    // If no picture has this name, the renderer is invalid and draws nothing, which leaves a fully
    // transparent icon instead of an error.
    QSvgRenderer renderer(QStringLiteral(":/designer/pictures/") + name + QStringLiteral(".svg"));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    painter.end();
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

// Builds the dialog's whole style sheet from one theme colour, then appends the slim scroll bar
// rules. Most rules select widgets by object name or by the boolean dynamic properties the helpers
// below set (pageButton, listHeader, description, primary, secondary, callBack). Renaming either
// side drops that styling without any error.
QString StyleSheet(const QColor &theme)
{
    const QString t = theme.name();
    // The tint for hover, checked and selection backgrounds is the theme colour at alpha 30 of
    // 255, written as #AARRGGBB. For example, a theme of #3366CC gives #1e3366cc, since 30 is
    // 0x1e.
    const QString light = QColor(theme.red(), theme.green(), theme.blue(), 30).name(QColor::HexArgb);
    // In the rules, %1 is the theme colour, %2 the translucent tint, and %3 the theme made 15
    // percent brighter by lighter(115), used for the primary button's hover.
    return QStringLiteral(
               "QDialog#TfrmOCRSetting{background:#FFFFFF;}"
               "QWidget#pnlPageButtons{background:#F3F6F9;border-right:1px solid #E3E8EE;}"
               "QPushButton[pageButton=\"true\"]{border:none;border-radius:8px;padding:10px 10px;"
               "text-align:left;font-size:14px;color:#4A5058;background:transparent;}"
               "QPushButton[pageButton=\"true\"]:hover{background:#E8EEF4;}"
               "QPushButton[pageButton=\"true\"]:checked{background:#FFFFFF;color:%1;font-weight:bold;"
               "border:1px solid #DCE6F0;}"
               "QWidget#pnlList{background:#FAFBFC;border-right:1px solid #E3E8EE;}"
               "QListWidget{border:none;background:transparent;outline:none;}"
               "QLabel[listHeader=\"true\"]{font-size:14px;font-weight:bold;color:#2B3036;}"
               "QPlainTextEdit,QLineEdit{border:1px solid #D9DEE4;border-radius:6px;background:#FFFFFF;"
               "color:#1F2329;padding:4px 6px;selection-background-color:%1;font-size:13px;}"
               "QPlainTextEdit:focus,QLineEdit:focus{border-color:%1;}"
               "QPlainTextEdit[readOnly=\"true\"]{background:#F6F8FA;color:#6B737C;}"
               "QComboBox{border:1px solid #D9DEE4;border-radius:6px;padding:5px 8px;background:#FFFFFF;"
               "color:#1F2329;font-size:13px;min-height:20px;}"
               "QComboBox:focus{border-color:%1;}"
               "QComboBox::drop-down{border:none;width:26px;}"
               "QComboBox::down-arrow{image:url(:/designer/pictures/chevron.svg);width:12px;height:12px;}"
               "QComboBox QAbstractItemView{border:1px solid #D9DEE4;background:#FFFFFF;"
               "selection-background-color:%2;selection-color:#1F2329;outline:none;}"
               "QLabel[description=\"true\"]{background:#F6F8FA;border:1px solid #E6EAEF;border-radius:6px;"
               "padding:8px 10px;color:#5B6570;font-size:13px;}"
               // The keyboard's button shows a dark border of its own; the size stays.
               "QPushButton[primary=\"true\"]{background:%1;color:#FFFFFF;border:2px solid %1;"
               "border-radius:6px;padding:5px 16px;font-size:13px;font-weight:bold;}"
               "QPushButton[primary=\"true\"]:hover{background:%3;border-color:%3;}"
               "QPushButton[primary=\"true\"]:focus{border-color:#1F2329;}"
               "QPushButton[secondary=\"true\"]{background:#FFFFFF;color:#4A5058;border:1px solid #D0D6DD;"
               "border-radius:6px;padding:7px 14px;font-size:13px;}"
               "QPushButton[secondary=\"true\"]:hover{border-color:%1;color:%1;}"
               "QPushButton[secondary=\"true\"]:focus{border-color:%1;color:%1;}"
               "QPushButton[callBack=\"true\"]{background:#FFFFFF;color:#4A5058;border:1px solid #D0D6DD;"
               "padding:6px 4px;font-size:13px;border-radius:0px;}"
               "QPushButton[callBack=\"true\"]:checked{background:%1;color:#FFFFFF;border-color:%1;}"
               "QToolButton{border:none;border-radius:6px;background:transparent;padding:3px;}"
               "QToolButton:hover{background:%2;}"
               "QToolButton:checked{background:%2;}"
               "QToolButton:focus{background:%2;border:1px solid %1;}"
               "QScrollArea{border:none;background:#FFFFFF;}"
               "QWidget#pnlFields{background:#FFFFFF;}")
               .arg(t, light, theme.lighter(115).name()) +
           SlimScrollBarStyleSheet();
}

QToolButton *IconButton(QWidget *parent, const QString &name, const QString &icon, const QString &hint)
{
    // Created under the given parent, but a layout that later takes the button moves it to the
    // layout's widget.
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    // The icon is rendered at 20 logical pixels to match the icon size set below, so nothing is
    // scaled.
    button->setIcon(DesignerIcon(icon));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(hint);
    button->setCursor(Qt::PointingHandCursor);
    // Reached with Tab (Space or Enter presses it); a click leaves the focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QPushButton *TextButton(QWidget *parent, const QString &name, const QString &caption, bool primary)
{
    // The property chosen here selects the filled, theme-coloured rule (primary) or the outlined
    // rule (secondary) of the style sheet.
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setProperty(primary ? "primary" : "secondary", true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPlainTextEdit *Memo(QWidget *parent, const QString &name)
{
    auto *memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    // Tab moves the focus to the next field instead of typing a tab character into the memo, so
    // keyboard travel through a page does not get stuck in the first memo.
    memo->setTabChangesFocus(true);
    // Lines wrap at the editor's width. The field columns have no horizontal scroll bar, so long
    // header, URL or body lines stay readable without sideways scrolling.
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    return memo;
}

QLineEdit *Edit(QWidget *parent, const QString &name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMinimumHeight(32);
    return edit;
}

// A field: its caption (with optional buttons on the right of it) above its editor.
QWidget *Field(QWidget *parent, QLabel **caption, const QString &text, QWidget *editor,
               const QList<QWidget *> &buttons = {}, int normalHeight = 0,
               const QString &panelName = QString())
{
    // The panel stacks a caption row (caption, stretch, then any buttons pushed to the right)
    // above the editor. The editor gets stretch 1 so it fills whatever height the panel has.
    auto *panel = new QWidget(parent);
    if (!panelName.isEmpty())
        panel->setObjectName(panelName);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    auto *label = new TFieldCaption(text, panel);
    // The caller passes null when it needs no handle on the label; the label still belongs to the
    // panel either way.
    if (caption)
        *caption = label;
    row->addWidget(label);
    row->addStretch(1);
    for (QWidget *button : buttons)
        row->addWidget(button);
    v->addLayout(row);
    // Editors are usually created under another widget; setParent moves this one into the panel,
    // so it is laid out and destroyed with the panel.
    editor->setParent(panel);
    v->addWidget(editor, 1);
    // A positive normalHeight fixes the panel's height and records it under kNormalHeight, so
    // NormalHeight can report it later. With 0 the panel sizes freely and NormalHeight reports 0
    // for it.
    if (normalHeight > 0) {
        panel->setProperty(kNormalHeight, normalHeight);
        panel->setFixedHeight(normalHeight);
    }
    return panel;
}

QLabel *Description(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    // Plain text format shows a description exactly as given, with any markup characters displayed
    // literally instead of being interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setProperty("description", true);
    // The text can be selected and copied with the mouse but cannot be edited.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The 40-pixel minimum keeps an empty description from collapsing the block above the save
    // button.
    label->setMinimumHeight(40);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QListWidget *EntryList(QWidget *parent, const QString &name)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(name);
    // The delegate is parented to the list, so it lives and dies with it.
    list->setItemDelegate(new TEntryItemDelegate(list));
    // Mouse tracking delivers move events while no button is pressed, which lets hover feedback
    // reach the view and its delegate.
    list->setMouseTracking(true);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With uniform item sizes the view measures one row and assumes it for all, instead of asking
    // for every row's size.
    list->setUniformItemSizes(true);
    return list;
}

// The list side of a page: its header (caption and icons) above the list.
QWidget *ListPanel(QWidget *parent, QLabel **header, const QString &caption, QListWidget *list,
                   const QList<QWidget *> &icons)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("pnlList"));
    // A plain QWidget paints a style sheet background only with WA_StyledBackground. Without it,
    // the #pnlList background rule would not show.
    panel->setAttribute(Qt::WA_StyledBackground);
    // The fixed width of 200 keeps the list side the same on every page, and Page's stretch gives
    // the rest to the fields.
    panel->setFixedWidth(200);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 12, 0, 8);
    v->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(4, 0, 10, 0);
    row->setSpacing(2);
    auto *label = new TFieldCaption(caption, panel);
    label->setProperty("listHeader", true);
    *header = label;
    row->addWidget(label, 1);
    for (QWidget *icon : icons)
        row->addWidget(icon);
    v->addLayout(row);
    // A one-pixel strip coloured like the panel borders, separating the header from the list.
    auto *line = new QWidget(panel);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background:#E3E8EE;"));
    v->addWidget(line);
    // The list is created under the dialog by its page builder and moved here, below the
    // separator, with stretch 1 so it takes the remaining height.
    list->setParent(panel);
    v->addWidget(list, 1);
    return panel;
}

// The field side of a page: a scrolling column.
QScrollArea *FieldColumn(QWidget *parent, QVBoxLayout **column)
{
    auto *area = new QScrollArea(parent);
    // widgetResizable makes the content follow the viewport's width. With horizontal scrolling
    // switched off, the fields wrap to the column instead of widening it, and only vertical
    // scrolling remains.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(area);
    content->setObjectName(QStringLiteral("pnlFields"));
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(16, 12, 16, 16);
    v->setSpacing(12);
    area->setWidget(content);
    *column = v;
    return area;
}

QWidget *Page(QWidget *parent, const QString &name, QWidget *list, QWidget *fields)
{
    // The page is created under pcDesigner, so pcDesigner must already exist when a page builder
    // returns.
    auto *page = new QWidget(parent);
    page->setObjectName(name);
    auto *h = new QHBoxLayout(page);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(list);
    // The list panel keeps its fixed width, and the field column takes all remaining width through
    // stretch 1.
    h->addWidget(fields, 1);
    return page;
}

QTabWidget *HiddenTabs(QWidget *parent, const QString &name)
{
    auto *tabs = new QTabWidget(parent);
    tabs->setObjectName(name);
    // Document mode drops the frame around the pages. The tab bar itself is hidden in FormCreate
    // after the pages are added, so only code switches these pages.
    tabs->setDocumentMode(true);
    return tabs;
}

} // namespace

int TfrmOCRSetting::NormalHeight(const QWidget *panel)
{
    // A null panel gives 0, and so does a panel that never got the property, since an invalid
    // QVariant converts to 0. A panel built by Field with normalHeight 200 reports 200.
    return panel ? panel->property(kNormalHeight).toInt() : 0;
}

void TfrmOCRSetting::FormCreate()
{
    InitDesignerPictures(); // the style sheet below names pictures of the resource
    setObjectName(QStringLiteral("TfrmOCRSetting"));
    setWindowTitle(QStringLiteral("設計器"));
    // The window's fixed height of 600 equals ExpandedHeight.
    setFixedSize(761, 600);
    // KMCommonSkinMaterialDataModule is constructed as a temporary twice: once for the theme
    // colour and once for the 13-point font.
    setStyleSheet(StyleSheet(KMCommonSkinMaterialDataModule().ThemeColor));
    setFont(KMCommonSkinMaterialDataModule().Font(13));

    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(BuildPageButtons());

    // Created before the page builders because Page parents every page to pcDesigner.
    pcDesigner = HiddenTabs(this, QStringLiteral("pcDesigner"));
    // BuildBillPage also creates pcPrompt, so hiding pcPrompt's tab bar below depends on this call
    // coming first.
    tsBillDesigner = BuildBillPage();
    tsProductDesigner = BuildProductPage();
    tsEngineDesigner = BuildEnginePage();
    // Tabs are added as bill, product, engine (indices 0, 1, 2), the same order in which
    // BuildPageButtons adds its three buttons.
    pcDesigner->addTab(tsBillDesigner, QStringLiteral("來源單據"));
    pcDesigner->addTab(tsProductDesigner, QStringLiteral("串接產品"));
    pcDesigner->addTab(tsEngineDesigner, QStringLiteral("辨識引擎"));
    h->addWidget(pcDesigner, 1);

    // The pages are chosen by the buttons on the left, the prompt's pages by the eye button.
    pcDesigner->tabBar()->hide();
    pcPrompt->tabBar()->hide();
    // Tab passes over them to their fields: with the tab bar hidden, a page control that took the
    // focus would hand it to the hidden bar, which cannot hold it, and Tab would stop where it was.
    pcDesigner->setFocusPolicy(Qt::NoFocus);
    pcPrompt->setFocusPolicy(Qt::NoFocus);
}

QWidget *TfrmOCRSetting::BuildPageButtons()
{
    pnlPageButtons = new QWidget(this);
    pnlPageButtons->setObjectName(QStringLiteral("pnlPageButtons"));
    pnlPageButtons->setAttribute(Qt::WA_StyledBackground);
    pnlPageButtons->setFixedWidth(128);
    auto *v = new QVBoxLayout(pnlPageButtons);
    v->setContentsMargins(10, 16, 10, 16);
    v->setSpacing(6);
    // The exclusive group keeps exactly one page button checked; clicking the checked one leaves
    // it checked.
    PageButtonGroup = new QButtonGroup(this);
    PageButtonGroup->setExclusive(true);
    // Every page button's click calls btnBillDesignerClick with that button. One handler serves
    // all three pages and tells them apart by the pointer it receives.
    const auto add = [&](QPushButton *&button, const QString &name, const QString &caption,
                         const QString &icon) {
        // The leading space in the caption separates the text from the 18-pixel icon.
        button = new QPushButton(DesignerIcon(icon, 18), QStringLiteral(" ") + caption, pnlPageButtons);
        button->setObjectName(name);
        button->setProperty("pageButton", true);
        button->setCheckable(true);
        button->setIconSize(QSize(18, 18));
        button->setCursor(Qt::PointingHandCursor);
        PageButtonGroup->addButton(button);
        v->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, button] { btnBillDesignerClick(button); });
    };
    add(btnBillDesigner, QStringLiteral("btnBillDesigner"), QStringLiteral("來源單據"),
        QStringLiteral("bill"));
    add(btnProductDesigner, QStringLiteral("btnProductDesigner"), QStringLiteral("產品服務"),
        QStringLiteral("product"));
    add(btnEngineDesigner, QStringLiteral("btnEngineDesigner"), QStringLiteral("辨識引擎"),
        QStringLiteral("engine"));
    v->addStretch(1);
    // setChecked does not emit clicked, so no page-switch handler runs during construction. The
    // bill page is tab 0 and already current.
    btnBillDesigner->setChecked(true);
    return pnlPageButtons;
}

QWidget *TfrmOCRSetting::BuildBillPage()
{
    // The copy and delete icons and the list are created under the dialog; ListPanel then moves
    // them into the list panel.
    imgCopyOneBill = IconButton(this, QStringLiteral("imgCopyOneBill"), QStringLiteral("copy"),
                                QStringLiteral("複製選取的類型"));
    imgDeleteOneBill = IconButton(this, QStringLiteral("imgDeleteOneBill"), QStringLiteral("delete"),
                                  QStringLiteral("刪除選取的類型"));
    lbBillList = EntryList(this, QStringLiteral("lbBillList"));
    QWidget *list = ListPanel(this, &lblBillListHeader, QStringLiteral("      生單類型"), lbBillList,
                              {imgCopyOneBill, imgDeleteOneBill});

    QVBoxLayout *column = nullptr;
    QScrollArea *fields = FieldColumn(this, &column);
    QWidget *content = fields->widget();

    edPromptID = Edit(content, QStringLiteral("edPromptID"));
    column->addWidget(Field(content, &lblPromptID, QStringLiteral("分類編號"), edPromptID));

    // The eye button is checkable, and its checked state picks the eye icon through the toggled
    // connection below.
    btnPromptVisible = IconButton(content, QStringLiteral("btnPromptVisible"), QStringLiteral("eye_closed"),
                                  QStringLiteral("顯示或鎖定提示詞"));
    btnPromptVisible->setCheckable(true);
    // pcPrompt holds two pages: the locked placeholder at index 0, current by default as the first
    // tab added, and the editable prompt at index 1.
    pcPrompt = HiddenTabs(content, QStringLiteral("pcPrompt"));
    tsPromptLock = new QWidget(pcPrompt);
    tsPromptLock->setObjectName(QStringLiteral("tsPromptLock"));
    memPromptLock = Memo(tsPromptLock, QStringLiteral("memPromptLock"));
    // The placeholder cannot be edited, and the readOnly style rule greys it. It stands in for the
    // prompt while the prompt is locked.
    memPromptLock->setReadOnly(true);
    memPromptLock->setPlainText(QStringLiteral("內容已鎖定，可點擊眼睛圖示進行解鎖"));
    (new QVBoxLayout(tsPromptLock))->addWidget(memPromptLock);
    tsPromptLock->layout()->setContentsMargins(0, 0, 0, 0);
    tsPromptVisible = new QWidget(pcPrompt);
    tsPromptVisible->setObjectName(QStringLiteral("tsPromptVisible"));
    memPromptWord = Memo(tsPromptVisible, QStringLiteral("memPromptWord"));
    // The editable prompt memo starts out holding this sample prompt text.
    memPromptWord->setPlainText(QStringLiteral(
        "使用者提供的採購單憑證圖檔，這個圖檔用來說明採購的內容分為兩個部分，上半部是採購單主要"
        "資料，最上面的資料一般是標示客戶名稱，下半部是採購單明細資料，是用表格做呈現，每一筆明細"
        "資料框內可能有1~3列的列數呈現資料內容，每一筆明細間會以橫線做區隔。\n"
        "幫我把內容擷取出來，上半部跟下半部的資料用欄位名稱+欄位內容做呈現，並以Json格式做為回覆資"
        "料，主要資料Tag名稱為master，明細資料Tag名稱為detail，主要資料擷取的欄位為客戶名稱、採購單"
        "號、單據日期、交易幣別、課稅別、運輸方式，明細資料擷取的欄位為品號、採購數量、採購單價、"
        "採購金額、預交日期，其中採購數量、採購單價、採購金額皆是數字或是空白內容，回覆內容只要Json"
        "資料即可，不用前後說明資料"));
    (new QVBoxLayout(tsPromptVisible))->addWidget(memPromptWord);
    tsPromptVisible->layout()->setContentsMargins(0, 0, 0, 0);
    pcPrompt->addTab(tsPromptLock, QStringLiteral("鎖定畫面"));
    pcPrompt->addTab(tsPromptVisible, QStringLiteral("顯示畫面"));
    // The prompt field gets a normal height of 200 and the name pnlPromptWord; the hidden-tab
    // control inside it fills that height.
    column->addWidget(Field(content, &lblPromptWord, QStringLiteral("      提示詞"), pcPrompt,
                            {btnPromptVisible}, 200, QStringLiteral("pnlPromptWord")));

    sfcEngine = new QComboBox(content);
    sfcEngine->setObjectName(QStringLiteral("sfcEngine"));
    // The placeholder shows while the combo's current index is -1, that is, before any engine is
    // chosen.
    sfcEngine->setPlaceholderText(QStringLiteral("請選擇辨識引擎"));
    column->addWidget(Field(content, nullptr, QStringLiteral("      使用辨識引擎"), sfcEngine));
    sfcProductService = new QComboBox(content);
    sfcProductService->setObjectName(QStringLiteral("sfcProductService"));
    sfcProductService->setPlaceholderText(QStringLiteral("請選擇產品服務"));
    column->addWidget(Field(content, nullptr, QStringLiteral("      使用產品服務"), sfcProductService));

    // The description label and the row of three buttons are stacked in one widget, which is
    // placed as the editor of the description field.
    auto *description = new QWidget(content);
    auto *dv = new QVBoxLayout(description);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->setSpacing(8);
    lblBillDescription = Description(description, QStringLiteral("lblBillDescription"));
    dv->addWidget(lblBillDescription);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    sfbSaveBillData =
        TextButton(description, QStringLiteral("sfbSaveBillData"), QStringLiteral("存檔"), true);
    sfbResetLearnData =
        TextButton(description, QStringLiteral("sfbResetLearnData"), QStringLiteral("重置校正"), false);
    sfbClearRecognitionData =
        TextButton(description, QStringLiteral("sfbClearRecognitionData"), QStringLiteral("清除快取"), false);
    buttons->addWidget(sfbResetLearnData);
    buttons->addWidget(sfbClearRecognitionData);
    buttons->addStretch(1);
    // The stretch pushes 存檔 to the right edge, apart from the two reset buttons on the left.
    buttons->addWidget(sfbSaveBillData);
    dv->addLayout(buttons);
    // Tab goes through the row as it reads, left to right.
    setTabOrder(sfbResetLearnData, sfbClearRecognitionData);
    setTabOrder(sfbClearRecognitionData, sfbSaveBillData);
    column->addWidget(Field(content, nullptr, QStringLiteral("      說明"), description));

    memMasterNeedFields = Memo(content, QStringLiteral("memMasterNeedFields"));
    column->addWidget(Field(content, nullptr, QStringLiteral("      單頭以辨識資料為主的欄位(用逗號分隔)"),
                            memMasterNeedFields, {}, 100));
    memDetailNeedFields = Memo(content, QStringLiteral("memDetailNeedFields"));
    column->addWidget(Field(content, nullptr, QStringLiteral("      單身以辨識資料為主的欄位(用逗號分隔)"),
                            memDetailNeedFields, {}, 100));
    // The final stretch keeps the fields packed at the top when the scroll area is taller than
    // they are.
    column->addStretch(1);

    // itemClicked covers a click on the row that is already current, which currentRowChanged does
    // not report. A click that changes the row fires both signals, so lbBillListClickItem receives
    // the same row twice and must handle that. currentRowChanged also reports -1 when the list is
    // cleared.
    connect(lbBillList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { lbBillListClickItem(lbBillList->row(item)); });
    // The entry shown is always the list's current one, however it became current (a click, the
    // arrow keys, typing its first letters, pressing and dragging over the list).
    connect(lbBillList, &QListWidget::currentRowChanged, this, &TfrmOCRSetting::lbBillListClickItem);
    // The wheel over a selector scrolls the page instead of changing the choice.
    sbBillFields = fields;
    for (QComboBox *combo : {sfcEngine, sfcProductService})
        combo->installEventFilter(this);
    connect(imgCopyOneBill, &QToolButton::clicked, this, &TfrmOCRSetting::imgCopyOneBillClick);
    connect(imgDeleteOneBill, &QToolButton::clicked, this, &TfrmOCRSetting::imgDeleteOneBillClick);
    connect(btnPromptVisible, &QToolButton::clicked, this, &TfrmOCRSetting::btnPromptVisibleClick);
    // toggled fires for setChecked from code as well as for clicks, so the icon follows the state
    // however it changes. btnPromptVisibleClick, by contrast, runs only on clicks.
    connect(btnPromptVisible, &QToolButton::toggled, this, [this](bool on) {
        btnPromptVisible->setIcon(DesignerIcon(on ? QStringLiteral("eye") : QStringLiteral("eye_closed")));
    });
    connect(sfbSaveBillData, &QPushButton::clicked, this, &TfrmOCRSetting::sfbSaveBillDataClick);
    connect(sfbResetLearnData, &QPushButton::clicked, this, &TfrmOCRSetting::sfbResetLearnDataClick);
    connect(sfbClearRecognitionData, &QPushButton::clicked, this,
            &TfrmOCRSetting::sfbClearRecognitionDataClick);
    return Page(pcDesigner, QStringLiteral("tsBillDesigner"), list, fields);
}

QWidget *TfrmOCRSetting::BuildEnginePage()
{
    // The engine list gets an empty icon list, so its header has no copy or delete buttons.
    sflbEngineList = EntryList(this, QStringLiteral("sflbEngineList"));
    QWidget *list =
        ListPanel(this, &lblEngineListHeader, QStringLiteral("      引擎類型"), sflbEngineList, {});

    QVBoxLayout *column = nullptr;
    QScrollArea *fields = FieldColumn(this, &column);
    QWidget *content = fields->widget();

    auto *description = new QWidget(content);
    auto *dv = new QVBoxLayout(description);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->setSpacing(8);
    lblEngineDescription = Description(description, QStringLiteral("lblEngineDescription"));
    dv->addWidget(lblEngineDescription);
    btnSaveEngineData =
        TextButton(description, QStringLiteral("btnSaveEngineData"), QStringLiteral("存檔"), true);
    // The save button sits right-aligned under the engine description.
    dv->addWidget(btnSaveEngineData, 0, Qt::AlignRight);
    column->addWidget(Field(content, nullptr, QStringLiteral("      說明"), description));

    btnEngineHeaderEdit = IconButton(content, QStringLiteral("btnEngineHeaderEdit"), QStringLiteral("expand"),
                                     QStringLiteral("展開或收合"));
    memEngineHeader = Memo(content, QStringLiteral("memEngineHeader"));
    // The header memo's panel has a normal height of 111, the URL's 90 and the body's 135. The
    // expand buttons work from these recorded heights and ExpandedHeight.
    pnlEngineHeader = Field(content, nullptr, QStringLiteral("      呼叫服務的 Header 內容"), memEngineHeader,
                            {btnEngineHeaderEdit}, 111, QStringLiteral("pnlEngineHeader"));
    column->addWidget(pnlEngineHeader);

    memEngineURL = Memo(content, QStringLiteral("memEngineURL"));
    column->addWidget(
        Field(content, &lblEngineURL, QStringLiteral("      服務URL內容"), memEngineURL, {}, 90));

    btnEngineBodyEdit = IconButton(content, QStringLiteral("btnEngineBodyEdit"), QStringLiteral("expand"),
                                   QStringLiteral("展開或收合"));
    memEngineBody = Memo(content, QStringLiteral("memEngineBody"));
    pnlEngineBody = Field(content, nullptr, QStringLiteral("      呼叫服務的 Body 內容"), memEngineBody,
                          {btnEngineBodyEdit}, 135, QStringLiteral("pnlEngineBody"));
    column->addWidget(pnlEngineBody);

    edEngineAppKey = Edit(content, QStringLiteral("edEngineAppKey"));
    // Password echo keeps the app key hidden on screen, and the clear button empties it in one
    // click.
    edEngineAppKey->setEchoMode(QLineEdit::Password);
    edEngineAppKey->setClearButtonEnabled(true);
    column->addWidget(Field(content, nullptr, QStringLiteral("      App Key"), edEngineAppKey));
    column->addStretch(1);

    connect(sflbEngineList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { sflbEngineListClickItem(sflbEngineList->row(item)); });
    // Same double-signal pattern as the bill list: a row-changing click reaches
    // sflbEngineListClickItem twice, and clearing the list delivers -1.
    connect(sflbEngineList, &QListWidget::currentRowChanged, this, &TfrmOCRSetting::sflbEngineListClickItem);
    connect(btnSaveEngineData, &QPushButton::clicked, this, &TfrmOCRSetting::btnSaveEngineDataClick);
    // The header and body buttons both go to btnEngineHeaderEditClick, which receives the pressed
    // button.
    for (QToolButton *b : {btnEngineHeaderEdit, btnEngineBodyEdit})
        connect(b, &QToolButton::clicked, this, [this, b] { btnEngineHeaderEditClick(b); });
    return Page(pcDesigner, QStringLiteral("tsEngineDesigner"), list, fields);
}

QWidget *TfrmOCRSetting::BuildProductPage()
{
    imgCopyOneProductService = IconButton(this, QStringLiteral("imgCopyOneProductService"),
                                          QStringLiteral("copy"), QStringLiteral("複製選取的類型"));
    imgDeleteOneProductService = IconButton(this, QStringLiteral("imgDeleteOneProductService"),
                                            QStringLiteral("delete"), QStringLiteral("刪除選取的類型"));
    sflbProductServiceList = EntryList(this, QStringLiteral("sflbProductServiceList"));
    QWidget *list = ListPanel(this, &lblProductListHeader, QStringLiteral("      服務類型"),
                              sflbProductServiceList, {imgCopyOneProductService, imgDeleteOneProductService});

    QVBoxLayout *column = nullptr;
    QScrollArea *fields = FieldColumn(this, &column);
    QWidget *content = fields->widget();

    auto *description = new QWidget(content);
    auto *dv = new QVBoxLayout(description);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->setSpacing(8);
    lblProductDescription = Description(description, QStringLiteral("lblProductDescription"));
    dv->addWidget(lblProductDescription);
    btnSaveProductServiceData =
        TextButton(description, QStringLiteral("btnSaveProductServiceData"), QStringLiteral("存檔"), true);
    dv->addWidget(btnSaveProductServiceData, 0, Qt::AlignRight);
    column->addWidget(Field(content, nullptr, QStringLiteral("      說明"), description));

    // Builds one expandable field from a stem. For example, "Header" yields btnProductHeaderEdit,
    // memProductHeader and pnlProductHeader, and writes the new widgets into the referenced
    // members. Every product panel gets a normal height of 115.
    const auto expandable = [&](QWidget *&panel, QToolButton *&button, QPlainTextEdit *&memo,
                                const QString &stem, const QString &caption) {
        button = IconButton(content, QStringLiteral("btnProduct") + stem + QStringLiteral("Edit"),
                            QStringLiteral("expand"), QStringLiteral("展開或收合"));
        memo = Memo(content, QStringLiteral("memProduct") + stem);
        panel = Field(content, nullptr, caption, memo, {button}, 115, QStringLiteral("pnlProduct") + stem);
        // The lambda captures the button pointer's value, and its click goes to the same
        // btnEngineHeaderEditClick the engine page uses.
        connect(button, &QToolButton::clicked, this, [this, b = button] { btnEngineHeaderEditClick(b); });
    };
    expandable(pnlProductHeader, btnProductHeaderEdit, memProductHeader, QStringLiteral("Header"),
               QStringLiteral("      呼叫服務的 Header 內容"));
    column->addWidget(pnlProductHeader);
    memProductURL = Memo(content, QStringLiteral("memProductURL"));
    column->addWidget(
        Field(content, &lblProductURL, QStringLiteral("      服務URL內容"), memProductURL, {}, 90));
    expandable(pnlProductBody, btnProductBodyEdit, memProductBody, QStringLiteral("Body"),
               QStringLiteral("      呼叫服務的 Body 內容"));
    column->addWidget(pnlProductBody);
    edProductAppKey = Edit(content, QStringLiteral("edProductAppKey"));
    edProductAppKey->setEchoMode(QLineEdit::Password);
    edProductAppKey->setClearButtonEnabled(true);
    column->addWidget(Field(content, nullptr, QStringLiteral("      App Key"), edProductAppKey));
    edServiceName = Edit(content, QStringLiteral("edServiceName"));
    column->addWidget(Field(content, nullptr, QStringLiteral("      Service Name"), edServiceName));
    expandable(pnlProductMaster, btnProductMasterEdit, memProductMaster, QStringLiteral("Master"),
               QStringLiteral("      Body 內容中的 Master 資料區"));
    column->addWidget(pnlProductMaster);
    expandable(pnlProductDetail, btnProductDetailEdit, memProductDetail, QStringLiteral("Detail"),
               QStringLiteral("      Body 內容中的 Detail 資料區"));
    column->addWidget(pnlProductDetail);

    // The call-back block: the kind buttons side by side, then the program and its parameters.
    auto *callBack = new QWidget(content);
    callBack->setObjectName(QStringLiteral("pnlCallERP"));
    auto *cv = new QVBoxLayout(callBack);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(8);
    auto *kinds = new QHBoxLayout;
    kinds->setSpacing(0);
    CallERPTypeGroup = new QButtonGroup(this);
    CallERPTypeGroup->setExclusive(true);
    // Button i gets group id i and is appended to btnCallERPType in the same order, so a group id
    // always equals the index into btnCallERPType and into these captions. first() and last()
    // below need at least one caption.
    const QStringList captions = CallERPTypeCaptions();
    for (int i = 0; i < captions.size(); ++i) {
        auto *button = new QPushButton(captions[i], callBack);
        button->setObjectName(QStringLiteral("btnCallERPType%1").arg(i));
        button->setProperty("callBack", true);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        CallERPTypeGroup->addButton(button, i);
        btnCallERPType.append(button);
        kinds->addWidget(button, 1);
    }
    // Spacing is 0 and only the outer ends get rounded corners, so the kind buttons read as one
    // segmented control.
    btnCallERPType.first()->setStyleSheet(
        QStringLiteral("border-top-left-radius:6px;border-bottom-left-radius:6px;"));
    btnCallERPType.last()->setStyleSheet(
        QStringLiteral("border-top-right-radius:6px;border-bottom-right-radius:6px;"));
    // Setting the first kind checked does not emit clicked, so a new form starts on the first kind
    // with no handler run.
    btnCallERPType.first()->setChecked(true);
    cv->addLayout(kinds);
    memCallERPProg = Memo(callBack, QStringLiteral("memCallERPProg"));
    memCallERPParam = Memo(callBack, QStringLiteral("memCallERPParam"));
    // The program and parameter memos are fixed at a normal height of 80 each and have no expand
    // buttons.
    cv->addWidget(Field(callBack, nullptr, QStringLiteral("呼叫的程式代號或URL"), memCallERPProg, {}, 80));
    cv->addWidget(Field(callBack, nullptr, QStringLiteral("呼叫程式要傳遞的參數"), memCallERPParam, {}, 80));
    column->addWidget(Field(content, nullptr, QStringLiteral("      回叫產品作業設定"), callBack));
    column->addStretch(1);

    // As on the other pages, a click on the current row reaches sflbProductServiceListClickItem
    // only through itemClicked, and a row-changing click reaches it twice.
    connect(sflbProductServiceList, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        sflbProductServiceListClickItem(sflbProductServiceList->row(item));
    });
    connect(sflbProductServiceList, &QListWidget::currentRowChanged, this,
            &TfrmOCRSetting::sflbProductServiceListClickItem);
    connect(btnSaveProductServiceData, &QPushButton::clicked, this,
            &TfrmOCRSetting::btnSaveProductServiceDataClick);
    connect(imgCopyOneProductService, &QToolButton::clicked, this,
            &TfrmOCRSetting::imgCopyOneProductServiceClick);
    connect(imgDeleteOneProductService, &QToolButton::clicked, this,
            &TfrmOCRSetting::imgDeleteOneProductServiceClick);
    // The product page's list and field column are joined under pcDesigner, which FormCreate adds
    // as tab 1.
    return Page(pcDesigner, QStringLiteral("tsProductDesigner"), list, fields);
}

} // namespace kovamind
