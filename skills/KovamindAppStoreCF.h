#pragma once

#include "skills/KovamindAppStore.h"
#include "skills/SkillWindowHooks.h"

#include <QDialog>
#include <QListWidget>
#include <QStyledItemDelegate>

#include <functional>

namespace kovamind {

class TfrmOneAppInfo;

// Item roles of the skill library.
enum TAppStoreRole : int {
    RoleAppKind = Qt::UserRole + 1, // "Header", "Footer" or the skill id
    RoleAppDetail1,                 // store type
    RoleAppDetail2,                 // subscribed
    RoleUploadAppId,
    RoleUploadBaseNo,
    RoleUploadClassificationNo,
    RoleUploadClassificationName,
    RoleAppSubItem0,   // API key
    RoleAppItemType,   // TAppStoreItemType
    RoleAppPictureKey, // the service picture the item waits for or shows
};

// Draws a library item: group captions across the row, skills as a picture above the caption
// with a mark when subscribed.
class TAppStoreItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    // The current card is outlined while the user moves through the library with the keyboard.
    void ShowKeyboardFocus(bool shown) { FKeyboardFocus = shown; }

private:
    bool FKeyboardFocus = false;
};

// The skill library ("技能庫"): the classifications of the company's knowledge bases and the cloud
// assistants, four to a row; a click, or Enter on the current card, opens the skill's details.
class TfrmAppStore final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmAppStore)
public:
    explicit TfrmAppStore(TSkillsData &data, QWidget *parent = nullptr);

    TSkillWindowHooks Hooks = TSkillWindowHooks::Defaults();
    // Called with each details window after its Init, before it is shown (tests drive it here).
    std::function<void(TfrmOneAppInfo &)> OnDetailsOpened;

    void Init();
    void lvAppStoreClickItem(QListWidgetItem *AItem);

    QListWidget *lvAppStore = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SizeItems();

    TSkillsData &FData;
    TAppStoreItemDelegate *FDelegate = nullptr;
};

} // namespace kovamind
