// The main path against the sandbox: sign in on the enable page, the enabling task fills the
// assistant list, a knowledge assistant answers from a seeded document with an ERP link, and the
// rating reaches the platform server. Set KOVAMIND_SCREENSHOT_DIR to keep a picture of the window.
#include "app/StartValues.h"
#include "conversation/AssistantListView.h"
#include "conversation/BubbleActionsWiring.h"
#include "conversation/ImageListPlayer.h"
#include "conversation/KovamindCF.h"
#include "conversation/SkinControls.h"
#include "conversation/TalkMsgContentFrame.h"
#include "core/Defaults.h"
#include "core/ProcessValues.h"
#include "sandbox/AnswerSkills.h"
#include "sandbox/Sandbox.h"
#include "services/ERPAccess.h"
#include "services/HttpClient.h"
#include "services/JsonText.h"
#include "tests/common/Slapd.h"
#include "tests/common/TestSupport.h"
#include "ui/HintFrame.h"
#include "ui/MessageBoxFrame.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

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
            const QString name = QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name());
            window_->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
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

    template <typename T>
    T *Find(const char *name)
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
        kovamind::THttpRequest r;
        r.url = box_.Context().HttpUrl(QStringLiteral("/sandbox/erp/execwork"));
        const auto rows = kovamind::ParseJson(kovamind::PerformHttp(r).body);
        std::vector<kovamind::ojson> out;
        if (rows && rows->is_array())
            for (const auto &row : *rows)
                out.push_back(row);
        return out;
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

}  // namespace

TEST_F(MainWindowTest, SignInAskAnswerWithERPLinkAndRating)
{
    TfrmKovamind &w = Window();
    // The header's thinking panel has its animation.
    EXPECT_NE(Find<TImageListPlayer>("ilpThinking"), nullptr);
    // Signed out: the enable page, chat panels disabled.
    EXPECT_EQ(w.ActivePageIndex(), 0);
    EXPECT_FALSE(w.MessageInput()->isEnabled());

    Find<QCheckBox>("ckFilora")->setChecked(true);
    Find<QLineEdit>("edEMail")->setText(QStringLiteral("demo@kovamind.tw"));
    Find<QLineEdit>("edPassword")->setText(QStringLiteral("Demo1234"));
    Find<QPushButton>("btnEnableService")->click();
    EXPECT_TRUE(Find<QCheckBox>("ckFilora")->text().endsWith(QStringLiteral(" <已驗證>")));

    // The enabling task fills the list; the first run subscribes the standard knowledge assistants.
    QTRY_VERIFY_WITH_TIMEOUT(w.AssistantList()->count() > 0, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(w.MessageInput()->isEnabled(), kWait);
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
    QTRY_VERIFY_WITH_TIMEOUT(LastBubble(w, page) && LastBubble(w, page)->FMessageItem->Sender_UserId == 1, kWait);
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
    const kovamind::ojson opened = ExecWorkRows().back();
    EXPECT_EQ(opened["UserID"], "DS");
    EXPECT_EQ(opened["Options"], "byte:0|byte:255|empty");
    EXPECT_EQ(opened["Mode"], "1");
    EXPECT_EQ(ERPLauncherHolder().component, nullptr);

    // Recorded, then rated.
    QTRY_COMPARE_WITH_TIMEOUT(Column(QStringLiteral("SELECT Question FROM pf_conversations")).value(0), question, kWait);
    auto *like = answer->findChild<QPushButton *>(QStringLiteral("Like"));
    ASSERT_NE(like, nullptr);
    like->click();
    QTRY_VERIFY_WITH_TIMEOUT(!Column(QStringLiteral("SELECT Feedback FROM pf_conversations")).value(0).isEmpty(), kWait);

    // The product's rating call sends the e-mail the answer was recorded with (the button's
    // detail text), not the account the window holds now, and reads the server's reply.
    auto shared = std::make_shared<TSharedValues>();
    TProcessValues now = ProcessValues();
    now.EMail = QStringLiteral("someone.else@kovamind.tw");
    shared->Refresh(now);
    const auto actions = RealBubbleActions(shared);
    const QString tag = Column(QStringLiteral("SELECT TimeTag FROM pf_conversations")).value(0);
    QString message;
    EXPECT_TRUE(
        actions->UpdateConversation(QStringLiteral("demo@kovamind.tw"), tag, QStringLiteral("0"), message));
    EXPECT_EQ(message, QStringLiteral("評價已更新"));
    EXPECT_EQ(Column(QStringLiteral("SELECT Feedback FROM pf_conversations")).value(0), QStringLiteral("0"));
    EXPECT_FALSE(
        actions->UpdateConversation(QStringLiteral("nobody@kovamind.tw"), tag, QStringLiteral("1"), message));
    EXPECT_EQ(message, QStringLiteral("找不到這筆對話"));
    QTRY_COMPARE_WITH_TIMEOUT(HintText().isEmpty(), false, kWait);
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
    QTRY_COMPARE_WITH_TIMEOUT(HintText(), QStringLiteral("帳號/密碼驗證失敗，請重新輸入"), kWait);

    CurrentMessageBox()->edtInput2->setText(QStringLiteral("Demo1234"));
    CurrentMessageBox()->btnButton1->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.AssistantList()->count() > 0, kWait);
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
    QTRY_VERIFY_WITH_TIMEOUT(LastBubble(w, page) && LastBubble(w, page)->FMessageItem->Sender_UserId == 1, kWait);
    const QString content = LastBubble(w, page)->FMessageItem->Content;
    EXPECT_TRUE(content.startsWith(QStringLiteral("目前無法做思考，請檢查是否可連線網際網路"))) << content.toStdString();
    EXPECT_TRUE(content.endsWith(QStringLiteral("(500)"))) << content.toStdString();
}
