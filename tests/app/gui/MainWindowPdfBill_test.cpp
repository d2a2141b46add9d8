// A purchase order sent as a PDF, from the main window's source-file dialog to the ERP: each page
// is an entry of the bill window, recognised by the sandbox's engines (which read the rendered page
// with Tesseract), cached page by page, merged into one bill and posted; a PDF that cannot be read
// fails on its own entry. The dialog and the bill window are driven as a user drives them.
#include "billcreate/BillImageView.h"
#include "billcreate/DocumentPages.h"
#include "billcreate/FileListDelegate.h"
#include "billcreate/FileListModel.h"
#include "billcreate/KovamindBillCreateCF.h"
#include "billcreate/RecognitionCache.h"
#include "conversation/KovamindCF.h"
#include "core/LocalStatements.h"
#include "core/ProcessValues.h"
#include "core/Settings.h"
#include "sandbox/PurchaseDocuments.h"
#include "tests/billcreate/gui/BillWindowFixture.h"
#include "tests/services/ServiceSandbox.h"
#include "ui/KMCommonSkinMaterialDataModule.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "tests/common/QtTry.h"

#include <functional>

using namespace kovamind;
using servicetest::U;

namespace {

// Tesseract reads a page in a few seconds on a busy machine.
constexpr int kRunTimeout = 240000;
constexpr int kWait = 20000;

class MainWindowPdfBill : public billwindowtest::SandboxSession {
protected:
    void SetUp() override
    {
        SignIn(PromptUnlocked());
        // The data module keeps the connection it opened first; its file is put where it looks.
        database_ = KMCommonSkinMaterialDataModule().LocalDatabase().Path();
        const QString folder = QFileInfo(database_).absolutePath();
        ASSERT_TRUE(QDir().mkpath(folder));
        KMCommonSkinMaterialDataModule().LocalDatabase().Close();
        QFile::remove(database_);
        QString error;
        ASSERT_EQ(testsupport::MakeSeededDatabase(folder, &error, box_.Ctx().HttpsUrl()), database_)
            << error.toStdString();
        for (const sandbox::TPurchaseDocument &doc : sandbox::PurchaseDocuments(1))
            if (doc.look == sandbox::TDocumentLook::TwoPagePdf)
                pdf_ = doc;
        ASSERT_FALSE(pdf_.fileName.isEmpty());
        window_.resize(1120, 760);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }
    void TearDown() override
    {
        SandboxSession::TearDown();
        KMCommonSkinMaterialDataModule().LocalDatabase().Close();
        QFile::remove(database_);
        ProcessValues() = TProcessValues();
    }

    // The position of a bill type in the window's selector (the order of the table).
    static int BillTypeIndex(const QString &name)
    {
        const QList<TBillDataRow> rows = SelectBillData(KMCommonSkinMaterialDataModule().LocalDatabase());
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (rows[i].BillName == name)
                return static_cast<int>(i);
        ADD_FAILURE() << "no bill type " << name.toStdString();
        return 0;
    }

    // Picks `names` of `folder` in the source-file dialog; `work` then runs in the bill window
    // the pick opened, which is closed after it.
    void Pick(const QString &folder, const QString &names, const std::function<void(TfrmBillCreate &)> &work)
    {
        bool driven = false, opened = false;
        // The bill window opens modally once the dialog is accepted; looked for until it does.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, &window_, [&] {
            auto *form = qobject_cast<TfrmBillCreate *>(QApplication::activeModalWidget());
            if (!form || !form->isVisible())
                return;
            poll.stop();
            opened = true;
            if (QTest::qWaitForWindowExposed(form))
                work(*form);
            billwindowtest::CloseMessageBoxes();
            form->reject();
        });
        QTimer::singleShot(0, &window_, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            driven = true;
            dialog->setDirectory(folder);
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(names);
            poll.start();
            static_cast<QDialog *>(dialog)->accept(); // as the dialog's open button does
        });
        window_.imgBillCreateClick();
        ASSERT_TRUE(driven) << "the source-file dialog was not the modal window";
        ASSERT_TRUE(opened) << "no bill window opened";
    }

    static QStringList Titles(const TfrmBillCreate &w)
    {
        QStringList titles;
        for (const TFileEntry &e : w.FileList()->Entries())
            titles << e.FileName;
        return titles;
    }
    static QList<int> Statuses(const TfrmBillCreate &w)
    {
        QList<int> statuses;
        for (const TFileEntry &e : w.FileList()->Entries())
            statuses << static_cast<int>(e.Status);
        return statuses;
    }

    QString database_;
    sandbox::TPurchaseDocument pdf_;
    TfrmKovamind window_;
};

