// The skill library, a skill's details and the profile as a user drives them, against the
// sandbox's platform server. Set KOVAMIND_SCREENSHOT_DIR to keep pictures of the windows.
#include "platform/MachineValues.h"
#include "skills/KovamindAppStoreCF.h"
#include "skills/KovamindOneAppInfoCF.h"
#include "skills/KovamindUserInfoCF.h"
#include "skills/PictureFile.h"
#include "tests/services/ServiceSandbox.h"
#include "tests/skills/gui/SkillWindowsFixture.h"
#include "ui/HintFrame.h"
#include "ui/KMCommonSkinMaterialDataModule.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <tuple>
#include <utility>

using namespace kovamind;
using servicetest::U;
using skillstest::kWait;
using skillstest::SkillWindowsTest;

TEST_F(SkillWindowsTest, LibraryShowsBasesThenCloudAssistantsAndOpensDetailsWithTheUploadFields)
{
    TfrmAppStore library(data);
    library.resize(640, 560);
    library.show();
    library.Init();
    Shot(library, "library");
    QListWidget *list = library.lvAppStore;
    // header, 2 classifications, footer, header, 7 assistants, footer
    ASSERT_EQ(list->count(), 13);
    // The expected width is measured from the list's viewport after show, resize and Init, less
    // one pixel: full-width rows take all of it and cards a quarter, so a 600-pixel viewport gives
    // 599 and 149 by integer division.
    const int width = list->viewport()->width() - 1;
    // Each entry pairs a list index with the caption, height and width kind its item must report;
    // index 2 and the assistants after index 5 are left to the icon and layout checks.
    struct Row {
        int index;
        const char *caption;
        int height;
        bool fullWidth;
    } rows[] = {
        {0, "企業內部：總公司知識庫", 36, true},   {1, "文件總結助手", 80, false}, {3, "", 16, true},
        {4, "企業外部：共通知識體驗版", 36, true}, {5, "合約摘要助手", 80, false}, {12, "", 16, true}};
    for (const Row &r : rows) {
        QListWidgetItem *item = list->item(r.index);
        EXPECT_EQ(item->text(), U(r.caption)) << r.index;
        EXPECT_EQ(item->sizeHint().height(), r.height) << r.index;
        EXPECT_EQ(item->sizeHint().width(), r.fullWidth ? width : width / 4) << r.index;
    }
    // A classification without a picture of its own shows the skin's fifth list icon; comparing
    // cache keys checks that it is the same icon, not merely one that looks alike.
    EXPECT_EQ(list->item(1)->icon().cacheKey(),
              KMCommonSkinMaterialDataModule().imgKovamindIconList.Icon(4).cacheKey());
    // The catalogue's own picture replaces the default once it is decoded off the UI thread.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The check polls until item 5's icon stops being that default, since the decoded
            // catalogue picture arrives later than Init returns.
            return list->item(5)->icon().cacheKey() !=
                   KMCommonSkinMaterialDataModule().imgKovamindIconList.Icon(4).cacheKey();
        },
        kWait));
    // Four assistants share a row; the fifth starts the next one.
    EXPECT_EQ(list->visualItemRect(list->item(5)).top(), list->visualItemRect(list->item(8)).top());
    // Items 5 to 8 make the first assistant row, so item 9, the fifth assistant, must start lower.
    EXPECT_GT(list->visualItemRect(list->item(9)).top(), list->visualItemRect(list->item(8)).top());

    QStringList opened;
    // Each opened details window is recorded as its id, store type, app id, base, classification
    // number and name, key and subscribe caption, joined by "|".
    library.OnDetailsOpened = [&](TfrmOneAppInfo &details) {
        opened << details.AppID() + U("|") + details.AppStoreType() + U("|") + details.FOneAPPAppID + U("|") +
                      details.FOneAPPBaseNo + U("|") + details.FOneAPPClassificationNo + U("|") +
                      details.FOneAPPClassificationName + U("|") + details.FOneAPPTavKaiApiKey + U("|") +
                      details.btnSubscribe->text();
        // The reject is queued on a zero timer so it runs inside the details window's own loop and
        // lets the click that opened it return.
        QTimer::singleShot(0, &details, [&details] { details.reject(); });
    };
    library.lvAppStoreClickItem(list->item(0)); // a header opens nothing
    library.lvAppStoreClickItem(list->item(1));
    library.lvAppStoreClickItem(list->item(5));
    // The classification comes through with store type 0, its own base, classification and key and
    // an unsubscribe caption; the cloud assistant comes through with type 1, an empty key and a
    // subscribe caption.
    EXPECT_EQ(opened, QStringList({U("C1|0|APP-9|KB01|DOC01|文件總結助手|key-C1|取消訂閱"),
                                   U("KM-APP-0001|1|VXQ|BRERP|BRERP001|附件智能+||訂閱")}));
}

