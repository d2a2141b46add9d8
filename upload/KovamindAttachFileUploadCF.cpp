/*
 * Shows a batch upload in a fixed-size dialog. Init stores the list and starts a one-second
 * single-shot timer; its handler builds a job from the public connection fields and hands it, with
 * FSteps, to a TUploadRunner. The runner's signals then drive the file name, the counts, the log
 * and a progress bar of a hundred steps per document. At the end, a fatal warning if any and then
 * the summary are shown in turn, after which RunEnded is emitted and the dialog accepted. Closing
 * during a run only asks the runner to stop and defers the close.
 */
#include "upload/KovamindAttachFileUploadCF.h"

#include "ui/ElidedLabel.h"
#include "ui/HintFrame.h"
#include "ui/WindowFit.h"
#include "upload/AttachFileUploadRules.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace kovamind {
namespace {

QLabel *PlainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text, so a name or reason containing markup characters is shown as typed.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TfrmAttachFileUpload::TfrmAttachFileUpload(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("附件上傳"));
    setObjectName(QStringLiteral("frmAttachFileUpload"));

    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(16, 14, 16, 12);
    top->setSpacing(8);

    auto *fileRow = new QHBoxLayout;
    lblDocfileNameCaption = PlainLabel(QStringLiteral("處理附件："), this);
    // A long name is shortened in the middle, keeping its extension; the whole name is its tooltip.
    lblDocfileName = new TElidedLabel(QString(), this, Qt::ElideMiddle);
    lblDocfileName->setObjectName(QStringLiteral("lblDocfileName"));
    lblDocfileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblStatusCount = PlainLabel(StatusCountText(0, 0), this);
    lblStatusCount->setObjectName(QStringLiteral("lblStatusCount"));
    lblStatusCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fileRow->addWidget(lblDocfileNameCaption);
    fileRow->addWidget(lblDocfileName, 1);
    fileRow->addWidget(lblStatusCount);
    top->addLayout(fileRow);

    pbFileUploadProgress = new QProgressBar(this);
    pbFileUploadProgress->setObjectName(QStringLiteral("pbFileUploadProgress"));
    pbFileUploadProgress->setRange(0, 0);
    pbFileUploadProgress->setRange(0, 1);
    pbFileUploadProgress->setValue(0);
    pbFileUploadProgress->setTextVisible(false);
    pbFileUploadProgress->setFixedHeight(10);
    top->addWidget(pbFileUploadProgress);

