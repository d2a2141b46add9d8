// The main path against the sandbox: sign in on the enable page, the enabling task fills the
// assistant list, a knowledge assistant answers from a seeded document with an ERP link, and the
// rating reaches the platform server. Every demo account the sandbox offers, the company
// directory's through the experience zone, goes from sign-in to a filled list.
// Set KOVAMIND_SCREENSHOT_DIR to keep a picture of the window.
#include "app/StartValues.h"
#include "conversation/AssistantListView.h"
#include "conversation/BubbleActionsWiring.h"
#include "conversation/ImageListPlayer.h"
#include "conversation/KovamindCF.h"
#include "conversation/SkinControls.h"
#include "conversation/TalkMsgContentFrame.h"
#include "core/Defaults.h"
#include "core/ProcessValues.h"
#include "core/UIThreadCalls.h"
#include "designer/KovamindOCRSettingCF.h"
#include "sandbox/AnswerSkills.h"
#include "sandbox/DemoAccounts.h"
#include "sandbox/Sandbox.h"
#include "services/ERPAccess.h"
#include "services/HttpClient.h"
#include "services/JsonText.h"
#include "tests/common/Slapd.h"
#include "tests/common/TestSupport.h"
#include "ui/DesktopOpen.h"
#include "ui/HintFrame.h"
#include "ui/MessageBoxFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <future>

#include <gtest/gtest.h>

#include "tests/common/QtTry.h"

using namespace kovamind;

namespace {

constexpr int kWait = 20000;

// A program folder with the shipped defaults, pointed at a fresh sandbox.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString source = QStringLiteral(KOVAMIND_SOURCE_DIR);
        ASSERT_TRUE(QFile::copy(source + QStringLiteral("/app/Kovamind.defaults.ini"),
                                folder_.path() + QStringLiteral("/Kovamind.defaults.ini")));
        QString error;
        ASSERT_TRUE(box_.Start({data_.path(), 0, 0}, &error)) << error.toStdString();
        ASSERT_TRUE(box_.WriteClientFiles(folder_.path()));
        ProcessValues() = TProcessValues();
        InitialiseSiteConfiguration();
        LoadStartValues({});
        // Started from the ERP as user DS of company KOVA01.
        ProcessValues().ERPUserID = QStringLiteral("DS");
        ProcessValues().CompanyID = QStringLiteral("KOVA01");
    }

    void TearDown() override
    {
        if (const char *dir = std::getenv("KOVAMIND_SCREENSHOT_DIR"); dir && window_) {
            const QString name =
                QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name());
            window_->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name +
                                 QStringLiteral(".png"));
        }
        window_.reset();
        ProcessValues() = TProcessValues();
    }

    TfrmKovamind &Window()
    {
        window_ = std::make_unique<TfrmKovamind>();
        window_->resize(1120, 760);
        window_->show();
        return *window_;
    }

    template <typename T> T *Find(const char *name)
    {
        return window_->findChild<T *>(QString::fromLatin1(name));
    }

    QString HintText()
    {
        TFrameHint *hint = TFrameHint::Current();
        return hint && hint->isVisible() ? hint->lblHint->text() : QString();
    }

    QStringList Column(const QString &sql)
    {
        QStringList values;
        QSqlQuery q(box_.Context().store->Db());
        if (q.exec(sql))
            while (q.next())
                values << q.value(0).toString();
        return values;
    }

    // What the ERP stand-in recorded of the programs it opened.
    std::vector<kovamind::ojson> ExecWorkRows()
    {
        const kovamind::TUIThreadCallsAllowed inspecting; // the test's own look at the sandbox
        kovamind::THttpRequest r;
        r.url = box_.Context().HttpUrl(QStringLiteral("/sandbox/erp/execwork"));
        const auto rows = kovamind::ParseJson(kovamind::PerformHttp(r).body);
        std::vector<kovamind::ojson> out;
        if (rows && rows->is_array())
            for (const auto &row : *rows)
                out.push_back(row);
        return out;
    }

    // Signs in on the enable page with the demo account and waits for its assistants.
    void SignInAsDemo(TfrmKovamind &w)
    {
        Find<QCheckBox>("ckFilora")->setChecked(true);
        Find<QLineEdit>("edEMail")->setText(QStringLiteral("demo@kovamind.tw"));
        Find<QLineEdit>("edPassword")->setText(QStringLiteral("Demo1234"));
        QTest::mouseClick(Find<QPushButton>("btnEnableService"), Qt::LeftButton);
        // The sign-in runs on the worker; the window waits behind the overlay.
        QTRY_VERIFY_WITH_TIMEOUT(Find<QCheckBox>("ckFilora")->text().endsWith(QStringLiteral(" <已驗證>")),
                                 kWait);
        // The enabling task fills the list; the first run subscribes the standard knowledge
        // assistants.
        QTRY_VERIFY_WITH_TIMEOUT(w.AssistantList()->count() > 0, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(w.MessageInput()->isEnabled(), kWait);
    }

    QTemporaryDir data_;
    testsupport::ProgramFolderScope folder_;
    sandbox::TSandbox box_;
    std::unique_ptr<TfrmKovamind> window_;
};