// The library under the keyboard: the arrow keys move over the skills only (headings and
// separators are passed over), the current card is outlined once the keyboard moves it (not while
// the mouse is used), and Enter opens the current skill's details.
TEST_F(SkillWindowsTest, TheKeyboardMovesThroughTheLibraryAndEnterOpensASkill)
{
    TfrmAppStore library(data);
    library.resize(640, 560);
    library.show();
    library.Init();
    // Key clicks reach the list only when the window is active and the list holds focus, hence
    // both checks before any key is sent.
    library.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&library));
    QListWidget *list = library.lvAppStore;
    ASSERT_EQ(QApplication::focusWidget(), list);
    QStringList opened;
    library.OnDetailsOpened = [&](TfrmOneAppInfo &details) {
        opened << details.FOneAPPClassificationName + details.FOneAPPAppID;
        QTimer::singleShot(0, &details, [&details] { details.reject(); });
    };
    const QColor outline(1, 153, 255);
    // The colour of a card's left edge, half-way down, as the list draws it.
    auto edge = [list](int row) {
        // The rectangle is pulled in by 4 and 3 pixels so the sample falls on the card's own drawn
        // edge at half its height, not on the gap between cards.
        const QRect card = list->visualItemRect(list->item(row)).adjusted(4, 3, -4, -3);
        return list->viewport()->grab().toImage().pixelColor(card.left(), card.center().y());
    };
    // Before any key has moved the current row, no card carries the outline.
    EXPECT_NE(edge(1), outline);

    QStringList visited;
    // Traced from row 1: Right gives 2, Right skips footer 3 and heading 4 to give 5, Right gives
    // 6, Down keeps the column and gives 10, Up returns to 6 and Left to 5.
    for (Qt::Key key :
         {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Up, Qt::Key_Left}) {
        QTest::keyClick(list, key);
        visited << QString::number(list->currentRow());
    }
    // 1 and 2 in the first base's row, 5 to 8 and 9 to 11 in the cloud assistants' rows.
    EXPECT_EQ(visited.join(U(",")), U("2,5,6,10,6,5"));
    // Only the current card, row 5, is outlined, and row 6, which the keys had visited, is not.
    EXPECT_EQ(edge(5), outline);
    EXPECT_NE(edge(6), outline);
    // Return on row 5 opens the cloud assistant whose classification name and app id the first
    // test saw for that row.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(opened, QStringList{U("附件智能+VXQ")});

    // A heading takes no click and opens nothing; the mouse in use, the outline goes.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(4)).center());
    EXPECT_EQ(opened.size(), 1);
    EXPECT_NE(edge(5), outline);
}

