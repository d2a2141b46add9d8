// bubble-gallery: one page with every chat piece (bubbles, time separators, hint, waiting overlay
// and message box) for looking at the skin. Developer tool, not installed.
//
//   bubble-gallery [--screenshot FILE]
//
// With --screenshot the window is grabbed once everything is laid out, saved, and the program ends.

#include "conversation/TalkMsgContentFrame.h"
#include "conversation/TalkMsgRules.h"
#include "conversation/TalkMsgTimeFrame.h"
#include "core/ProcessValues.h"
#include "ui/HintFrame.h"
#include "ui/KMCommonSkinMaterialDataModule.h"
#include "ui/MainForm.h"
#include "ui/MessageBoxFrame.h"
#include "ui/WaitingFrame.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace kovamind;

namespace {

// Width in pixels of the page, of every frame Place puts on it and of the bubble layout passed to
// LoadContactMessage; the scroll area is made 18 wider than this.
constexpr int kPageWidth = 720;

// A conversation page: frames stacked from the top, a time separator before a bubble when the
// page is empty or the last message is at least two minutes older.
class TGalleryPage final : public QWidget {
public:
    // Fills its own background with the skin's page colour through the palette, since a plain
    // child widget paints nothing by default; the height of 10 is only a start value that Place
    // replaces after each frame.
    explicit TGalleryPage(QWidget *parent) : QWidget(parent)
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, KMCommonSkinMaterialDataModule().PageBackColor);
        setPalette(p);
        resize(kPageWidth, 10);
    }

    // Appends one message and returns its bubble. Integer division drops the seconds, so 119 s
    // gives 1 minute and no separator while 120 s gives 2. In main the messages at start, +8 s,
    // +300 s and +306 s get separators before the first and the third only (292 s is 4 minutes).
    TFrameTalkMsgContent *Add(int sender, const QString &content, const QString &rich, const QString &sources,
                              const QDateTime &sent)
    {
        const TKMCommonSkinMaterialDataModule &skin = KMCommonSkinMaterialDataModule();
        if (!FHasFrames || FLastSent.secsTo(sent) / 60 >= 2) {
            auto *time = new TFrameTalkMsgTime(this);
            time->SetTime(sent);
            Place(time);
        }
        auto *bubble = new TFrameTalkMsgContent(this);
        bubble->setFixedWidth(kPageWidth);
        // The fourth argument is "1" for sender 0 and, for any other sender, the send time down to
        // milliseconds, so the two replies in main get different values.
        bubble->LoadContactMessage(1, sender, QStringLiteral("mei.lin@kovamind.com.tw"),
                                   sender ? sent.toString(QStringLiteral("yyyyMMddHHmmsszzz"))
                                          : QStringLiteral("1"),
                                   content, sources, QString(), rich, sent, kPageWidth,
                                   skin.imgKovamindIconList.Picture(0), skin.imgKovamindIconList.Picture(1));
        Place(bubble);
        // Updated only after the frames are placed, so the next call compares its time with this
        // message rather than the one before.
        FHasFrames = true;
        FLastSent = sent;
        return bubble;
    }

private:
    // Stacks the frame below the previous one at the height it already has, so a frame must be
    // sized before it is placed. With FBottom at 8 and a frame 40 high, the frame takes y 8 to 48
    // and the page becomes 60 high.
    void Place(QWidget *frame)
    {
        frame->setGeometry(0, FBottom, kPageWidth, frame->height());
        FBottom += frame->height();
        resize(kPageWidth, FBottom + 12);
    }

    int FBottom = 8;
    bool FHasFrames = false;
    QDateTime FLastSent;
};

