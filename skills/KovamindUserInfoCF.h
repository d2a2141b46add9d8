#pragma once

#include "skills/KovamindUserInfo.h"
#include "skills/SkillWindowHooks.h"
#include "skills/SkillsData.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace kovamind {

class TTimerTaskEvent;

// The user profile ("個人資料"): name, password, phone and picture of the signed-in user, changed
// on the platform server. Created by the main window, shown modally, freed on close.
class TfrmUserInfo final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmUserInfo)
public:
    explicit TfrmUserInfo(TSkillsData &data, QWidget *parent = nullptr);
    ~TfrmUserInfo() override;

    TSkillWindowHooks Hooks = TSkillWindowHooks::Defaults();

    // Closing waits while a platform call runs.
    void reject() override;

    void Init();
    void sfbSaveDataClick();
    void sffiSelfIconClick();
    void btnPasswordShowClick();
    bool Busy() const { return FBusy > 0; }

    QToolButton *sffiSelfIcon = nullptr;
    QPushButton *sfbSaveData = nullptr;
    QLabel *sflEMail = nullptr;
    QLineEdit *edName = nullptr;
    QLineEdit *edPassword = nullptr;
    QPushButton *btnPasswordShow = nullptr;
    QLineEdit *edPhone = nullptr;
    QCheckBox *sfcbSuperUser = nullptr;
    QPlainTextEdit *lblMacAddress = nullptr; // read-only: the machine identity, whole and copyable

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void SetPicture(const QPixmap &picture);
    void BeginCall(const QString &hint);
    void EndCall();

    TSkillsData &FData;
    TTimerTaskEvent *FTask = nullptr;
    int FBusy = 0;
};

} // namespace kovamind