TEST_F(SkillWindowsTest, DetailsShowTheSkillAndTheSwitchOnlyForAdministratorsOfCloudAssistants)
{
    // Cloud assistants (type "1") show the view switch only to a super user; classifications (type
    // "0") show the upload picture and never the switch.
    struct Case {
        int superUser;
        const char *id;
        const char *type;
        bool viewSwitch;
        bool upload;
    } cases[] = {{1, "KM-APP-0002", "1", true, false},
                 {0, "KM-APP-0002", "1", false, false},
                 {1, "C2", "0", false, true}};
    for (const Case &c : cases) {
        user.SuperUser = c.superUser;
        TfrmOneAppInfo details(data);
        details.show();
        details.Init(U(c.id), U(c.type), U("0"));
        EXPECT_EQ(details.sfpViewChange->isVisible(), c.viewSwitch) << c.id << c.superUser;
        EXPECT_EQ(details.imgFileUpload->isVisible(), c.upload) << c.id << c.superUser;
        // Whatever the case, the window opens on its description page with the info button
        // checked.
        EXPECT_EQ(details.pcAppInfo->currentWidget(), details.tsDescription);
        EXPECT_TRUE(details.btnInfo->isChecked());
    }

    // RootDirectory 4 must show as the second entry's text below, and an AppType the combo does
    // not know falls back to index 0.
    apps[1].RootDirectory = 4;
    apps[1].AppType = U("x");
    TfrmOneAppInfo details(data);
    details.show();
    details.Init(U("KM-APP-0002"), U("1"), U("1"));
    Shot(details, "details-description");
    EXPECT_EQ(details.sflAppName->text(), U("智慧生單助理"));
    // Plain text format keeps a name from being read as rich text markup.
    EXPECT_EQ(details.sflAppName->textFormat(), Qt::PlainText);
    EXPECT_EQ(details.cbRootDirectory->currentText(), U("2.個人區"));
    EXPECT_EQ(details.cbAppType->currentIndex(), 0);
    // The version and update-time labels put their caption and value on two lines joined by
    // "\r\n".
    EXPECT_EQ(details.sflVersion->text(), U("版本\r\n1.0.2"));
    EXPECT_EQ(details.sffiAppIcon->toolTip(), U("KM-APP-0002"));
    EXPECT_EQ(details.btnSubscribe->text(), U("取消訂閱"));
    EXPECT_EQ(details.edToken->toolTip(), U("sandbox-qa-token"));

    // The classification window is never shown, which Init does not need in order to fill its
    // fields.
    TfrmOneAppInfo classification(data);
    classification.Init(U("C2"), U("0"), U("0"));
    EXPECT_EQ(classification.sflAppName->text(), U("流程助手"));
    EXPECT_EQ(classification.sflAppShorDescription->text(), U("FLOW01"));
    // For a classification the address field holds the upload address from the machine values.
    EXPECT_EQ(classification.edAppURL->text(), values.FiloraKMOFileUpload);
    EXPECT_EQ(classification.sflLastUpdateTime->text(), U("更新時間\r\n未知"));
    EXPECT_EQ(classification.btnSubscribe->text(), U("訂閱"));

    TfrmOneAppInfo unknown(data);
    // An id found nowhere leaves the placeholder name in place.
    unknown.Init(U("NOPE"), U("1"), U("0"));
    EXPECT_EQ(unknown.sflAppName->text(), U("技能名稱"));
}

TEST_F(SkillWindowsTest, SubscribeUnsubscribeSubscribeFollowsTheSettingAndTheFlag)
{
    // The setting lists ids, each followed by "$$"; "KM-APP-00011" starts with "KM-APP-0001", so
    // the trace checks that whole entries are matched: subscribing appends the id, unsubscribing
    // removes just that entry and leaves the longer one.
    values.AppStoreSubcribed = U("KM-APP-00011$$");
    TfrmOneAppInfo details(data);
    details.Init(U("KM-APP-0001"), U("1"), U("0"));
    const char *expected[] = {"KM-APP-00011$$KM-APP-0001$$", "KM-APP-00011$$", "KM-APP-00011$$KM-APP-0001$$"};
    const char *captions[] = {"取消訂閱", "訂閱", "取消訂閱"};
    for (int i = 0; i < 3; ++i) {
        details.btnSubscribe->click();
        EXPECT_EQ(values.AppStoreSubcribed, U(expected[i]));
        EXPECT_EQ(SettingsValue(U("AppStoreSubcribed")), U(expected[i]));
        EXPECT_EQ(details.btnSubscribe->text(), U(captions[i]));
        // The record's flag goes 1, 0, 1 in step with the setting and the button caption.
        EXPECT_EQ(apps[0].Subcribed, i == 1 ? 0 : 1);
    }
    EXPECT_TRUE(data.AssistantListChanged);
}