    auto *countRow = new QHBoxLayout;
    lblFileUploadOKCaption = PlainLabel(QStringLiteral("檔案已上傳："), this);
    lblFileUploadOKData = PlainLabel(QStringLiteral("0"), this);
    lblFileUploadOKData->setObjectName(QStringLiteral("lblFileUploadOKData"));
    lblFileUploadNGCaption = PlainLabel(QStringLiteral("檔案上傳失敗："), this);
    lblFileUploadNGData = PlainLabel(QStringLiteral("0"), this);
    lblFileUploadNGData->setObjectName(QStringLiteral("lblFileUploadNGData"));
    lblFileUploadOKData->setStyleSheet(QStringLiteral("color: rgb(0, 140, 70); font-weight: bold;"));
    lblFileUploadNGData->setStyleSheet(QStringLiteral("color: rgb(200, 40, 40); font-weight: bold;"));
    countRow->addWidget(lblFileUploadOKCaption);
    countRow->addWidget(lblFileUploadOKData);
    countRow->addSpacing(14);
    countRow->addWidget(lblFileUploadNGCaption);
    countRow->addWidget(lblFileUploadNGData);
    countRow->addStretch(1);
    btnStop = new QPushButton(QStringLiteral("停止"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    cbMore = new QCheckBox(QStringLiteral("更多..."), this);
    cbMore->setObjectName(QStringLiteral("cbMore"));
    countRow->addWidget(btnStop);
    countRow->addSpacing(6);
    countRow->addWidget(cbMore);
    top->addLayout(countRow);

    memMoreInfo = new QPlainTextEdit(this);
    memMoreInfo->setObjectName(QStringLiteral("memMoreInfo"));
    memMoreInfo->setReadOnly(true);
    // Long lines (a service's reason, a long path) wrap at the window's edge, anywhere if need be.
    memMoreInfo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memMoreInfo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Caps the log at 5000 lines; once it is full, the oldest lines are dropped first.
    memMoreInfo->setMaximumBlockCount(5000);
    top->addWidget(memMoreInfo, 1);

    trUploadDocFile = new QTimer(this);
    // Single-shot, so each Init start gives one delayed launch; the handler stops it as well.
    trUploadDocFile->setSingleShot(true);
    trUploadDocFile->setInterval(1000);

    connect(trUploadDocFile, &QTimer::timeout, this, &TfrmAttachFileUpload::trUploadDocFileTimer);
    connect(btnStop, &QPushButton::clicked, this, &TfrmAttachFileUpload::btnStopClick);
    connect(cbMore, &QCheckBox::clicked, this, &TfrmAttachFileUpload::cbMoreClick);

    // The log starts hidden: the window is 140 pixels shorter until "更多..." is checked.
    memMoreInfo->setVisible(false);
    // This gives 400 × 103 while the log is hidden; cbMoreClick switches between this size and 400
    // × 243.
    setFixedSize(kClientWidth, kClientHeight - kLogStep);
}

TfrmAttachFileUpload::~TfrmAttachFileUpload() = default;

int TfrmAttachFileUpload::Init(const TUploadList &AList)
{
    FFileUploadList = AList;
    if (FFileUploadList.isEmpty()) {
        // Without a parent no hint is shown, and the caller still gets 0.
        if (parentWidget())
            ShowHintOnParent(parentWidget(), QStringLiteral("找不到要上傳的檔案清單"), 100);
        return 0;
    }
    trUploadDocFile->start();
    return 1;
}

void TfrmAttachFileUpload::trUploadDocFileTimer()
{
    trUploadDocFile->stop();
    // Once a runner exists, a later timeout does not start a second run of the same list.
    if (FRunner)
        return;
    FTotal = int(FFileUploadList.size());
    // Resets the labels and the bar to the run's starting counts before the runner reports
    // anything.
    RefreshUIData({0, FTotal, 0, 0});

    TUploadJob job;
    job.list = FFileUploadList;
    job.context = {
        FFileUploadURL,      FToken,       FTavMiddlewareAuthApp, FAppID, FBaseNo, FClassificationNo,
        FClassificationName, FTavKaiApiKey};
    job.isERPAttachFile = FIsERPAttachFile;
    job.erpUserId = FERPUserID;

    // The runner is a child of the dialog, and each connection below uses `this` as its context,
    // so they end together with the dialog.
    FRunner = new TUploadRunner(this);
    connect(FRunner, &TUploadRunner::FileNameChanged, this,
            [this](const QString &name) { lblDocfileName->setText(name); });
    connect(FRunner, &TUploadRunner::LogLineAdded, this,
            [this](const QString &line) { memMoreInfo->appendPlainText(line); });
    connect(FRunner, &TUploadRunner::ResultCountsChanged, this, [this](int ok, int ng) {
        lblFileUploadOKData->setText(QString::number(ok));
        lblFileUploadNGData->setText(QString::number(ng));
    });
    connect(FRunner, &TUploadRunner::CountsChanged, this, &TfrmAttachFileUpload::RefreshUIData);
    connect(FRunner, &TUploadRunner::FileProgressChanged, this, &TfrmAttachFileUpload::ShowFileProgress);
    connect(FRunner, &TUploadRunner::Finished, this, &TfrmAttachFileUpload::RunFinished);
    FRunner->Start(job, FSteps);
}

void TfrmAttachFileUpload::RefreshUIData(const TUploadCounts &counts)
{
    FTotal = counts.total;
    // FDoneBefore is the base to which ShowFileProgress adds the current file's share.
    FDoneBefore = counts.processed;
    lblStatusCount->setText(StatusCountText(counts.processed, counts.total));
    lblFileUploadOKData->setText(QString::number(counts.ok));
    lblFileUploadNGData->setText(QString::number(counts.ng));
    // A hundred steps per document, so the bar also moves while one large file goes out.
    pbFileUploadProgress->setRange(0, qMax(1, counts.total) * 100);
    pbFileUploadProgress->setValue(counts.processed * 100);
}

void TfrmAttachFileUpload::ShowFileProgress(qint64 sent, qint64 total)
{
    // A total of zero gives nothing to divide by. After the finish, late progress must not move
    // the final bar.
    if (total <= 0 || FFinished)
        return;
    // For example, with 2 documents done and 30 of 120 bytes sent, within is 25 and the bar reads
    // 225. The cap at the maximum keeps the value inside the range.
    const int within = int(std::clamp<qint64>(sent * 100 / total, 0, 100));
    pbFileUploadProgress->setValue(qMin(FDoneBefore * 100 + within, pbFileUploadProgress->maximum()));
}

void TfrmAttachFileUpload::btnStopClick()
{
    if (FRunner)
        FRunner->RequestStop();
    btnStop->setEnabled(false);
}

void TfrmAttachFileUpload::cbMoreClick()
{
    if (cbMore->isChecked()) {
        memMoreInfo->setVisible(true);
        setFixedSize(kClientWidth, kClientHeight);
    } else {
        memMoreInfo->setVisible(false);
        setFixedSize(kClientWidth, kClientHeight - kLogStep);
    }
    // Grown near the bottom of the screen, the window moves up so that the log stays in sight.
    if (const QScreen *shown = screen(); shown && isVisible()) {
        const QRect outer = frameGeometry();
        const QRect inner = geometry();
        const QMargins border(inner.left() - outer.left(), inner.top() - outer.top(),
                              outer.right() - inner.right(), outer.bottom() - inner.bottom());
        const QRect frame(outer.topLeft(), size().grownBy(border));
        const QPoint corner = KeepFrameInside(frame, shown->availableGeometry());
        if (corner != frame.topLeft())
            move(corner);
    }
}

void TfrmAttachFileUpload::ShowMessage(const QString &text, QMessageBox::Icon icon,
                                       std::function<void()> then, const QString &details)
{
    // The box is shown with open(), which returns at once and makes it window-modal;
    // WA_DeleteOnClose deletes it when it closes.
    auto *box = new QMessageBox(icon, QStringLiteral("附件上傳"), text, QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    // The whole list, scrollable and wrapped, under "Show Details..." when the box shows part.
    if (!details.isEmpty())
        box->setDetailedText(details);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->button(QMessageBox::Ok)->setText(QStringLiteral("確定"));
    FMessageBox = box;
    connect(box, &QMessageBox::finished, this, [this, box, then = std::move(then)](int) {
        // Cleared only while it is still this box, since a later ShowMessage may already have
        // replaced it.
        if (FMessageBox == box)
            FMessageBox = nullptr;
        // `then` runs after the box closes, which chains the fatal warning, the summary and the
        // final close one after another.
        then();
    });
    box->open();
}

void TfrmAttachFileUpload::RunFinished(const TUploadRunResult &result)
{
    FFinished = true;
    FResult = result;
    btnStop->setEnabled(false);
    const auto done = [this] {
        Q_EMIT RunEnded();
        accept();
    };
    // A close was asked during the run, so no message is shown and the dialog goes at once.
    if (FCloseWhenDone) {
        done();
        return;
    }
    const auto summary = [this, done] {
        const QString shown = UploadSummaryShownText(FResult.counts.ok, FResult.counts.ng, FResult.failures);
        ShowMessage(shown, QMessageBox::Information, done,
                    shown == FResult.summary ? QString() : FResult.failures.join(QLatin1Char('\n')));
    };
    if (!FResult.fatalMessage.isEmpty())
        ShowMessage(FResult.fatalMessage, QMessageBox::Warning, summary);
    else
        summary();
}

void TfrmAttachFileUpload::closeEvent(QCloseEvent *event)
{
    trUploadDocFile->stop();
    if (IsRunning()) {
        // The current document finishes first; the window goes when the run has ended.
        FCloseWhenDone = true;
        FRunner->RequestStop();
        btnStop->setEnabled(false);
        lblDocfileName->setText(QStringLiteral("正在結束目前的檔案…"));
        // Ignored so the window stays open; RunFinished accepts it once the runner reports the
        // end.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmAttachFileUpload::reject()
{
    if (IsRunning()) {
        // Esc and other rejects go through close(), so a running upload gets the same deferred
        // ending instead of an immediate reject.
        close();
        return;
    }
    QDialog::reject();
}

} // namespace kovamind
