// The bill window's file list shortens a long file name in its row and shows the whole path, as
// plain text, when the pointer rests on the row: a file name is text from the disk.
#include "billcreate/FileListModel.h"
#include "billcreate/KovamindBillCreateCF.h"
#include "core/ProcessValues.h"
#include "core/Settings.h"
#include "tests/billcreate/BillCreateDatabase.h"
#include "tests/billcreate/gui/BillWindowSteps.h"
#include "ui/PlainToolTip.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QListView>
#include <QTest>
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
    QListView *list = window.lbFileList;
    const QRect row = list->visualRect(list->model()->index(0, 0));
    ASSERT_FALSE(row.isEmpty());
    QHelpEvent help(QEvent::ToolTip, row.center(), list->viewport()->mapToGlobal(row.center()));
    QApplication::sendEvent(list->viewport(), &help);
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 5000);
    ASSERT_EQ(window.FileList()->Count(), 1);
    EXPECT_EQ(QToolTip::text(), PlainToolTip(window.FileList()->Entry(0).FullPath));
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("&lt;b&gt;")));
}

} // namespace