TEST_F(SkillWindowsTest, TheWheelNeverChangesAComboBox)
{
    TfrmOneAppInfo details(data);
    details.show();
    details.Init(U("KM-APP-0001"), U("1"), U("0"));
    details.btnManager->click();
    ASSERT_EQ(details.pcAppInfo->currentWidget(), details.tsManager);
    for (QComboBox *combo :
         {details.cbAppType, details.cbApiType, details.cbRootDirectory, details.cbEnterprise}) {
        const int before = combo->currentIndex();
        combo->setFocus();
        // One notch down, -120 in eighths of a degree, sent straight to each focused combo box in
        // the manager page.
        QWheelEvent wheel(QPointF(5, 5), combo->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(combo, &wheel);
        EXPECT_EQ(combo->currentIndex(), before) << combo->objectName().toStdString();
    }
    // The wheel is handed on to the manager page, whose scroll bar must have moved off zero.
    EXPECT_GT(details.tsManager->verticalScrollBar()->value(), 0) << "the page scrolls instead";
}

TEST_F(SkillWindowsTest, SavingSendsTheEditsAndReportsTheOutcome)
{
    TfrmOneAppInfo details(data);
    // The fixture's hooks collect the outcome messages, opened links and hints that the checks
    // read.
    details.Hooks = hooks;
    details.show();
    details.Init(U("KM-APP-0003"), U("1"), U("0"));
    details.btnManager->click();
    details.edShortDescription->setText(U("每月報表重點"));
    // Index 3 of the root directory combo is stored as 5 on the server, as the read-back below
    // shows.
    details.cbRootDirectory->setCurrentIndex(3);
    details.cbEnterprise->setCurrentIndex(1);
    details.edEntryID->setText(U("KOVA01"));
    Shot(details, "details-manager");
    details.sfbSaveData->click();
    // Busy turns true as soon as the click returns, because the save runs off the UI thread.
    EXPECT_TRUE(details.Busy());
    // Closed while the save waits: the window stays for the answer and says so.
    details.close();
    EXPECT_TRUE(details.isVisible());
    EXPECT_EQ(HintText(), U("資料儲存中，請等雲端服務回覆後再關閉視窗"));
    (void)QTest::qWaitFor([&] { return outcomes.size() == 1; }, kWait);
    ASSERT_EQ(outcomes.size(), 1);
    // An outcome reads "title|detail"; a successful save leaves the detail empty.
    EXPECT_EQ(outcomes[0], U("資料已更新|"));
    EXPECT_EQ(details.sflAppShorDescription->text(), U("每月報表重點"));
    EXPECT_TRUE(details.sflLastUpdateTime->text().startsWith(U("更新時間\r\n")));

    // Reading the catalogue back off the UI thread shows what the server really stored.
    TAppStoreList served = NewAppStoreList();
    ASSERT_TRUE(skillstest::OffUIThread([&] { return GetAppStore(values, values.EMail, served); }).success);
    EXPECT_EQ(served[2].ShortDescription, U("每月報表重點"));
    EXPECT_EQ(served[2].RootDirectory, 5);
    EXPECT_EQ(served[2].Enterprise, 1);

    // A skill the server does not know: the failure is shown and the local change stays.
    apps[3].ID = U("KM-APP-LOCAL");
    TfrmOneAppInfo local(data);
    local.Hooks = hooks;
    local.show();
    local.Init(U("KM-APP-LOCAL"), U("1"), U("0"));
    local.btnManager->click();
    local.edShortDescription->setText(U("只在本機"));
    // Enter in a field of the management view saves, as the button does.
    QTest::keyClick(local.edShortDescription, Qt::Key_Return);
    (void)QTest::qWaitFor([&] { return outcomes.size() == 2; }, kWait);
    ASSERT_EQ(outcomes.size(), 2);
    // The failure keeps the local edit, says it was not stored in the cloud and appends the
    // server's own message.
    EXPECT_EQ(outcomes[1], U("資料更新失敗|本機的修改已保留，但尚未存到雲端。\n伺服器訊息：找不到這個技能"));
    EXPECT_EQ(apps[3].ShortDescription, U("只在本機"));
}

TEST_F(SkillWindowsTest, ThePictureChangesOnlyFromTheManagementViewAndIsKeptWhenRefused)
{
    TfrmOneAppInfo details(data);
    details.Hooks = hooks;
    details.show();
    details.Init(U("KM-APP-0004"), U("1"), U("0"));
    picked = PictureFile("icon.png", Qt::darkCyan);
    details.sffiAppIcon->click();
    // Outside the manager page the picture is not a button, and the picker is not asked at all.
    EXPECT_EQ(picks, 0) << "not while the description is shown";

    details.btnManager->click();
    // A text file with a picture's name is refused by its content, not by its extension.
    picked = TextFile("icon.png");
    details.sffiAppIcon->click();
    EXPECT_EQ(HintText(), U("所選的檔案不是可讀取的圖片"));
    // The refusal starts no upload and leaves the assistant list unflagged.
    EXPECT_FALSE(details.Busy());
    EXPECT_FALSE(data.AssistantListChanged);

    picked = PictureFile("icon.png", Qt::darkCyan);
    details.sffiAppIcon->click();
    // The record takes the MIME base64 form of the file's bytes before the server has answered.
    const QString sent = MimeBase64(FileBytes(picked));
    EXPECT_EQ(apps[3].Icon, sent);
    EXPECT_TRUE(data.AssistantListChanged) << "the assistant list shows the picture";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !details.Busy(); }, kWait));
    TAppStoreList served = NewAppStoreList();
    ASSERT_TRUE(skillstest::OffUIThread([&] { return GetAppStore(values, values.EMail, served); }).success);
    // The server keeps the same base64 text, which decodes back to the picked file's bytes.
    EXPECT_EQ(QByteArray::fromBase64(served[3].Icon.toLatin1()), FileBytes(picked));
    EXPECT_EQ(IconColour(details.sffiAppIcon), QColor(Qt::darkCyan));

    apps[4].ID = U("KM-APP-LOCAL2");
    TfrmOneAppInfo local(data);
    local.Hooks = hooks;
    local.show();
    local.Init(U("KM-APP-LOCAL2"), U("1"), U("0"));
    local.btnManager->click();
    // The picture picked last time is reused, but the renamed id is unknown to the server.
    local.sffiAppIcon->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !local.Busy(); }, kWait));
    // The hint reports a local change that the cloud did not accept, and the record keeps the new
    // picture.
    EXPECT_EQ(HintText(), U("圖片已在本機更換，但雲端未接受(找不到要更新的資料)"));
    EXPECT_EQ(apps[4].Icon, sent);
}

