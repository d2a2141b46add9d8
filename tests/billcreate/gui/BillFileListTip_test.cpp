// The bill window's file list shortens a long file name and message in its row and shows the whole
// path and message, as plain text, when the pointer rests on the row: a file name is text from the
// disk, a message text from a service.
#include "billcreate/FileListDelegate.h"
#include "billcreate/FileListModel.h"
#include "billcreate/KovamindBillCreateCF.h"
#include "billcreate/RecognitionCache.h"
#include "core/ProcessValues.h"
#include "core/Settings.h"
#include "tests/billcreate/BillCreateDatabase.h"
#include "tests/billcreate/gui/BillWindowSteps.h"
#include "ui/KMCommonSkinMaterialDataModule.h"
#include "ui/PlainToolTip.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include "tests/common/QtTry.h"

using namespace kovamind;

namespace {

class BillFileListTip : public BillCreateDatabaseTest {
protected:
    void SetUp() override
    {
        BillCreateDatabaseTest::SetUp();
        WriteSettingAlways(QStringLiteral("Setting"), QStringLiteral("BillCreateType"), QStringLiteral("0"));
        ProcessValues().EnableRecognition = QStringLiteral("1");
    }
    void TearDown() override
    {
        QToolTip::hideText();
        billwindowtest::CloseMessageBoxes();
    }
    // Rests the pointer on the row: the list asks for its tooltip.
    static void Hover(QListView *list, int row)
    {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        ASSERT_FALSE(rect.isEmpty());
        QHelpEvent help(QEvent::ToolTip, rect.center(), list->viewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(list->viewport(), &help);
    }

    testsupport::ProgramFolderScope program_;
    QTemporaryDir files_;
};

TEST_F(BillFileListTip, TheRowTooltipIsTheWholePathAsPlainText)
{
    const QString path =
        files_.path() + QString::fromUtf8("/<b>供應商 &amp; 對帳單與採購發票核對掃描檔第二版最終定稿.png");
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(path, "PNG"));
    TfrmBillCreate window(*db_);
    window.Init({path});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Hover(window.lbFileList, 0);
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 5000);
    ASSERT_EQ(window.FileList()->Count(), 1);
    EXPECT_EQ(QToolTip::text(), PlainToolTip(window.FileList()->Entry(0).FullPath));
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("&lt;b&gt;")));
}

// The seeded database's ERP cannot be reached: the entry keeps waiting for its bill, and its
// message, which the row cuts short, warns in the tooltip that the bill may exist.
TEST_F(BillFileListTip, TheRowTooltipShowsTheWholeMessageOfAnEntryInDoubt)
{
    const QString path = files_.path() + QString::fromUtf8("/採購單.png");
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(path, "PNG"));
    TRecognitionCache(*db_).StoreRecognitionResult(
        QFileInfo(path).fileName(), path,
        QString::fromUtf8(R"({"master":{"採購單號":"PO-1"},"detail":[{"品號":"P-1001","採購數量":"1"}]})"));
    TfrmBillCreate window(*db_);
    window.Init({path});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(window.FileList()->Count(), 1);

    QTest::mouseClick(window.btnVerifyStatus, Qt::LeftButton);
    QListView *list = window.lbFileList;
    auto *delegate = static_cast<TFileListDelegate *>(list->itemDelegate());
    const QModelIndex index = list->model()->index(0, 0);
    const TFileListDelegate::TRowParts parts =
        delegate->RowParts(list->visualRect(index), index.data(Qt::DisplayRole).toString());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, parts.Tick.center());
    ASSERT_TRUE(window.FileList()->Entry(0).Ticked);
    QTest::mouseClick(window.sfbBillCreate, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.sfbBillCreate->property("tag").toInt() == 0, 60000);

    const TFileEntry &entry = window.FileList()->Entry(0);
    EXPECT_EQ(entry.Status, TEntryStatus::PendingBill);
    const QString warning = QString::fromUtf8("（ERP 可能已建立單據，請先到 ERP 確認再重新生單）");
    EXPECT_TRUE(entry.Message.startsWith(QString::fromUtf8("呼叫服務有問題：呼叫OAP服務有問題：")))
        << entry.Message.toStdString();
    EXPECT_TRUE(entry.Message.endsWith(warning)) << entry.Message.toStdString();
    // The row has room for the start of the message only.
    EXPECT_GT(QFontMetrics(KMCommonSkinMaterialDataModule().Font(12)).horizontalAdvance(entry.Message),
              parts.Message.width());

    Hover(list, 0);
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 5000);
    EXPECT_EQ(QToolTip::text(), path + QLatin1Char('\n') + entry.Message);
}

} // namespace
