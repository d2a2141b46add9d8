// Every window opens inside the available area of its screen with its inputs in view, on the
// screens people have: small laptop screens and scaled ones. CTest runs these tests once more per
// screen of the table in tests/CMakeLists.txt (KOVAMIND_TEST_SCREEN, QT_SCALE_FACTOR); run by
// hand they use the test program's screen. Screenshots go to KOVAMIND_SCREENSHOT_DIR when set.
#include "billcreate/KovamindBillCreateCF.h"
#include "conversation/AssistantListView.h"
#include "conversation/KovamindCF.h"
#include "conversation/KovamindData.h"
#include "core/ProcessValues.h"
#include "designer/KovamindOCRSettingCF.h"
#include "skills/KovamindAppStoreCF.h"
#include "skills/KovamindOneAppInfoCF.h"
#include "skills/KovamindUserInfoCF.h"
#include "tests/common/TestSupport.h"
#include "ui/ElidedLabel.h"
#include "ui/KMCommonSkinMaterialDataModule.h"
#include "ui/PlainToolTip.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include "tests/common/QtTry.h"

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

using namespace kovamind;

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

std::string Describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// The part of `w` that its ancestors do not cut off, in its own coordinates.
QRect ShownPart(const QWidget *w)
{
    QRect shown = w->rect();
    QPoint offset;
    for (const QWidget *p = w; !p->isWindow(); p = p->parentWidget()) {
        offset += p->pos();
        shown &= p->parentWidget()->rect().translated(-offset);
    }
    return shown;
}

struct TWindowCase {
    const char *name;
    // Opens the window with the main window as its opener (the main window itself: none).
    std::function<std::unique_ptr<QWidget>(TfrmKovamind &main, TSkillsData &skills)> open;
    std::vector<const char *> inputs; // object names of the controls a user types into or clicks
};

void PrintTo(const TWindowCase &c, std::ostream *os)
{
    *os << c.name;
}

class ScreenFit : public ::testing::TestWithParam<TWindowCase> {
protected:
    void SetUp() override
    {
        ProcessValues() = TProcessValues(); // no account: no service call
        PlatformData() = TPlatformData();
        KnowledgeData() = TKnowledgeData();
        // The data module keeps the connection it opened first; its file is put where it looks.
        database_ = KMCommonSkinMaterialDataModule().LocalDatabase().Path();
        const QString folder = QFileInfo(database_).absolutePath();
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile::remove(database_);
        QString error;
        ASSERT_EQ(testsupport::MakeSeededDatabase(folder, &error), database_) << error.toStdString();
        skills_ = LiveSkillsData();
        main_ = std::make_unique<TfrmKovamind>();
        main_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
    }
    void TearDown() override
    {
        main_.reset();
        KMCommonSkinMaterialDataModule().LocalDatabase().Close();
        QFile::remove(database_);
        ProcessValues() = TProcessValues();
    }

    // Adds an assistant to the list and makes it the current one, as the window does with the
    // first entry of a list it builds (without an account the list itself takes no clicks).
    void PickAssistant(const QString &caption)
    {
        QListWidget *list = main_->AssistantList();
        TAssistantEntry entry;
        entry.caption = caption;
        entry.detail = QStringLiteral("KM-APP-0099");
        entry.tag = 1;
        auto *item = new QListWidgetItem(list);
        FillAssistantItem(item, entry, QIcon());
        list->setCurrentItem(item);
        QApplication::processEvents();
    }