QListWidgetItem *ItemNamed(QListWidget *list, const QString &name)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == name)
            return list->item(i);
    return nullptr;
}

TFrameTalkMsgContent *LastBubble(TfrmKovamind &w, int page)
{
    for (int i = w.FrameCount(page) - 1; i >= 0; --i)
        if (auto *b = qobject_cast<TFrameTalkMsgContent *>(w.Frame(page, i)))
            return b;
    return nullptr;
}

QString BubbleText(TFrameTalkMsgContent *bubble)
{
    QStringList texts;
    for (TContentLabel *label : bubble->findChildren<TContentLabel *>())
        texts << label->PlainText();
    return texts.join(QLatin1Char('\n'));
}

} // namespace

TEST_F(MainWindowTest, SignInAskAnswerWithERPLinkAndRating)
{
    TfrmKovamind &w = Window();
    // The header's thinking panel has its animation.
    EXPECT_NE(Find<TImageListPlayer>("ilpThinking"), nullptr);
    // Signed out: the enable page, chat panels disabled, no assistant named in the header.
    EXPECT_EQ(w.ActivePageIndex(), 0);
    EXPECT_FALSE(w.MessageInput()->isEnabled());
    EXPECT_EQ(w.TalkNameLabel()->text(), QString());

    SignInAsDemo(w);
    // Moving through the list with the keyboard changes the header and the page as a click does.
    ASSERT_GE(w.AssistantList()->count(), 2);
    w.AssistantList()->setCurrentRow(0);
    QTest::keyClick(w.AssistantList(), Qt::Key_Down);
    QListWidgetItem *second = w.AssistantList()->item(1);
    EXPECT_EQ(w.AssistantList()->currentItem(), second);
    EXPECT_EQ(w.TalkNameLabel()->text(), second->text());
    EXPECT_EQ(w.ActivePageIndex(), second->data(RoleTag).toInt());

    QListWidgetItem *summary = ItemNamed(w.AssistantList(), QStringLiteral("文件總結助手"));
    ASSERT_NE(summary, nullptr);
    w.SelectAssistant(summary);
    w.AssistantList()->setCurrentItem(summary);
    const int page = summary->data(RoleTag).toInt();
    EXPECT_EQ(w.ActivePageIndex(), page);

    // With the enable page in front, the question still goes to the selected assistant's page,
    // which comes to the front.
    Find<QPushButton>("sfbOpenAuth")->click();
    EXPECT_EQ(w.ActivePageIndex(), 0);

    const QString question = QStringLiteral("採購單金額超過五十萬元要由誰簽核？");
    w.MessageInput()->setPlainText(question);
    QTest::keyClick(w.MessageInput(), Qt::Key_Return);
    EXPECT_TRUE(w.MessageInput()->toPlainText().isEmpty());
    // The question's bubble, then the answer's.
    QTRY_VERIFY_WITH_TIMEOUT(LastBubble(w, page) && LastBubble(w, page)->FMessageItem->Sender_UserId == 1,
                             kWait);
    TFrameTalkMsgContent *answer = LastBubble(w, page);
    const QString text = BubbleText(answer);
    EXPECT_TRUE(text.contains(QStringLiteral("總經理"))) << text.toStdString();
    EXPECT_TRUE(answer->FMessageItem->Content.contains(QStringLiteral("五十萬元")));

    // The ERP link of the seeded attachment: user DS may read it. The rights check released the
    // ERP component again.
    TContentLabel *erpLink = nullptr;
    for (TContentLabel *label : answer->findChildren<TContentLabel *>())
        if (label->TagString.startsWith(QStringLiteral("ERP-->DOC000005-->")))
            erpLink = label;
    ASSERT_NE(erpLink, nullptr) << text.toStdString()
                                << " sources: " << answer->FMessageItem->Content.toStdString()
                                << " installed: " << ProcessValues().ERPInstalled;
    EXPECT_EQ(ERPLauncherHolder().component, nullptr);

    // A click opens the attachment's ERP program with the options (bytes 0 and 255, an empty
    // value) and mode 1; the component is released after the call.
    QTest::mouseClick(erpLink, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!ExecWorkRows().empty(), kWait);
    const std::vector<kovamind::ojson> rows = ExecWorkRows();
    ASSERT_EQ(rows.size(), 1u);
    const kovamind::ojson &opened = rows.back();
    EXPECT_EQ(opened["UserID"], "DS");
    EXPECT_EQ(opened["CompanyID"], "KOVA01");
    EXPECT_EQ(opened["Options"], "byte:0|byte:255|empty");
    EXPECT_EQ(opened["Mode"], "1");
    EXPECT_EQ(ERPLauncherHolder().component, nullptr);

    // Recorded, then rated.
    QTRY_COMPARE_WITH_TIMEOUT(Column(QStringLiteral("SELECT Question FROM pf_conversations")).value(0),
                              question, kWait);
    auto *like = answer->findChild<QPushButton *>(QStringLiteral("Like"));
    ASSERT_NE(like, nullptr);
    like->click();
    // "1" for 有幫助, and the hint that it was received.
    QTRY_COMPARE_WITH_TIMEOUT(Column(QStringLiteral("SELECT Feedback FROM pf_conversations")).value(0),
                              QStringLiteral("1"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(HintText(), QStringLiteral("謝謝您的回饋"), kWait);

    // The product's rating call sends the e-mail the answer was recorded with (the button's
    // detail text), not the account the window holds now, and reads the server's reply. Web calls
    // run off the UI thread, so the test makes them from a thread of its own.
    auto shared = std::make_shared<TSharedValues>();
    TProcessValues now = ProcessValues();
    now.EMail = QStringLiteral("someone.else@kovamind.tw");
    shared->Refresh(now);
    const auto actions = RealBubbleActions(shared);
    const QString tag = Column(QStringLiteral("SELECT TimeTag FROM pf_conversations")).value(0);
    auto rate = [&](const QString &email, const QString &feedback, QString &message) {
        return std::async(std::launch::async,
                          [&] { return actions->UpdateConversation(email, tag, feedback, message); })
            .get();
    };
    QString message;
    EXPECT_TRUE(rate(QStringLiteral("demo@kovamind.tw"), QStringLiteral("0"), message));
    EXPECT_EQ(message, QStringLiteral("評價已更新"));
    EXPECT_EQ(Column(QStringLiteral("SELECT Feedback FROM pf_conversations")).value(0), QStringLiteral("0"));
    EXPECT_FALSE(rate(QStringLiteral("nobody@kovamind.tw"), QStringLiteral("1"), message));
    EXPECT_EQ(message, QStringLiteral("找不到這筆對話"));
    // Unreachable, it says so (the bubble's hint shows it).
    AbortHttpCalls();
    const bool sent = rate(QStringLiteral("demo@kovamind.tw"), QStringLiteral("1"), message);
    ResumeHttpCalls();
    EXPECT_FALSE(sent);
    EXPECT_EQ(message, QStringLiteral("無法與雲端服務連接"));
}

// Enabling again from the enable page while the services cannot be reached: the one hint names
// the failure and then why.
TEST_F(MainWindowTest, AFailedEnablingSaysWhy)
{
    TfrmKovamind &w = Window();
    SignInAsDemo(w);
    QTest::mouseClick(Find<QPushButton>("sfbOpenAuth"), Qt::LeftButton);
    ASSERT_EQ(w.ActivePageIndex(), 0);
    AbortHttpCalls();
    QTest::mouseClick(Find<QPushButton>("btnEnableService"), Qt::LeftButton);
    const QString reason = QStringLiteral("，請檢查網路是否通暢或是參考訊息(無法與雲端服務連接)");
    QTRY_COMPARE_WITH_TIMEOUT(HintText(),
                              QStringLiteral("服務啟用失敗\n取不到使用者資料") + reason +
                                  QStringLiteral("\n取不到知識助理資料") + reason +
                                  QStringLiteral("\n取不到技能庫資料") + reason,
                              kWait);
    ResumeHttpCalls();
    EXPECT_EQ(w.ActivePageIndex(), 0);
}

// A sign-in that cannot be kept (the settings file cannot be written, as in a folder the user
// may not write to) still enables the service; the hint that follows says both.
TEST_F(MainWindowTest, ASignInThatCannotBeKeptIsStillSaidAfterTheEnabling)
{
    TfrmKovamind &w = Window();
    const QString settings = folder_.path() + QStringLiteral("/Kovamind.ini");
    ASSERT_TRUE(QFile::remove(settings));
    ASSERT_TRUE(QDir().mkdir(settings)); // not writable as a file, even by an administrator
    SignInAsDemo(w);
    QTRY_COMPARE_WITH_TIMEOUT(HintText(), QStringLiteral("服務啟用完成\n無法寫入設定檔"), kWait);
}

TEST_F(MainWindowTest, SignedOutSendOpensThePromptAndAWrongPasswordLoops)
{
    TfrmKovamind &w = Window();
    w.MessageInput()->setEnabled(true);
    w.SendButton()->setEnabled(true);
    w.btnSendMsgClick();
    TFrameMessageBox *box = CurrentMessageBox();
    ASSERT_NE(box, nullptr);
    QTRY_VERIFY(box->IsOpen());
    EXPECT_EQ(box->lblCaption->text(), QStringLiteral("您好，請輸入Filora訂閱帳號做驗證"));
    EXPECT_EQ(box->edtInput2->echoMode(), QLineEdit::Password);

    box->edtInput1->setText(QStringLiteral("demo@kovamind.tw"));
    box->edtInput2->setText(QStringLiteral("wrong-password"));
    box->btnButton1->click();
    // The prompt comes back, prefilled with the e-mail, and the hint says why.
    QTRY_VERIFY_WITH_TIMEOUT(CurrentMessageBox() && CurrentMessageBox()->IsOpen(), kWait);
    EXPECT_EQ(CurrentMessageBox()->edtInput1->text(), QStringLiteral("demo@kovamind.tw"));
    EXPECT_TRUE(CurrentMessageBox()->edtInput2->text().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(HintText(), QStringLiteral("帳號或密碼錯誤\n帳號/密碼驗證失敗，請重新輸入"),
                              kWait);

    CurrentMessageBox()->edtInput2->setText(QStringLiteral("Demo1234"));
    CurrentMessageBox()->btnButton1->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.AssistantList()->count() > 0, kWait);
}

// A refused sign-in on the enable page: the one hint the user sees names the failure and the
// identity service's reason for it.
TEST_F(MainWindowTest, ARefusedSignInShowsTheServicesReasonWithTheFailure)
{
    const struct {
        const char *name;
        QString applicationIdentity; // empty: the one the sandbox wrote into the settings
        QString password;
        QString hint;
    } cases[] = {
        {"wrong password", QString(), QStringLiteral("wrong-password"),
         QStringLiteral("帳號或密碼錯誤\n帳號/密碼驗證失敗，請重新輸入")},
        {"application not known to the service", QStringLiteral("not-this-sites-application"),
         QStringLiteral("Demo1234"), QStringLiteral("應用程式驗證失敗\n帳號/密碼驗證失敗，請重新輸入")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.applicationIdentity.isEmpty())
            ProcessValues().IAMAuthApp = c.applicationIdentity;
        TfrmKovamind &w = Window();
        auto *subscribed = Find<QCheckBox>("ckFilora");
        QStyleOptionButton option;
        option.initFrom(subscribed);
        QTest::mouseClick(
            subscribed, Qt::LeftButton, {},
            subscribed->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, subscribed).center());
        ASSERT_TRUE(subscribed->isChecked());
        QTest::mouseClick(Find<QLineEdit>("edEMail"), Qt::LeftButton);
        QTest::keyClicks(Find<QLineEdit>("edEMail"), QStringLiteral("demo@kovamind.tw"));
        QTest::mouseClick(Find<QLineEdit>("edPassword"), Qt::LeftButton);
        QTest::keyClicks(Find<QLineEdit>("edPassword"), c.password);
        QTest::mouseClick(Find<QPushButton>("btnEnableService"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(HintText(), c.hint, kWait);
        EXPECT_EQ(w.ActivePageIndex(), 0);
        EXPECT_FALSE(w.MessageInput()->isEnabled());
    }
}

TEST_F(MainWindowTest, OnPremiseServiceErrorShowsTheStatus)
{
    sandbox::SetAnswerSkillFault(*box_.Context().store, QStringLiteral("erp-helper"), 500);
    TfrmKovamind &w = Window();
    Find<QCheckBox>("ckFilora")->setChecked(true);
    Find<QLineEdit>("edEMail")->setText(QStringLiteral("demo@kovamind.tw"));
    Find<QLineEdit>("edPassword")->setText(QStringLiteral("Demo1234"));
    Find<QPushButton>("btnEnableService")->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.MessageInput()->isEnabled(), kWait);
    QListWidgetItem *onPremise = nullptr;
    for (int i = 0; i < w.AssistantList()->count() && !onPremise; ++i)
        if (w.AssistantList()->item(i)->text() == QStringLiteral("ERP庫存助理"))
            onPremise = w.AssistantList()->item(i);
    ASSERT_NE(onPremise, nullptr);
    w.AssistantList()->setCurrentItem(onPremise);
    w.SelectAssistant(onPremise);
    const int page = onPremise->data(RoleTag).toInt();
    w.MessageInput()->setPlainText(QStringLiteral("庫存查詢"));
    w.btnSendMsgClick();
    QTRY_VERIFY_WITH_TIMEOUT(LastBubble(w, page) && LastBubble(w, page)->FMessageItem->Sender_UserId == 1,
                             kWait);
    const QString content = LastBubble(w, page)->FMessageItem->Content;
    EXPECT_TRUE(content.startsWith(QStringLiteral("目前無法做思考，請檢查是否可連線網際網路")))
        << content.toStdString();
    EXPECT_TRUE(content.endsWith(QStringLiteral("(500)"))) << content.toStdString();
}

namespace {

// Sign-in through the window as a person does it, the company directory with a sandbox slapd
// behind the directory front.
class DemoAccountTest : public MainWindowTest, public ::testing::WithParamInterface<sandbox::TDemoAccount> {
protected:
    static void SetUpTestSuite()
    {
        slapd_ = new testsupport::SlapdServer();
        frontPort_ = slapd_->StartFront();
    }
    static void TearDownTestSuite()
    {
        delete slapd_;
        slapd_ = nullptr;
    }
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(slapd_->Started()) << slapd_->Error().toStdString();
        ASSERT_GT(frontPort_, 0) << slapd_->Error().toStdString();
        // As scripts/run does: the sandbox writes the directory keys beside its own.
        box_.AddDirectoryDefaults(frontPort_, slapd_->BindTemplate());
        ASSERT_TRUE(box_.WriteClientFiles(folder_.path()));
        InitialiseSiteConfiguration();
        LoadStartValues({});
        ProcessValues().ERPUserID = QStringLiteral("DS");
        ProcessValues().CompanyID = QStringLiteral("KOVA01");
    }

    // Answers the next modal message dialog with OK and keeps its text.
    void CatchNextDialog()
    {
        dialogText_.clear();
        auto *timer = new QTimer(window_.get());
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer] {
            if (auto *dialog = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                dialogText_ = dialog->text();
                timer->stop();
                timer->deleteLater();
                dialog->accept();
            }
        });
        timer->start();
    }

    QStringList ListNames(TfrmKovamind &w)
    {
        QStringList names;
        for (int i = 0; i < w.AssistantList()->count(); ++i)
            names << w.AssistantList()->item(i)->text();
        return names;
    }

    static testsupport::SlapdServer *slapd_;
    static int frontPort_;
    QString dialogText_;
};
testsupport::SlapdServer *DemoAccountTest::slapd_ = nullptr;
int DemoAccountTest::frontPort_ = 0;

} // namespace