// Builds a side panel with a bold title and one label per row. The object name and the #card
// selector keep the white rounded rule on the card alone instead of cascading to its labels, and
// WA_StyledBackground makes a plain QWidget paint that background.
QWidget *Card(const QString &title, const QStringList &rows, QWidget *parent)
{
    const TKMCommonSkinMaterialDataModule &skin = KMCommonSkinMaterialDataModule();
    auto *card = new QWidget(parent);
    card->setObjectName(QStringLiteral("card"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        QStringLiteral("#card{background:#FFFFFF;border:1px solid #E1E6EC;border-radius:10px;}"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(10);
    auto *heading = new QLabel(title, card);
    heading->setFont(skin.Font(16, true));
    heading->setStyleSheet(
        QStringLiteral("QLabel{color:%1;background:transparent;}").arg(skin.TextColor.name()));
    layout->addWidget(heading);
    for (const QString &row : rows) {
        auto *line = new QLabel(row, card);
        line->setFont(skin.Font(14));
        line->setStyleSheet(QStringLiteral(
            "QLabel{color:#4A5058;padding:8px 4px;border-bottom:1px solid #EEF1F4;background:transparent;}"));
        layout->addWidget(line);
    }
    // Keeps the rows at the top when the card is given more height than they need, as both cards
    // are below.
    layout->addStretch(1);
    return card;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bubble-gallery"));
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save a picture of the window to <file> and quit."),
                                        QStringLiteral("file"));
    parser.addOption(screenshot);
    // Handles --help itself and ends the program on an unknown option, before any window is built.
    parser.process(app);

    TKMCommonSkinMaterialDataModule &skin = KMCommonSkinMaterialDataModule();
    QApplication::setFont(skin.Font(14));
    ProcessValues().ERPInstalled = true;

    QWidget window;
    window.setWindowTitle(QStringLiteral("Kovamind 對話元件展示"));
    window.resize(1280, 900);
    SetMainForm(&window);
    auto *outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QLabel(QStringLiteral("  Kovamind　·　採購小幫手"), &window);
    header->setFixedHeight(56);
    header->setFont(skin.Font(18, true));
    header->setStyleSheet(
        QStringLiteral("background:%1;color:#FFFFFF;padding-left:12px;").arg(skin.ThemeColor.name()));
    outer->addWidget(header);

    auto *body = new QWidget(&window);
    body->setObjectName(QStringLiteral("body"));
    body->setAttribute(Qt::WA_StyledBackground);
    body->setStyleSheet(QStringLiteral("#body{background:#F7F8FA;}"));
    outer->addWidget(body, 1);
    auto *columns = new QHBoxLayout(body);
    columns->setContentsMargins(16, 16, 16, 16);
    columns->setSpacing(16);

    // the conversation page
    auto *scroll = new QScrollArea(body);
    scroll->setFixedWidth(kPageWidth + 18);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new TGalleryPage(scroll);
    // A fixed start time makes the separators and times on the page identical on every run, so
    // screenshots can be compared.
    const QDateTime start(QDate(2026, 5, 8), QTime(15, 46, 12));
    page->Add(0, QStringLiteral("請問採購單要怎麼建立？需要填哪些欄位？"), QString(), QString(), start);
    const QString answer = QStringLiteral(
        "建立**採購單**只要三個步驟：\n\n"
        "1. 開啟採購作業，選擇供應商與交貨日期。\n"
        "2. 依照 *付款條件* 填寫品項、數量與單價。\n"
        "3. 存檔後送出簽核，主管核准即可轉入。\n\n"
        "參考文件：[採購作業手冊 (PO & 簽核)](https://erp.kovamind.com.tw/manual?doc=PO&lang=zh-TW)\n"
        "線上教學：[三分鐘學會請購轉採購](https://learn.kovamind.com.tw/videos/po-approval)");
    const QString sources =
        QStringLiteral("ERP-->DOC20240501-->PURI01-->admin-->採購單_PO240501.pdf-->1$$$$$$"
                       "ERP-->DOC20240430-->PURI02-->admin-->報價單_Q240430.xlsx-->1");
    page->Add(1, answer, answer, sources, start.addSecs(8));
    page->Add(0, QStringLiteral("可以給我看單據的掃描畫面嗎？"), QString(), QString(), start.addSecs(5 * 60));
    page->Add(1, QStringLiteral("[Msg_Image]"), QStringLiteral("[Msg_Image]"), QString(),
              start.addSecs(5 * 60 + 6));
    // Set after all messages are added; with the default non-resizable scroll area the page keeps
    // the size Place gave it, and that size becomes the scroll range.
    scroll->setWidget(page);
    columns->addWidget(scroll);

    // the side column: a panel under the waiting overlay and one under a message box
    auto *side = new QWidget(body);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(16);
    QWidget *waitingPane = Card(QStringLiteral("助理清單"),
                                {QStringLiteral("採購小幫手"), QStringLiteral("生單助理"),
                                 QStringLiteral("財務問答"), QStringLiteral("人資規章")},
                                side);
    waitingPane->setFixedHeight(330);
    QWidget *boxPane = Card(QStringLiteral("ERP 作業"),
                            {QStringLiteral("採購單 PO240501"), QStringLiteral("報價單 Q240430"),
                             QStringLiteral("請購單 PR240428"), QStringLiteral("驗收單 RC240425")},
                            side);
    sideLayout->addWidget(waitingPane);
    sideLayout->addWidget(boxPane, 1);
    columns->addWidget(side, 1);

    // Shown before the overlays are added: showing activates the layouts, so the panes already
    // have their sizes when the overlays are put on them.
    window.show();

    ShowWaitingOverlay(waitingPane, QStringLiteral("辨識中..."), 600000);
    TFrameMessageBox *box = ShowMessageBoxOverlay(
        boxPane, QString(), QStringLiteral("請輸入 ERP 帳號與密碼"), TMsgDlgType::mtCustom,
        {QStringLiteral("確定"), QStringLiteral("取消")}, [](TFrameMessageBox *) {}, nullptr, kERPLoginTitle,
        {}, nullptr, 2);
    box->pnlInput1->SetCaption(QStringLiteral("帳號"));
    box->edtInput1->setText(QStringLiteral("mei.lin"));
    box->edtInput1->setPlaceholderText(QStringLiteral("不可空白"));
    box->pnlInput2->SetCaption(QStringLiteral("密碼"));
    box->edtInput2->setText(QStringLiteral("secret"));
    box->edtInput2->setEchoMode(QLineEdit::Password);
    // Hides the four buttons beside the two inputs, leaving plain text fields for the account and
    // password.
    for (QToolButton *button : {box->btnDec1, box->btnInc1, box->btnDec2, box->btnInc2})
        button->setVisible(false);
    ShowHintOnParent(scroll, CopyHintText(QStringLiteral("採購作業手冊")), 100);

    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        // The 700 ms delay lets the event loop finish laying out and painting the overlays and
        // hint first. Capturing the window by reference holds because it lives until exec returns;
        // the exit code is 1 when the picture cannot be saved.
        QTimer::singleShot(700, &window, [&window, file] {
            const bool saved = window.grab().save(file);
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
