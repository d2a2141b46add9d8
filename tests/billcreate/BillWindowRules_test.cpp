// The bill window's decisions: statuses, captions, settings, the picture to show and its scale,
// new entries, and the selected bill type record.
#include "billcreate/BillCreateInfo.h"
#include "billcreate/BillTypeTemplates.h"
#include "billcreate/BillWindowRules.h"
#include "billcreate/FileEntry.h"
#include "core/Crypto.h"
#include "core/LocalStatements.h"
#include "tests/billcreate/BillCreateDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

// Turns a UTF-8 literal into a QString, so the expected captions compare equal to the returned
// ones.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(BillWindowRules, BillCreateTypeFallsBackToTheFirstType)
{
    struct Case {
        const char *setting;
        int count;
        int index;
    };
    // A setting is used only if it parses to n with 0 <= n < count. For example, "2" of 3 gives 2.
    // "3" of 3, "-1", "abc" and "" all fall back to 0, and so does "1" when there is only one
    // type.
    for (const Case &c : {Case{"2", 3, 2}, Case{"0", 3, 0}, Case{"7", 3, 0}, Case{"3", 3, 0},
                          Case{"abc", 3, 0}, Case{"", 3, 0}, Case{"-1", 3, 0}, Case{"1", 1, 0}})
        EXPECT_EQ(BillCreateTypeIndex(U(c.setting), c.count), c.index) << c.setting << " of " << c.count;
}

TEST(BillWindowRules, TheLastChosenBillTypeIsFoundByItsName)
{
    // The name wins wherever it stands: "委外採購單" with "0" gives 2. An empty name or one not in the
    // list uses the number: "訂單" with "2" gives 2, and with "7" it gives 0. Matching is on whole
    // names, so "採購" with no number gives 0.
    const QStringList names{U("採購單"), U("請購單"), U("委外採購單")};
    struct Case {
        const char *name;
        const char *index;
        int chosen;
    };
    // By name wherever it now stands; by number when the name is not kept or not listed.
    for (const Case &c : {Case{"採購單", "1", 0}, Case{"委外採購單", "0", 2}, Case{"", "1", 1},
                          Case{"訂單", "2", 2}, Case{"訂單", "7", 0}, Case{"採購", "", 0}})
        EXPECT_EQ(ChosenBillTypeIndex(U(c.name), U(c.index), names), c.chosen) << c.name << " / " << c.index;
}

TEST(BillWindowRules, StatusesDriveTheVerifyButtonTheDoubleClickAndTheMessage)
{
    // lowered is compared as a raw integer with 0 standing for no value. Only PendingRecognition
    // has none. The verify button shows only for PendingVerification and PendingBill, and it is
    // pushed only for PendingBill. An edit changes only Problem, which becomes PendingBill.
    struct Case {
        TEntryStatus status;
        const char *caption;
        bool visible;
        bool pushed;
        int lowered; // 0: unchanged
        TEntryStatus afterEdit;
    };
    using S = TEntryStatus;
    for (const Case &c : {Case{S::PendingRecognition, "待辨識", false, false, 0, S::PendingRecognition},
                          Case{S::PendingVerification, "待校驗", true, false, 11, S::PendingVerification},
                          Case{S::PendingBill, "待生單", true, true, 12, S::PendingBill},
                          Case{S::Completed, "已完成", false, false, 13, S::Completed},
                          Case{S::Problem, "有問題", false, false, 14, S::PendingBill}}) {
        // Used only to label a failing expectation with the status being checked.
        const int value = static_cast<int>(c.status);
        EXPECT_EQ(StatusCaption(c.status), U(c.caption)) << value;
        EXPECT_EQ(VerifyButtonFor(c.status).Visible, c.visible) << value;
        EXPECT_EQ(VerifyButtonFor(c.status).Pushed, c.pushed) << value;
        const std::optional<TEntryStatus> lowered = LoweredStatus(c.status);
        EXPECT_EQ(lowered ? static_cast<int>(*lowered) : 0, c.lowered) << value;
        EXPECT_EQ(StatusAfterEdit(c.status), c.afterEdit) << value;
    }
    // A pushed button moves the entry to PendingBill, and releasing it moves the entry back to
    // PendingVerification.
    EXPECT_EQ(StatusAfterVerifyClick(true), TEntryStatus::PendingBill);
    EXPECT_EQ(StatusAfterVerifyClick(false), TEntryStatus::PendingVerification);

    // Problem always shows its message. Under Completed, the hyphenated text leads to CallBack,
    // while text without a hyphen gives None. The same hyphen under PendingBill also gives None.
    EXPECT_EQ(MessageLabelAction(TEntryStatus::Problem, U("服務呼叫有問題：x")), TMessageAction::ShowMessage);
    EXPECT_EQ(MessageLabelAction(TEntryStatus::Completed, U("3301-20240815001")), TMessageAction::CallBack);
    EXPECT_EQ(MessageLabelAction(TEntryStatus::Completed, U("無單據")), TMessageAction::None);
    EXPECT_EQ(MessageLabelAction(TEntryStatus::PendingBill, U("a-b")), TMessageAction::None);
}