TEST_P(DemoAccountTest, SignsInThroughTheWindowAndGetsAFilledList)
{
    const sandbox::TDemoAccount &account = GetParam();
    TfrmKovamind &w = Window();
    ASSERT_EQ(w.ActivePageIndex(), 0);
    const bool directory = account.signIn == sandbox::TDemoSignIn::Directory;
    if (directory) {
        Find<QPushButton>("btnTavrelMember")->click();
        TFrameMessageBox *box = CurrentMessageBox();
        ASSERT_NE(box, nullptr);
        QTRY_VERIFY(box->IsOpen());
        // The prompt's first line is its caption: no empty title row above it.
        EXPECT_TRUE(box->pnlTop->isHidden());
        EXPECT_EQ(box->pnlContent->y(), 0);
        EXPECT_EQ(box->lblCaption->text(), QStringLiteral("您好，需要輸入您的TavrelMail帳號做驗證"));

        // A wrong password: the directory's refusal, the hint, and the prompt again.
        box->edtInput1->setText(account.email);
        box->edtInput2->setText(account.password + QStringLiteral("-wrong"));
        CatchNextDialog();
        box->btnButton1->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dialogText_.isEmpty(), kWait);
        EXPECT_EQ(
            dialogText_,
            QStringLiteral("【提醒】無法通過驗證[49]\r\n【訊息】無效的帳號或密碼，可能是帳號或密碼不對，"
                           "可檢查Caps Lock鍵是否亮燈或是密碼是否打錯(Code：52e)"));
        QTRY_COMPARE_WITH_TIMEOUT(HintText(), QStringLiteral("帳號/密碼驗證失敗，請重新輸入"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(CurrentMessageBox() && CurrentMessageBox()->IsOpen(), kWait);
        box = CurrentMessageBox();
        EXPECT_EQ(box->edtInput1->text(), account.email);
        // The account comes back selected, so that typing replaces it and Enter keeps it.
        EXPECT_EQ(box->edtInput1->selectedText(), account.email);
        box->edtInput2->setText(account.password);
        box->btnButton1->click();
    } else {
        Find<QCheckBox>("ckFilora")->setChecked(true);
        Find<QLineEdit>("edEMail")->setText(account.email);
        Find<QLineEdit>("edPassword")->setText(account.password);
        Find<QPushButton>("btnEnableService")->click();
    }

    // One go from sign-in to the list: the enabling task succeeds, no restart.
    QTRY_COMPARE_WITH_TIMEOUT(HintText(), QStringLiteral("服務啟用完成"), kWait);
    EXPECT_TRUE(w.MessageInput()->isEnabled());
    EXPECT_EQ(w.ActivePageIndex(), 1);
    const QStringList names = ListNames(w);
    const QStringList catalogue = {QStringLiteral("合約摘要助手"),   QStringLiteral("智慧生單助理"),
                                   QStringLiteral("報表分析師"),     QStringLiteral("ERP流程助手"),
                                   QStringLiteral("差旅報銷小幫手"), QStringLiteral("ZUVad"),
                                   QStringLiteral("ERP庫存助理")};
    for (const QString &skill : catalogue)
        EXPECT_EQ(names.contains(skill), directory || skill != QStringLiteral("ZUVad"))
            << skill.toStdString() << " in " << names.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(Column(QStringLiteral("SELECT COUNT(*) FROM pf_users WHERE EMail = '") + account.email +
                     QStringLiteral("'")),
              QStringList{QStringLiteral("1")});
}

INSTANTIATE_TEST_SUITE_P(Sandbox, DemoAccountTest, ::testing::ValuesIn(sandbox::DemoAccounts()),
                         [](const ::testing::TestParamInfo<sandbox::TDemoAccount> &info) {
                             std::string name;
                             for (const QChar c : info.param.email.section(QLatin1Char('@'), 0, 0))
                                 name += c.isLetterOrNumber() ? char(c.toLatin1()) : '_';
                             return name;
                         });

// The "訂" button opens the skill market in the desktop's browser. A desktop without one says so and
// shows the address, as plain text the user can select and copy, instead of doing nothing.
TEST_F(MainWindowTest, TheMarketButtonOpensTheBrowserOrSaysThereIsNone)
{
    TfrmKovamind &w = Window();
    SignInAsDemo(w);
    auto *market = Find<QPushButton>("sfbSubcription");
    ASSERT_NE(market, nullptr);
    ASSERT_TRUE(market->isVisible());
    const QString address =
        DefaultSetting(QStringLiteral("MarketplaceURL"), QStringLiteral("https://market.kovamind.example")) +
        QStringLiteral("/search/good?type=app");
    QStringList opened;
    bool browser = true;
    SetDesktopOpener([&](const QUrl &url) {
        opened << url.toString();
        return browser;
    });
    const struct TRestore {
        ~TRestore() { SetDesktopOpener({}); }
    } restore;

    QTest::mouseClick(market, Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{address});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    browser = false;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    bool selectable = false;
    QTimer::singleShot(0, &w, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        text = box->text();
        format = box->textFormat();
        selectable = box->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
        box->accept();
    });
    QTest::mouseClick(market, Qt::LeftButton);
    EXPECT_EQ(opened, (QStringList{address, address}));
    EXPECT_EQ(text,
              QStringLiteral("這部電腦沒有設定開啟網頁的瀏覽器，請將網址複製到瀏覽器開啟：\n") + address);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(selectable);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainWindowTest, TheDesignerButtonOpensTheDesignerModally)
{
    TfrmKovamind &w = Window();
    QString title;
    QSize size;
    bool initialised = false;
    QTimer::singleShot(0, &w, [&] {
        auto *form = qobject_cast<TfrmOCRSetting *>(QApplication::activeModalWidget());
        if (!form)
            return;
        title = form->windowTitle();
        size = form->size();
        initialised =
            form->btnBillDesigner->isChecked() && form->pcPrompt->currentWidget() == form->tsPromptLock;
        form->reject();
    });
    w.imgDesignerClick();
    EXPECT_EQ(title, QStringLiteral("設計器"));
    EXPECT_EQ(size, QSize(761, 600));
    EXPECT_TRUE(initialised);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The bill picture shows for a bill-creating assistant only; a click on it opens the choice of
// document files, and cancelling that opens no bill window.
TEST_F(MainWindowTest, TheBillButtonOfABillAssistantAsksForDocuments)
{
    TfrmKovamind &w = Window();
    SignInAsDemo(w);
    auto *bill = Find<QToolButton>("imgBillCreate");
    ASSERT_NE(bill, nullptr);
    QListWidgetItem *summary = ItemNamed(w.AssistantList(), QStringLiteral("文件總結助手"));
    QListWidgetItem *billing = ItemNamed(w.AssistantList(), QStringLiteral("智慧生單助理"));
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(billing, nullptr);
    QListWidget *list = w.AssistantList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(summary).center());
    EXPECT_FALSE(bill->isVisible());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(billing).center());
    ASSERT_EQ(w.TalkNameLabel()->text(), QStringLiteral("智慧生單助理"));
    ASSERT_TRUE(bill->isVisible());

    QString dialogTitle;
    QTimer::singleShot(0, &w, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialogTitle = dialog->windowTitle();
        dialog->reject();
    });
    QTest::mouseClick(bill, Qt::LeftButton);
    EXPECT_EQ(dialogTitle, QStringLiteral("請先選擇來源檔案")) << "no file dialog was the modal window";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A question sent with the mouse or with the keyboard leaves the cursor in the message input for