TEST_F(SkillWindowsTest, UploadHelpAndVersionLabel)
{
    TfrmOneAppInfo classification(data);
    classification.show();
    classification.Init(U("C1"), U("0"), U("1"));
    Shot(classification, "details-classification");
    // The upload picture opens the file picker for this classification, modally.
    QString pickerTitle;
    // The zero timer fires inside the picker's modal loop, reads its title and closes it so the
    // click can return.
    QTimer::singleShot(0, &classification, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            pickerTitle = modal->windowTitle();
            modal->close();
        }
    });
    classification.imgFileUpload->click();
    EXPECT_EQ(pickerTitle, U("選擇檔案上傳"));
    EXPECT_TRUE(classification.imgFileUpload->isEnabled());

    struct Case {
        const char *help;
        const char *opened;
        const char *hint;
    } cases[] = {
        {"https://help.kovamind.tw/skills/KM-APP-0001", "https://help.kovamind.tw/skills/KM-APP-0001", ""},
        {"file:///etc/passwd", "", "說明檔位置不是網頁位址，無法開啟"},
        {"", "", ""}};
    for (const Case &c : cases) {
        apps[0].HelpURL = U(c.help);
        urls.clear();
        // The hint frame outlives each window, so it is cleared so that one case's hint cannot
        // leak into the next.
        if (TFrameHint::Current())
            TFrameHint::Current()->lblHint->clear();
        TfrmOneAppInfo details(data);
        details.Hooks = hooks;
        details.show();
        details.Init(U("KM-APP-0001"), U("1"), U("0"));
        details.btnMoreDescription->click();
        EXPECT_EQ(urls.join(U(",")), U(c.opened)) << c.help;
        EXPECT_EQ(HintText(), U(c.hint)) << c.help;
    }

    values.ERPUserID = U("DS");
    TfrmOneAppInfo details(data);
    details.Init(U("KM-APP-0001"), U("1"), U("0"));
    // A double-click on the version label changes the ERP user only when a TestERPUserID default
    // exists: first nothing happens, then the user becomes 90001.
    QTest::mouseDClick(details.sflVersion, Qt::LeftButton);
    EXPECT_EQ(values.ERPUserID, U("DS")) << "no test account configured";
    SetDefaultsForTests({{U("TestERPUserID"), U("90001")}});
    QTest::mouseDClick(details.sflVersion, Qt::LeftButton);
    EXPECT_EQ(values.ERPUserID, U("90001"));
}

