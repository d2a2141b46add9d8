#pragma once

#include "skills/KovamindOneAppInfo.h"
#include "skills/SkillWindowHooks.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QWidget;

namespace kovamind {

class TTimerTaskEvent;

// A skill's details ("內容描述"): its description with subscribing and unsubscribing, and for an
// administrator the maintenance page of a cloud assistant with its picture; a knowledge-base
// classification offers its upload picture. Created by its opener, shown modally, freed on close.
class TfrmOneAppInfo final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmOneAppInfo)
public:
    explicit TfrmOneAppInfo(TSkillsData &data, QWidget *parent = nullptr);
    ~TfrmOneAppInfo() override;

    // The upload destination, set by the opener before Init.
    QString FOneAPPAppID;
    QString FOneAPPBaseNo;
    QString FOneAPPClassificationNo;
    QString FOneAPPClassificationName;
    QString FOneAPPTavKaiApiKey;

    TSkillWindowHooks Hooks = TSkillWindowHooks::Defaults();

    // Closing waits while a platform call runs.
    void reject() override;

    void Init(const QString &xID, const QString &xAppStoreType, const QString &xSubcribed);

    // Handlers.
    void btnSubscribeClick();
    void sfbSaveDataClick();
    void sffiAppIconClick();
    void imgFileUploadClick();
    void btnManagerClick();
    void btnMoreDescriptionClick();
    void sflVersionDblClick();

    QString AppID() const { return FAPPID; }
    QString AppStoreType() const { return FAppStoreType; }
    // A platform call is running (the window cannot be closed meanwhile).
    bool Busy() const { return FBusy > 0; }

    // Header
    QToolButton *sffiAppIcon = nullptr;
    QLabel *sflAppName = nullptr;
    QLabel *sflAppShorDescription = nullptr;
    QToolButton *imgFileUpload = nullptr;
    QWidget *sfpViewChange = nullptr;
    QPushButton *btnInfo = nullptr;
    QPushButton *btnManager = nullptr;
    QStackedWidget *pcAppInfo = nullptr;
    // Description page
    QWidget *tsDescription = nullptr;
    QLabel *sflFullDescription = nullptr;
    QPushButton *btnSubscribe = nullptr;
    QLabel *sflLastUpdateTime = nullptr;
    QLabel *sflVersion = nullptr;
    QPushButton *btnMoreDescription = nullptr;
    // Maintenance page
    QScrollArea *tsManager = nullptr;
    QLineEdit *edShortDescription = nullptr;
    QPlainTextEdit *memFullDescriptionDetail = nullptr;
    QComboBox *cbAppType = nullptr;
    QComboBox *cbApiType = nullptr;
    QLineEdit *edFiloraURL = nullptr;
    QLineEdit *edToken = nullptr;
    QLineEdit *edTavMiddlewareAuthApp = nullptr;
    QComboBox *cbRootDirectory = nullptr;
    QLineEdit *edOneDirectory = nullptr;
    QLineEdit *edTwoDirectory = nullptr;
    QLineEdit *edThreeDirectory = nullptr;
    QLineEdit *edFileNo = nullptr;
    QLineEdit *edAppURL = nullptr;
    QComboBox *cbEnterprise = nullptr;
    QLineEdit *edEntryID = nullptr;
    QLineEdit *edHelpURL = nullptr;
    QLineEdit *edManagerURL = nullptr;
    QPushButton *sfbSaveData = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildHeader(QWidget *parent);
    void BuildDescriptionPage();
    void BuildManagerPage();
    void FormCreate();
    void SetPicture(const QPixmap &picture);
    void SetEdit(QLineEdit *edit, const QString &text);
    TOneAppEdits CurrentEdits() const;
    // Opens the file picker of this classification; false when there is nothing to upload from.
    bool OpenFileUpload();
    void BeginCall(const QString &hint);
    void EndCall();

    TSkillsData &FData;
    QString FAPPID;
    QString FAppStoreType;
    QButtonGroup *FViewGroup = nullptr;
    TTimerTaskEvent *FTask = nullptr;
    int FBusy = 0;
};

} // namespace kovamind
