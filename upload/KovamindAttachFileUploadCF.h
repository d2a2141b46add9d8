#pragma once

#include "upload/UploadRunner.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace kovamind {

// "附件上傳": uploads a list of documents into one knowledge classification, one after another,
// with the current file, counts, a progress bar, an optional running log and a closing summary.
// The run itself goes on a thread of its own; this window only shows what it reports.
class TfrmAttachFileUpload final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmAttachFileUpload)
public:
    explicit TfrmAttachFileUpload(QWidget *parent = nullptr);
    ~TfrmAttachFileUpload() override;

    // "2": opened by the file picker (the only way here: the document component is usable in this
    // process, so no separate bridge program is needed).
    QString FCallStyle = QStringLiteral("2");
    QString FFileUploadURL;
    QString FToken;
    QString FTavMiddlewareAuthApp;
    QString FAppID;
    QString FBaseNo;
    QString FClassificationNo;
    QString FClassificationName;
    QString FTavKaiApiKey;
    bool FIsERPAttachFile = true;
    QString FERPUserID; // check-outs are made in this user's name (the opener fills it)

    // Stores the list and starts the run a second later. 1: the opener shows the window. 0: the
    // list is empty ("找不到要上傳的檔案清單" was shown as a hint on the parent); nothing to show.
    int Init(const TUploadList &AList);

    // The outside calls of the run (tests put their own in before the timer fires).
    TUploadRunSteps FSteps = TUploadRunSteps::Default();

    QLabel *lblDocfileNameCaption;
    QLabel *lblDocfileName;
    QLabel *lblStatusCount;
    QProgressBar *pbFileUploadProgress;
    QLabel *lblFileUploadOKCaption;
    QLabel *lblFileUploadOKData;
    QLabel *lblFileUploadNGCaption;
    QLabel *lblFileUploadNGData;
    QPushButton *btnStop;
    QCheckBox *cbMore;
    QPlainTextEdit *memMoreInfo;
    QTimer *trUploadDocFile;

    bool IsRunning() const { return FRunner && FRunner->IsRunning(); }
    // The result of the finished run (empty summary before the end).
    const TUploadRunResult &RunResult() const { return FResult; }
    // The message box showing the closing summary or the component's message, while it shows.
    QMessageBox *MessageBox() const { return FMessageBox; }

    static constexpr int kClientWidth = 400;
    static constexpr int kClientHeight = 243;
    static constexpr int kLogStep = 140;

Q_SIGNALS:
    // After the run ended and its summary was shown (also when the window was closed during it).
    void RunEnded();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void trUploadDocFileTimer();
    void btnStopClick();
    void cbMoreClick();
    void RefreshUIData(const TUploadCounts &counts);
    void ShowFileProgress(qint64 sent, qint64 total);
    void RunFinished(const TUploadRunResult &result);
    void ShowMessage(const QString &text, QMessageBox::Icon icon, std::function<void()> then,
                     const QString &details = QString());

    TUploadList FFileUploadList;
    TUploadRunner *FRunner = nullptr;
    TUploadRunResult FResult;
    int FDoneBefore = 0; // documents finished before the current one
    int FTotal = 0;
    bool FCloseWhenDone = false;
    bool FFinished = false;
    QMessageBox *FMessageBox = nullptr;
};

} // namespace kovamind