// When the start could not get the user's record, the profile says why and offers nothing to
// change: saving would send empty values for the account.
TEST_F(SkillWindowsTest, ProfileWithoutTheUsersRecordSaysWhyAndChangesNothing)
{
    // An empty record stands for a start that could not fetch the user.
    user = TUserInfo();
    values.MachineIdentity = U("MID-0042");
    TfrmUserInfo profile(data);
    profile.Hooks = hooks;
    profile.show();
    profile.Init();
    EXPECT_EQ(profile.sflEMail->text(), U("取不到使用者資料，請檢查網路是否通暢後重新啟動程式"));
    // Every edit, the save button and the picture are disabled, so nothing empty can be sent.
    for (QWidget *part : std::initializer_list<QWidget *>{profile.edName, profile.edPassword, profile.edPhone,
                                                          profile.sfbSaveData, profile.sffiSelfIcon})
        EXPECT_FALSE(part->isEnabled()) << part->objectName().toStdString();
    // The machine identity is shown even without a record.
    EXPECT_EQ(profile.lblMacAddress->toPlainText(), U("MID-0042"));
}

TEST_F(SkillWindowsTest, ProfileShowsTheRecordAndSavesWithTheDigestRule)
{
    // The record is fetched from the server first, as the start does, and its password is kept to
    // compare against.
    ASSERT_TRUE(
        skillstest::OffUIThread([&] { return GetUserInfo(values, U("demo@kovamind.tw"), user); }).success);
    const QString stored = user.Password;
    values.MachineIdentity = U("MID-0042");
    TfrmUserInfo profile(data);
    profile.Hooks = hooks;
    profile.show();
    profile.Init();
    Shot(profile, "profile");
    EXPECT_EQ(profile.sflEMail->text(), U("demo@kovamind.tw"));
    EXPECT_EQ(profile.edName->text(), U("林雅婷"));
    // The password field always starts empty and hidden, whatever is stored.
    EXPECT_TRUE(profile.edPassword->text().isEmpty());
    EXPECT_EQ(profile.edPassword->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(profile.sfcbSuperUser->isChecked());
    EXPECT_EQ(profile.lblMacAddress->toPlainText(), U("MID-0042"));
    EXPECT_EQ(profile.size(), QSize(300, 429));
    {
        // A whole machine identity, as the machine makes it (id "=" processor), shows in the
        // window, none of it cut off at the window's edge, and copies exactly as it is.
        values.MachineIdentity =
            MachineIdentityFrom(U("3D1219C7-C4C5-404A-AA1F-6D2A48ADFDA4"), U("1F8BFBFF000A0671"));
        TfrmUserInfo wide(data);
        wide.Hooks = hooks;
        wide.show();
        wide.Init();
        QPlainTextEdit *shown = wide.lblMacAddress;
        ASSERT_EQ(shown->toPlainText(), values.MachineIdentity);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&wide));
        EXPECT_LE(shown->geometry().right(), wide.width() - 1);
        // A plain text edit's document reports its height in lines, not in pixels.
        const QSizeF laid = shown->document()->size(); // in lines of the shown width
        const int lines = int(laid.height());
        EXPECT_GE(lines, 2) << "the identity is broken into lines";
        // All the wrapped lines must fit in the viewport, and the scroll bar maximum of 0 confirms
        // nothing is hidden.
        EXPECT_LE(lines * shown->fontMetrics().lineSpacing(), shown->viewport()->height())
            << "the identity is cut off";
        EXPECT_EQ(shown->verticalScrollBar()->maximum(), 0) << "nothing is hidden below";
        shown->setFocus();
        QTest::keyClick(shown, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(shown, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), values.MachineIdentity);
        // The short identity is restored so that the later checks on the first window stay as they
        // were.
        values.MachineIdentity = U("MID-0042");
    }
    // The super user box is for display only, and a click leaves it checked.
    QTest::mouseClick(profile.sfcbSuperUser, Qt::LeftButton);
    EXPECT_TRUE(profile.sfcbSuperUser->isChecked()) << "display only";
    profile.btnPasswordShow->click();
    EXPECT_EQ(profile.edPassword->echoMode(), QLineEdit::Normal);
    profile.btnPasswordShow->click();
    EXPECT_EQ(profile.edPassword->echoMode(), QLineEdit::Password);

    // Case one leaves the password empty, so the stored one stays; case two stores the given
    // digest; case three uses characters outside ASCII and is refused before sending.
    struct Case {
        const char *typed;
        const char *phone;
        const char *password; // what the server keeps afterwards; null: the stored one
        const char *outcome;  // null: refused before sending
    } cases[] = {
        {"", "02-1111-2222", nullptr, "資料已更新|"},
        {"Abc123!", "02-3333-4444", "b65bd772c3b0dfebf0a189efd420352d", "資料已更新|"},
        {"新密碼", "09-9999-9999", "b65bd772c3b0dfebf0a189efd420352d", nullptr},
    };
    for (const Case &c : cases) {
        // Outcomes are cleared for each case, so one entry means this case's answer.
        outcomes.clear();
        profile.edPassword->setText(U(c.typed));
        profile.edPhone->setText(U(c.phone));
        // Enter in the field saves, as the button does.
        QTest::keyClick(profile.edPhone, Qt::Key_Return);
        if (c.outcome) {
            (void)QTest::qWaitFor([&] { return outcomes.size() == 1; }, kWait);
            ASSERT_EQ(outcomes.size(), 1);
            EXPECT_EQ(outcomes[0], U(c.outcome)) << c.typed;
        } else {
            EXPECT_FALSE(profile.Busy());
            EXPECT_EQ(HintText(), U("密碼只能使用英文字母、數字與半形符號"));
        }
        TUserInfo served;
        ASSERT_TRUE(skillstest::OffUIThread([&] {
                        return GetUserInfo(values, U("demo@kovamind.tw"), served);
                    }).success);
        EXPECT_EQ(served.Password, c.password ? U(c.password) : stored) << c.typed;
        // A refused case changes nothing on the server, so the phone stays as the second case left
        // it.
        EXPECT_EQ(served.Phone, c.outcome ? U(c.phone) : U("02-3333-4444")) << c.typed;
    }

    picked = PictureFile("me.png", Qt::darkMagenta);
    profile.sffiSelfIcon->click();
    // The record takes the new picture at once; the server's copy is checked after Busy clears.
    EXPECT_EQ(user.Icon, MimeBase64(FileBytes(picked)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !profile.Busy(); }, kWait));
    TUserInfo served;
    ASSERT_TRUE(
        skillstest::OffUIThread([&] { return GetUserInfo(values, U("demo@kovamind.tw"), served); }).success);
    EXPECT_EQ(QByteArray::fromBase64(served.Icon.toLatin1()), FileBytes(picked));

    // Init may be called again on the same window, and it shows the new address unchanged,
    // underscore included.
    user.EMail = U("first_last@kovamind.tw");
    profile.Init();
    EXPECT_EQ(profile.sflEMail->text(), U("first_last@kovamind.tw"));
}