TEST_F(MainWindowPdfBill, TheTwoPagesOfAPdfAreRecognisedMergedAndPostedAsOneBill)
{
    const struct {
        const char *billName; // its engine kind
        bool moveToBackup;
    } cases[] = {{"訂單", true}, {"請購單", false}};
    int run = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.billName);
        // A folder and a file time of its own: the cache keys a page by file name and time.
        const QString folder = files_.filePath(QString::number(++run));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QLatin1Char('/') + pdf_.fileName;
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(sandbox::RenderPurchaseDocument(pdf_));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * run),
                                         QFileDevice::FileModificationTime));
        }
        const QString fileTime = FileTimeText(QFileInfo(path).lastModified());
        // The bill type as the window keeps the user's last choice.
        WriteSettingAlways(U("Setting"), U("BillCreateType"), QString::number(BillTypeIndex(U(c.billName))));
        WriteSettingAlways(U("Setting"), U("BillCreateName"), U(c.billName));
        WriteSettingAlways(U("Setting"), U("BillMoveType"), U("0"));
        const size_t requestsBefore = View("/sandbox/engines/requests").size();
        const size_t billsBefore = View("/sandbox/erp/bills").size();
        QStringList answers;

        Pick(folder, QLatin1Char('"') + pdf_.fileName + QLatin1Char('"'), [&](TfrmBillCreate &w) {
            ASSERT_EQ(w.cbBillDataList->currentText(), U(c.billName));
            // The file's entry gives way to one entry per page, the first page shown at the
            // viewer's width.
            QTRY_COMPARE_WITH_TIMEOUT(
                Titles(w), QStringList({pdf_.fileName + U(" 第 1 頁"), pdf_.fileName + U(" 第 2 頁")}),
                kWait);
            EXPECT_EQ(Statuses(w), QList<int>({11, 11}));
            EXPECT_EQ(w.FileList()->Entry(1).Page, 2);
            const auto drawnAtWidth = [&w] {
                const int shown = w.ivImageView->ShownPicture().width();
                return shown > 0 && qAbs(shown - qRound(w.ivImageView->viewport()->width() * 0.97)) <= 2;
            };
            QTRY_VERIFY_WITH_TIMEOUT(drawnAtWidth(), kWait);
            // Dragging the list's splitter to the right: the narrower viewer gets the page drawn
            // again at its new width.
            QSplitterHandle *handle = w.splMain->handle(1);
            const QPoint grip = handle->rect().center();
            QTest::mousePress(handle, Qt::LeftButton, {}, grip);
            QMouseEvent drag(QEvent::MouseMove, QPointF(grip + QPoint(200, 0)),
                             handle->mapToGlobal(QPointF(grip + QPoint(200, 0))), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(handle, &drag);
            QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(200, 0));
            QTRY_VERIFY_WITH_TIMEOUT(w.lbFileList->width() >= 450, kWait);
            QTRY_VERIFY_WITH_TIMEOUT(drawnAtWidth(), kWait);

            for (int row : {0, 1})
                Click(w.lbFileList->viewport(), Row(w, row).Tick.center());
            QTest::mouseClick(w.sfnOCR, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(Idle(w.sfnOCR), kRunTimeout);
            ASSERT_EQ(Statuses(w), QList<int>({12, 12}))
                << w.FileList()->Entry(0).Message.toStdString() << " / "
                << w.FileList()->Entry(1).Message.toStdString();
            // Each page is cached under its own number.
            for (int page : {1, 2}) {
                const QString key = TRecognitionCache::CacheKey(
                    TRecognitionCache::PageCacheName(pdf_.fileName, page), fileTime);
                EXPECT_EQ(w.Recognition().RecognitionData().value(key),
                          w.FileList()->Entry(page - 1).ResultText)
                    << page;
                answers << w.FileList()->Entry(page - 1).ResultText;
            }

            // Both verified, merged, posted.
            for (int row : {0, 1}) {
                Click(w.lbFileList->viewport(), Row(w, row).Title.center());
                QTRY_COMPARE_WITH_TIMEOUT(w.ShownRow(), row, kWait);
                QTest::mouseClick(w.btnVerifyStatus, Qt::LeftButton);
            }
            ASSERT_EQ(Statuses(w), QList<int>({13, 13}));
            QTest::mouseClick(w.cbMergeBill, Qt::LeftButton);
            if (c.moveToBackup)
                QTest::mouseClick(w.ckMoveToFinishArea, Qt::LeftButton);
            ASSERT_EQ(w.ckMoveToFinishArea->isChecked(), c.moveToBackup);
            QTest::mouseClick(w.sfbBillCreate, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(Idle(w.sfbBillCreate), kRunTimeout);
            ASSERT_EQ(Statuses(w), QList<int>({14, 14, 14})) << w.FileList()->Entry(0).Message.toStdString();
            // A page of the moved PDF is still shown, from "Backup".
            Click(w.lbFileList->viewport(), Row(w, 1).Title.center());
            QTRY_COMPARE_WITH_TIMEOUT(w.ShownRow(), 1, kWait);
            QTRY_VERIFY_WITH_TIMEOUT(!w.ivImageView->ShownPicture().isNull(), kWait);
        });
        if (HasFatalFailure())
            return;

        // One bill holding the rows of both pages, in order.
        const ojson bills = View("/sandbox/erp/bills");
        ASSERT_EQ(bills.size(), billsBefore + 1);
        const ojson &bill = bills.back();
        EXPECT_EQ(bill["TC012"], pdf_.orderNo.toStdString());
        ASSERT_EQ(bill["detail"].size(), size_t(pdf_.lines.size()));
        ASSERT_GT(pdf_.lines.size(), sandbox::kFirstPageRows);
        for (qsizetype i = 0; i < pdf_.lines.size(); ++i)
            EXPECT_EQ(bill["detail"][size_t(i)]["TD004"], pdf_.lines[i].itemNo.toStdString()) << i;
        // Every page went as a PNG declared as one.
        const ojson requests = View("/sandbox/engines/requests");
        ASSERT_EQ(requests.size(), requestsBefore + 2);
        for (size_t i = requestsBefore; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i]["declaredType"], "image/png");
            EXPECT_EQ(requests[i]["bytesType"], "image/png");
        }
        // The PDF moved once, when both its pages were finished.
        const QString moved = folder + U("/Backup/") + pdf_.fileName;
        EXPECT_EQ(QFileInfo::exists(moved), c.moveToBackup);
        EXPECT_EQ(QFileInfo::exists(path), !c.moveToBackup);

        // Picked again, both pages come from the cache without a call.
        Pick(c.moveToBackup ? folder + U("/Backup") : folder,
             QLatin1Char('"') + pdf_.fileName + QLatin1Char('"'), [&](TfrmBillCreate &w) {
                 QTRY_COMPARE_WITH_TIMEOUT(w.FileList()->Count(), 2, kWait);
                 EXPECT_EQ(Statuses(w), QList<int>({12, 12}));
                 EXPECT_EQ(
                     QStringList({w.FileList()->Entry(0).ResultText, w.FileList()->Entry(1).ResultText}),
                     answers);
             });
        EXPECT_EQ(View("/sandbox/engines/requests").size(), requestsBefore + 2);
    }
}

