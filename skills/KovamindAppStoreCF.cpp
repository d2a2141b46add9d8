/*
 * Shows the skill library as a dialog holding one wrapping icon-mode list painted by
 * TAppStoreItemDelegate. Init fills the list from BuildAppStoreItems and stores each item's values
 * under data roles; the delegate and the click handler read only those roles. SizeItems gives
 * headers and footers the full row width and skills a quarter of it, so each group starts a new
 * row, and runs on every resize. A click or Enter opens TfrmOneAppInfo modally, then refreshes the
 * item from FData. Catalogue pictures arrive later, matched to items by a key stored on them.
 */
#include "skills/KovamindAppStoreCF.h"
#include "core/PlainToolTip.h"
#include "ui/ServicePicture.h"

#include "skills/KovamindOneAppInfoCF.h"
#include "skills/PictureFile.h"
#include "ui/KMCommonSkinMaterialDataModule.h"
#include "ui/WindowPlacement.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kovamind {
namespace {

// Skill cards per row; SizeItems divides the viewport width by this.
constexpr int kItemsPerRow = 4;
constexpr int kItemHeight = 80;
constexpr int kHeaderHeight = 36;
constexpr int kFooterHeight = 16;
// Painted size of a skill picture; pictures are decoded at twice this size.
constexpr int kPictureSize = 40;

} // namespace

void TAppStoreItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    // The item type stored by Init picks which of the three drawings is used.
    const auto type = TAppStoreItemType(index.data(RoleAppItemType).toInt());
    if (type == TAppStoreItemType::Header) {
        QFont font = option.font;
        font.setBold(true);
        // Header: bold text one point larger, after a 4-pixel blue bar 12 pixels from the left;
        // the text is elided to the width minus both margins.
        font.setPointSizeF(font.pointSizeF() + 1);
        painter->setFont(font);
        painter->setPen(QColor(0x21, 0x25, 0x29));
        painter->fillRect(QRect(r.left() + 12, r.top() + 10, 4, r.height() - 18), QColor(1, 153, 255));
        painter->drawText(r.adjusted(24, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                            Qt::ElideRight, r.width() - 36));
        painter->restore();
        return;
    }
    if (type == TAppStoreItemType::Footer) {
        // Footer: only a thin grey line across the middle, 12 pixels in from each side, closing
        // the group.
        painter->setPen(QColor(0xe3, 0xe7, 0xeb));
        painter->drawLine(r.left() + 12, r.center().y(), r.right() - 12, r.center().y());
        painter->restore();
        return;
    }
    // Skill card: inset 4 by 3 pixels from the cell with 8-pixel rounded corners, light blue while
    // the mouse is over it.
    const QRect card = r.adjusted(4, 3, -4, -3);
    const bool hovered = option.state & QStyle::State_MouseOver;
    QPainterPath path;
    path.addRoundedRect(QRectF(card), 8, 8);
    painter->fillPath(path, hovered ? QColor(0xe8, 0xf4, 0xff) : QColor(Qt::white));
    // The blue focus border shows only after keyboard navigation turned FKeyboardFocus on, so a
    // mouse click leaves no ring.
    const bool focused = FKeyboardFocus && (option.state & QStyle::State_HasFocus);
    painter->setPen(focused ? QPen(QColor(1, 153, 255), 2) : QPen(QColor(0xe3, 0xe7, 0xeb)));
    painter->drawPath(path);

    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    // A 40-pixel picture centred across the card, 6 pixels below its top.
    const QRect picture(card.center().x() - kPictureSize / 2, card.top() + 6, kPictureSize, kPictureSize);
    icon.paint(painter, picture);
    // Subscribed skills get a green disc with a white tick over the picture's top-right corner.
    if (index.data(RoleAppDetail2).toInt() != 0) {
        const QRect mark(picture.right() - 8, picture.top() - 2, 14, 14);
        painter->setBrush(QColor(0x2e, 0x9d, 0x5a));
        painter->setPen(QPen(Qt::white, 1.5));
        painter->drawEllipse(mark);
        painter->drawLine(QPointF(mark.left() + 3.5, mark.center().y() + 0.5),
                          QPointF(mark.left() + 6, mark.bottom() - 3.5));
        painter->drawLine(QPointF(mark.left() + 6, mark.bottom() - 3.5),
                          QPointF(mark.right() - 3, mark.top() + 4));
    }
    painter->setPen(QColor(0x21, 0x25, 0x29));
    painter->setFont(option.font);
    // The caption fills the card below the picture, centred and elided to the card's width less 8
    // pixels.
    const QRect caption(card.left() + 4, picture.bottom() + 4, card.width() - 8,
                        card.bottom() - picture.bottom() - 6);
    painter->drawText(caption, Qt::AlignHCenter | Qt::AlignTop,
                      painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                        Qt::ElideRight, caption.width()));
    painter->restore();
}