// the next one; the send button takes the focus from the Tab key only, and shows it.
TEST_F(MainWindowTest, AfterSendingTheCursorIsBackInTheInputAndTheSendButtonShowsTheKeyboardFocus)
{
    TfrmKovamind &w = Window();
    SignInAsDemo(w);
    w.activateWindow();
    QListWidget *list = w.AssistantList();
    QListWidgetItem *summary = ItemNamed(list, QStringLiteral("文件總結助手"));
    ASSERT_NE(summary, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(summary).center());
    const int page = w.ActivePageIndex();
    QPlainTextEdit *input = w.MessageInput();
    auto *send = Find<QPushButton>("btnSendMsg");
    auto questions = [&] {
        int n = 0;
        for (int i = 0; i < w.FrameCount(page); ++i)
            if (auto *bubble = qobject_cast<TFrameTalkMsgContent *>(w.Frame(page, i)))
                n += bubble->FMessageItem->Sender_UserId == 0;
        return n;
    };

    // With the mouse: the click sends, and the input keeps the cursor.
    QTest::mouseClick(input->viewport(), Qt::LeftButton);
    QTest::keyClicks(input, QStringLiteral("Who signs orders over 500000?"));
    QTest::mouseClick(send, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(questions(), 1, kWait);
    EXPECT_TRUE(input->toPlainText().isEmpty());
    EXPECT_TRUE(input->hasFocus());
    EXPECT_FALSE(send->hasFocus());

    // With the keyboard: Tab to the button, which then looks otherwise, and Space sends.
    QTest::keyClicks(input, QStringLiteral("And under 50000?"));
    const QImage unfocused = send->grab().toImage();
    QTest::keyClick(input, Qt::Key_Tab);
    ASSERT_TRUE(send->hasFocus());
    EXPECT_NE(send->grab().toImage(), unfocused) << "the focus does not show on the send button";
    EXPECT_EQ(send->size(), unfocused.size() / unfocused.devicePixelRatio());
    QTest::keyClick(send, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(questions(), 2, kWait);
    EXPECT_TRUE(input->hasFocus());
}

// The enable page by keyboard alone: Enter in the e-mail field goes on to the password, Enter in
// the password signs in.
TEST_F(MainWindowTest, TheEnablePageSignsInWithTheKeyboard)
{
    TfrmKovamind &w = Window();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto *subscribed = Find<QCheckBox>("ckFilora");
    QTest::mouseClick(subscribed, Qt::LeftButton, {}, QPoint(8, subscribed->height() / 2)); // its box
    auto *email = Find<QLineEdit>("edEMail");
    auto *password = Find<QLineEdit>("edPassword");
    ASSERT_TRUE(email->isEnabled());
    QTest::mouseClick(email, Qt::LeftButton);
    QTest::keyClicks(email, QStringLiteral("demo@kovamind.tw"));
    QTest::keyClick(email, Qt::Key_Return);
    ASSERT_TRUE(password->hasFocus());
    QTest::keyClicks(password, QStringLiteral("Demo1234"));
    QTest::keyClick(password, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(Find<QCheckBox>("ckFilora")->text().endsWith(QStringLiteral(" <已驗證>")),
                             kWait);
    QTRY_VERIFY_WITH_TIMEOUT(w.AssistantList()->count() > 0, kWait);
    // Signed in: the cursor waits in the message input.
    QTRY_VERIFY_WITH_TIMEOUT(w.MessageInput()->hasFocus(), kWait);
}