TEST(BillWindowRules, BoxCaptionsAndTheMoveSetting)
{
    EXPECT_EQ(SelectAllCaption(true), U("全選"));
    EXPECT_EQ(SelectAllCaption(false), U("全不選"));
    EXPECT_EQ(MoveBoxCaption(true), U("移除已生單資料"));
    EXPECT_EQ(MoveBoxCaption(false), U("保留已生單資料"));
    // The move box state is kept as the setting text "1" or "0".
    EXPECT_EQ(MoveTypeSetting(true), U("1"));
    EXPECT_EQ(MoveTypeSetting(false), U("0"));
}

TEST(BillWindowRules, ThePictureShownFallsBackToBackupAndSkipsOtherFiles)
{
    // The files are created empty, because only their existence, folder and extension matter to
    // PictureFilePath.
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Backup")));
    for (const QString &name :
         {QStringLiteral("here.JPG"), QStringLiteral("Backup/moved.png"), QStringLiteral("doc.pdf"),
          QStringLiteral("both.bmp"), QStringLiteral("Backup/both.bmp"), QStringLiteral("photo.jpeg")}) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Extensions match regardless of case ("JPG"). A file missing from the folder is looked up in
    // its Backup subfolder, and when it is in both, the folder copy wins. A non-picture file that
    // exists, a file missing in both places and an empty path all give an empty string.
    EXPECT_EQ(PictureFilePath(folder + U("here.JPG")), folder + U("here.JPG"));
    EXPECT_EQ(PictureFilePath(folder + U("photo.jpeg")), folder + U("photo.jpeg"));
    EXPECT_EQ(PictureFilePath(folder + U("moved.png")), folder + U("Backup/moved.png"));
    EXPECT_EQ(PictureFilePath(folder + U("both.bmp")), folder + U("both.bmp"));
    EXPECT_EQ(PictureFilePath(folder + U("doc.pdf")), QString());
    EXPECT_EQ(PictureFilePath(folder + U("gone.png")), QString());
    EXPECT_EQ(PictureFilePath(QString()), QString());
}

TEST(BillWindowRules, TheViewerScaleFitsThePictureWidthLessThreeHundredths)
{
    // The first argument over the second, less 0.03: 800/1600 = 0.5 gives 0.47, and 800/400 = 2
    // gives 1.97. When the two widths are equal, the third argument is returned unchanged, here
    // 0.6.
    EXPECT_DOUBLE_EQ(ViewerScale(800, 1600, 1.0), 0.47);
    EXPECT_DOUBLE_EQ(ViewerScale(800, 400, 1.0), 1.97);
    EXPECT_DOUBLE_EQ(ViewerScale(800, 800, 0.6), 0.6);
}

TEST(BillWindowRules, TheSourceFileFilterBecomesQtsForm)
{
    // The input alternates caption and pattern separated by '|'. Patterns are dropped, "; " inside
    // a caption becomes a single space, and the captions are joined with ";;".
    EXPECT_EQ(QtFileDialogFilter(
                  U("圖檔 (*.jpg; *.jpeg; *.png; *.bmp)|*.jpg;*.jpeg;*.png;*.bmp|所有檔案 (*.*)|*.*")),
              U("圖檔 (*.jpg *.jpeg *.png *.bmp);;所有檔案 (*.*)"));
}

TEST(FileEntries, ANewEntryTakesItsNameFolderAndTemplateColumns)
{
    // The path splits into the name and a folder that keeps its trailing slash. The detail columns
    // come from the template of the named bill type, and the index is kept as passed.
    const std::optional<TFileEntry> order = MakeFileEntry(U("/data/單據/po 1.png"), U("訂單"), 4);
    ASSERT_TRUE(order);
    EXPECT_EQ(order->FileName, U("po 1.png"));
    EXPECT_EQ(order->Folder, U("/data/單據/"));
    EXPECT_EQ(order->FullPath, U("/data/單據/po 1.png"));
    EXPECT_EQ(order->BillTypeName, U("訂單"));
    EXPECT_EQ(order->DetailColumns, U("品號;;採購數量;;採購單價;;採購金額;;預交日期"));
    EXPECT_EQ(order->Status, TEntryStatus::PendingRecognition);
    EXPECT_FALSE(order->Ticked);
    EXPECT_EQ(order->Index, 4);

    // A bill type without a template gives empty columns. A path ending in a slash or an empty
    // path gives no entry at all.
    EXPECT_EQ(MakeFileEntry(U("/data/x.png"), U("採購單"), 0)->DetailColumns, QString());
    EXPECT_FALSE(MakeFileEntry(U("/data/單據/"), U("訂單"), 0));
    EXPECT_FALSE(MakeFileEntry(QString(), U("訂單"), 0));
}

// Gets db_, Exec and the seeded bill, engine and service rows from BillCreateDatabaseTest.
class BillTypeRecord : public BillCreateDatabaseTest {};