TfrmAppStore::TfrmAppStore(TSkillsData &data, QWidget *parent) : QDialog(parent), FData(data)
{
    setObjectName(QStringLiteral("frmAppStore"));
    setWindowTitle(QStringLiteral("技能庫"));
    PlaceWindowOnScreen(this, QSize(640, 560));
    setStyleSheet(SkillWindowStyleSheet());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lvAppStore = new QListWidget(this);
    lvAppStore->setObjectName(QStringLiteral("lvAppStore"));
    // Icon mode with left-to-right flow and wrapping lets items of different widths share rows;
    // Adjust re-lays them out on resize, and non-uniform sizes let headers be wider than cards.
    lvAppStore->setViewMode(QListView::IconMode);
    lvAppStore->setFlow(QListView::LeftToRight);
    lvAppStore->setWrapping(true);
    lvAppStore->setResizeMode(QListView::Adjust);
    lvAppStore->setMovement(QListView::Static);
    lvAppStore->setUniformItemSizes(false);
    lvAppStore->setSpacing(0);
    // Mouse tracking is needed for the hover state the delegate paints.
    lvAppStore->setMouseTracking(true);
    lvAppStore->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lvAppStore->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // No selection: the focus border alone marks the keyboard position.
    lvAppStore->setSelectionMode(QAbstractItemView::NoSelection);
    FDelegate = new TAppStoreItemDelegate(lvAppStore);
    lvAppStore->setItemDelegate(FDelegate);
    lvAppStore->setStyleSheet(
        QStringLiteral("QListWidget { border: none; background: #f7f9fb; padding: 6px; }"));
    // The viewport filter catches resizes and mouse presses, the list filter catches key presses;
    // both go to eventFilter.
    lvAppStore->viewport()->installEventFilter(this);
    lvAppStore->installEventFilter(this);
    layout->addWidget(lvAppStore);
    connect(lvAppStore, &QListWidget::itemClicked, this, &TfrmAppStore::lvAppStoreClickItem);
}

// A skill's picture from the catalogue replaces the item's picture once it is decoded off the UI
// thread, unless the item was given another picture meanwhile.
static void ShowLibraryPicture(QListWidget *list, QListWidgetItem *item, const QString &base64)
{
    if (base64.isEmpty())
        return;
    // Decoded at twice the painted size, 80 by 80 pixels.
    const QSize shown(2 * kPictureSize, 2 * kPictureSize);
    const QByteArray key = ServicePictureKey(base64, shown);
    // The key is stored before decoding starts, so a later call for the same item replaces it and
    // an older decode finds no match.
    item->setData(RoleAppPictureKey, key);
    ShowServicePicture(
        base64, shown, list,
        [list, key](const QPixmap &picture) {
            // Items are looked up by key when the picture arrives rather than through the item
            // pointer, so a list cleared or refilled meanwhile gets nothing; every item with that
            // key gets the picture.
            for (int i = 0; i < list->count(); ++i)
                if (list->item(i)->data(RoleAppPictureKey).toByteArray() == key)
                    list->item(i)->setIcon(QIcon(picture));
        },
        false);
}

void TfrmAppStore::Init()
{
    lvAppStore->clear();
    // Static empty lists stand in when FData holds no base or app list, so Init works before any
    // list was loaded.
    static const QList<TFiloraBaseInfo> noBases;
    static const TAppStoreList noApps;
    const QList<TAppStoreItem> items =
        BuildAppStoreItems(FData.FiloraBaseList ? *FData.FiloraBaseList : noBases,
                           FData.AppStoreList ? *FData.AppStoreList : noApps, FData.KnowledgeAppId);
    // Every skill starts with this icon-list picture; a catalogue picture may replace it later.
    const QIcon knowledge = KMCommonSkinMaterialDataModule().imgKovamindIconList.Icon(4);
    for (const TAppStoreItem &entry : items) {
        auto *item = new QListWidgetItem(entry.caption, lvAppStore);
        item->setData(RoleAppKind, entry.kind);
        item->setData(RoleAppDetail1, entry.detail1);
        item->setData(RoleAppDetail2, entry.detail2);
        item->setData(RoleAppItemType, int(entry.type));
        if (entry.type != TAppStoreItemType::Skill) {
            // Headings and separators: the keyboard passes over them.
            item->setFlags(Qt::NoItemFlags);
            continue;
        }
        item->setData(RoleUploadAppId, entry.uploadAppId);
        item->setData(RoleUploadBaseNo, entry.uploadBaseNo);
        item->setData(RoleUploadClassificationNo, entry.uploadClassificationNo);
        item->setData(RoleUploadClassificationName, entry.uploadClassificationName);
        item->setData(RoleAppSubItem0, entry.apiKey);
        item->setIcon(knowledge);
        ShowLibraryPicture(lvAppStore, item, entry.iconBase64);
        item->setToolTip(PlainToolTip(entry.caption));
    }
    // Sizes are set once all items exist, since headers and cards depend on the current viewport
    // width.
    SizeItems();
}