// The library's scroll bar shows where the list is: the handle, darker than its track, sits at the
// top while the list is at its top, and at the bottom once the wheel has scrolled to its end.
TEST_F(SkillWindowsTest, TheLibrarysScrollBarHandleShowsWhereTheListIs)
{
    TfrmAppStore library(data);
    // A 300-pixel height makes the list taller than its view, and the wait confirms the bar can
    // scroll.
    library.resize(640, 300);
    library.show();
    library.Init();
    QScrollBar *bar = library.lvAppStore->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, kWait)) << "the list must scroll";
    ASSERT_EQ(bar->value(), bar->minimum());
    const QColor handle(0xC9, 0xD0, 0xD8);
    // The bar's colour a few pixels from its top and from its bottom, drawn as it is shown.
    auto ends = [bar] {
        const QImage picture = bar->grab().toImage();
        const int x = picture.width() / 2;
        // Samples are taken at the bar's middle column, 4 pixels in from its top and from its
        // bottom.
        return std::make_pair(picture.pixelColor(x, 4), picture.pixelColor(x, picture.height() - 5));
    };
    auto [top, bottom] = ends();
    EXPECT_EQ(top, handle);
    EXPECT_NE(bottom, handle);

    QWidget *viewport = library.lvAppStore->viewport();
    // Up to 20 wheel notches are sent, stopping as soon as the bar reaches its maximum.
    for (int i = 0; i < 20 && bar->value() < bar->maximum(); ++i) {
        QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    ASSERT_EQ(bar->value(), bar->maximum());
    // After scrolling to the end, the handle colour must have moved from the top sample to the
    // bottom one.
    std::tie(top, bottom) = ends();
    EXPECT_NE(top, handle);
    EXPECT_EQ(bottom, handle);
}