TEST_F(MainWindowPdfBill, APdfThatCannotBeReadFailsOnItsOwnEntry)
{
    const QString folder = files_.path();
    {
        QFile broken(folder + U("/損壞的訂單.pdf"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("%PDF-1.7\n1 0 obj << /Type /Catalog >> garbage, no pages, no trailer\n");
    }
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(QColor(230, 236, 242));
    ASSERT_TRUE(picture.save(folder + U("/進貨單.png")));

    Pick(folder, U("\"損壞的訂單.pdf\" \"進貨單.png\""), [&](TfrmBillCreate &w) {
        QTRY_COMPARE_WITH_TIMEOUT(Statuses(w), QList<int>({15, 11}), kWait);
        EXPECT_EQ(Titles(w), QStringList({U("損壞的訂單.pdf"), U("進貨單.png")}));
        EXPECT_EQ(w.FileList()->Entry(0).Message, kPdfUnreadable);
        // Its message opens in the message box; the picture beside it is shown as ever.
        Click(w.lbFileList->viewport(), Row(w, 0).Message.center());
        QTRY_COMPARE_WITH_TIMEOUT(billwindowtest::OpenMessage(), kPdfUnreadable, kWait);
        billwindowtest::CloseMessageBoxes();
        Click(w.lbFileList->viewport(), Row(w, 1).Title.center());
        QTRY_COMPARE_WITH_TIMEOUT(w.ShownRow(), 1, kWait);
        EXPECT_FALSE(w.ivImageView->ShownPicture().isNull());
        // Ticking everything and recognising leaves the broken file alone: it never reaches a run.
        QTest::mouseClick(w.cbSelectAll, Qt::LeftButton);
        QTest::mouseClick(w.cbSelectAll, Qt::LeftButton);
        EXPECT_TRUE(w.FileList()->Entry(0).Ticked);
        EXPECT_EQ(w.TickedEntries(TEntryStatus::PendingRecognition).size(), 1);
    });
}

} // namespace