void TfrmAppStore::SizeItems()
{
    // Example: a 601-pixel viewport gives width 600 and cells of 150; at 201 pixels width/4 is 50
    // and the 60 minimum applies.
    const int width = lvAppStore->viewport()->width() - 1;
    const int cell = std::max(60, width / kItemsPerRow);
    for (int i = 0; i < lvAppStore->count(); ++i) {
        QListWidgetItem *item = lvAppStore->item(i);
        switch (TAppStoreItemType(item->data(RoleAppItemType).toInt())) {
        case TAppStoreItemType::Header:
            item->setSizeHint(QSize(width, kHeaderHeight));
            break;
        case TAppStoreItemType::Footer:
            item->setSizeHint(QSize(width, kFooterHeight));
            break;
        case TAppStoreItemType::Skill:
            item->setSizeHint(QSize(cell, kItemHeight));
            break;
        }
    }
    // Forces the view to lay out again with the new size hints.
    lvAppStore->doItemsLayout();
}

void TfrmAppStore::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Dialog resizes size the items too, besides the viewport resize seen in eventFilter.
    SizeItems();
}

bool TfrmAppStore::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lvAppStore->viewport() && event->type() == QEvent::Resize)
        SizeItems();
    // A mouse press hides the keyboard focus ring until a navigation key shows it again.
    if (watched == lvAppStore->viewport() && event->type() == QEvent::MouseButtonPress) {
        FDelegate->ShowKeyboardFocus(false);
        lvAppStore->viewport()->update();
    }
    if (watched == lvAppStore && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter opens the current item like a click and is consumed; other keys still go on to the
        // list.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            lvAppStoreClickItem(lvAppStore->currentItem());
            return true;
        }
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down ||
            key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            FDelegate->ShowKeyboardFocus(true);
            lvAppStore->viewport()->update();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmAppStore::lvAppStoreClickItem(QListWidgetItem *AItem)
{
    // Headers, footers and a null current item open nothing.
    if (!AItem || TAppStoreItemType(AItem->data(RoleAppItemType).toInt()) != TAppStoreItemType::Skill)
        return;
    TfrmOneAppInfo details(FData, this);
    // The details window gets the item's upload values and API key from its data roles before
    // Init, and OnDetailsOpened sees it before it is shown.
    details.Hooks = Hooks;
    details.FOneAPPAppID = AItem->data(RoleUploadAppId).toString();
    details.FOneAPPBaseNo = AItem->data(RoleUploadBaseNo).toString();
    details.FOneAPPClassificationNo = AItem->data(RoleUploadClassificationNo).toString();
    details.FOneAPPClassificationName = AItem->data(RoleUploadClassificationName).toString();
    details.FOneAPPTavKaiApiKey = AItem->data(RoleAppSubItem0).toString();
    details.Init(AItem->data(RoleAppKind).toString(), AItem->data(RoleAppDetail1).toString(),
                 QString::number(AItem->data(RoleAppDetail2).toInt()));
    if (OnDetailsOpened)
        OnDetailsOpened(details);
    // Modal: the lines below run only after the details window closes.
    details.exec();
    // The item follows what the details changed: subscription, name and picture.
    const QString id = AItem->data(RoleAppKind).toString();
    // Store type "0" reads the classification; any other type reads the cloud assistant, whose
    // picture may also have changed.
    if (AItem->data(RoleAppDetail1).toString() == QLatin1String("0")) {
        if (const TFiloraBaseContent *c = FindClassification(FData, id))
            AItem->setData(RoleAppDetail2, c->Subcribed);
    } else if (const TAppStore *app = FindAppStore(FData, id)) {
        AItem->setData(RoleAppDetail2, app->Subcribed);
        ShowLibraryPicture(lvAppStore, AItem, app->Icon);
    }
}

} // namespace kovamind