    // The whole screen as it shows the window, so its place on the screen can be seen too.
    static void Shot(QWidget *w, const char *name)
    {
        const QString folder = qEnvironmentVariable("KOVAMIND_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
        w->screen()->grabWindow(0).save(
            QDir(folder).filePath(QStringLiteral("screen-%1-%2x.png").arg(QLatin1String(name), scale)));
    }

    QString database_;
    TSkillsData skills_;
    std::unique_ptr<TfrmKovamind> main_;
};

const TWindowCase kWindows[] = {
    {"MainWindow", nullptr, {"lbAppList", "lblTalkName", "imgAddUser", "memMsgInput", "btnSendMsg"}},
    {"BillWindow",
     [](TfrmKovamind &main, TSkillsData &) -> std::unique_ptr<QWidget> {
         return std::make_unique<TfrmBillCreate>(KMCommonSkinMaterialDataModule().LocalDatabase(),
                                                 main.DialogParent());
     },
     {"sfnOCR", "sfbBillCreate", "cbSelectAll", "cbMergeBill", "lbFileList", "sfbOpenFile", "cbBillDataList",
      "ckAutoCorrect", "ckMoveToFinishArea", "sfigMasterData", "sfigDetailData"}},
    {"Designer",
     [](TfrmKovamind &main, TSkillsData &) -> std::unique_ptr<QWidget> {
         auto form = std::make_unique<TfrmOCRSetting>(KMCommonSkinMaterialDataModule().LocalDatabase(),
                                                      main.DialogParent());
         form->Init();
         return form;
     },
     {"btnBillDesigner", "btnEngineDesigner", "btnProductDesigner", "lbBillList", "sfcEngine",
      "sfcProductService", "sfbSaveBillData"}},
    {"Library",
     [](TfrmKovamind &main, TSkillsData &skills) -> std::unique_ptr<QWidget> {
         auto library = std::make_unique<TfrmAppStore>(skills, main.DialogParent());
         library->Init();
         return library;
     },
     {"lvAppStore"}},
    {"Details",
     [](TfrmKovamind &main, TSkillsData &skills) -> std::unique_ptr<QWidget> {
         return std::make_unique<TfrmOneAppInfo>(skills, main.DialogParent());
     },
     {"btnSubscribe"}},
    {"Profile",
     [](TfrmKovamind &main, TSkillsData &skills) -> std::unique_ptr<QWidget> {
         return std::make_unique<TfrmUserInfo>(skills, main.DialogParent());
     },
     {"edName", "edPassword", "edPhone", "sfbSaveData"}},
};

TEST_P(ScreenFit, OpensInsideTheScreenWithItsInputsInView)
{
    const TWindowCase &c = GetParam();
    // A long name in the header must not push the header's buttons away.
    PickAssistant(U("採購與應付帳款一鍵生單暨供應商對帳、發票核對與付款排程的長名稱助理"));
    std::unique_ptr<QWidget> opened = c.open ? c.open(*main_, skills_) : nullptr;
    QWidget *window = opened ? opened.get() : main_.get();
    if (opened) {
        opened->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(opened.get()));
    }
    QApplication::processEvents();
    // At a fractional scaling the platform's geometry, in device pixels, may round up by one
    // pixel when it is turned into Qt's units.
    const int slack = std::floor(window->devicePixelRatioF()) == window->devicePixelRatioF() ? 0 : 1;
    const QRect available = window->screen()->availableGeometry().adjusted(-slack, -slack, slack, slack);
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << "window " << Describe(window->frameGeometry()) << " area " << Describe(available);
    for (const char *name : c.inputs) {
        auto *input = window->findChild<QWidget *>(QLatin1String(name));
        ASSERT_NE(input, nullptr) << name;
        EXPECT_TRUE(input->isVisible()) << name;
        EXPECT_EQ(ShownPart(input), input->rect()) << name << " is cut off";
        EXPECT_GE(input->height(), input->fontMetrics().height()) << name;
    }
    Shot(window, c.name);
}

INSTANTIATE_TEST_SUITE_P(Windows, ScreenFit, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<TWindowCase> &info) { return info.param.name; });

// The header shortens a long assistant name instead of running under its buttons, and shows the
// whole name, as plain text, when the pointer rests on it.
TEST_F(ScreenFit, HeaderShortensALongNameAndShowsItWhole)
{
    const QString name =
        U("<b>報表</b>與採購、應付帳款、供應商對帳、發票核對、付款排程與資金預估的一鍵生單長名稱助理");
    PickAssistant(name);
    auto *header = main_->findChild<TElidedLabel *>(QStringLiteral("lblTalkName"));
    ASSERT_NE(header, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(header->text(), name);
    QWidget *library = main_->SkillLibraryButton();
    const QRect label(header->mapTo(main_.get(), QPoint()), header->size());
    const QRect button(library->mapTo(main_.get(), QPoint()), library->size());
    EXPECT_FALSE(label.intersects(button)) << Describe(label) << " over " << Describe(button);
    EXPECT_EQ(ShownPart(library), library->rect());
    // What the label draws fits it, ends in an ellipsis, and the tooltip holds the whole name.
    const QString shown = header->ShownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(header->fontMetrics().horizontalAdvance(shown), header->contentsRect().width());
    QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), header->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(header, &help);
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 5000);
    EXPECT_EQ(QToolTip::text(), PlainToolTip(name));
    QToolTip::hideText();
}

} // namespace