TEST_F(BillTypeRecord, AJoinedTypeFillsTheRecordAndTheKeysAndAMissingTypeClearsThem)
{
    // AppKey is stored encrypted, so it is written through EncryptValue, and ApplyBillTypeJoin is
    // expected to put the plain text into values.EngineAppKey.
    Exec(QStringLiteral("update EngineData set AppKey='%1'")
             .arg(EncryptValue(QString(), QStringLiteral("engine-key"))));
    // Both "\r\n" and "\n" are removed from PromptWord, so the two lines are joined with nothing
    // between them.
    Exec(QStringLiteral("update BillData set PromptWord='第一行\r\n第二行\n' where BillName='訂單'"));
    TOneBillCreateInfo info;
    TProcessValues values;
    ApplyBillTypeJoin(SelectBillTypeJoin(*db_, U("訂單")), info, values);
    EXPECT_EQ(info.BillName, U("訂單"));
    EXPECT_EQ(info.BillID, U("B001"));
    EXPECT_EQ(info.PromptWord, U("第一行第二行"));
    EXPECT_FALSE(info.EngineName.isEmpty());
    EXPECT_FALSE(info.ProductServiceName.isEmpty());
    EXPECT_EQ(values.EngineAppKey, U("engine-key"));
    // A complete record gives an empty not-ready message.
    EXPECT_TRUE(BillTypeNotReadyMessage(info).isEmpty());

    // The same info and values are reused, so this also proves that a missing type clears what the
    // earlier type filled in, URLs and keys included.
    ApplyBillTypeJoin(SelectBillTypeJoin(*db_, U("不存在的單據")), info, values);
    EXPECT_TRUE(info.IsEmpty());
    EXPECT_TRUE(info.EngineURL.isEmpty());
    EXPECT_TRUE(info.ProductURL.isEmpty());
    EXPECT_TRUE(values.EngineAppKey.isEmpty());
    EXPECT_TRUE(values.ProductAppKey.isEmpty());
    EXPECT_EQ(BillTypeNotReadyMessage(info),
              U("所選單據沒有設定資料，請先在設計器中設定單據、辨識引擎與生單服務"));
}

// The designer stores memos line by line, each line followed by a line break: the one-value fields
// come out trimmed wherever the bill window uses them, the templates as stored.
TEST_F(BillTypeRecord, OneValueFieldsSavedAsMemosAreUsedWithoutTheirLineBreaks)
{
    // Appends line breaks, and in one case a leading space, to the one-value fields and to the
    // encrypted key, the way the memo editor would store them.
    Exec(QStringLiteral("update EngineData set URL=URL || '\n', AppKey='%1' where EngineName='Kovamind'")
             .arg(EncryptValue(QString(), QStringLiteral("engine-key \n"))));
    Exec(QStringLiteral(
        "update ProductServiceData set URL=' ' || URL || '\r\n', ServiceName=ServiceName || '\n', "
        "CallERPProg='COPI06\n', CallERPType='0\n', Header=Header || '\n' where Name='訂單建立服務'"));
    const auto row = SelectBillTypeJoin(*db_, U("訂單"));
    ASSERT_TRUE(row.has_value());
    // Confirms the stored URL really ends in a line break, so the trimmed comparisons below cannot
    // pass by accident.
    ASSERT_TRUE(row->EngineURL.endsWith(QLatin1Char('\n')));
    TOneBillCreateInfo info;
    TProcessValues values;
    ApplyBillTypeJoin(row, info, values);
    // Each one-value field must come out trimmed and still non-empty.
    for (const QString *value : {&info.EngineURL, &info.ProductURL, &info.ProductServiceName,
                                 &info.ProductCallERPProg, &info.ProductCallERPType}) {
        EXPECT_EQ(*value, value->trimmed());
        EXPECT_FALSE(value->isEmpty());
    }
    EXPECT_EQ(info.EngineURL, row->EngineURL.trimmed());
    EXPECT_EQ(info.ProductCallERPProg, U("COPI06"));
    EXPECT_EQ(info.ProductCallERPType, U("0"));
    EXPECT_EQ(info.ProductServiceName, U("kovamind.cop.order.create"));
    EXPECT_EQ(values.EngineAppKey, U("engine-key"));
    // Templates keep their stored form.
    EXPECT_EQ(info.ProductHeader, row->ProductHeader);
    EXPECT_EQ(info.ProductCallERPParam, row->CallERPParam);
    EXPECT_EQ(info.MasterNeedFields, row->Bill.MasterNeedFields);

    // What recognition and submission take from the row directly is trimmed alike.
    EXPECT_EQ(EngineTemplateOf(*row).EngineURL, info.EngineURL);
    EXPECT_EQ(ProductTemplateOf(*row).ProductURL, info.ProductURL);
    EXPECT_EQ(ProductTemplateOf(*row).ProductServiceName, info.ProductServiceName);
    EXPECT_EQ(ProductTemplateOf(*row).ProductHeader, row->ProductHeader);
    // ApplyBillTypeKeys on its own also trims the decrypted key: "engine-key \n" becomes
    // "engine-key".
    TProcessValues keys;
    ApplyBillTypeKeys(*row, keys);
    EXPECT_EQ(keys.EngineAppKey, U("engine-key"));
}

} // namespace
