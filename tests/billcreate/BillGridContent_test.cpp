// The bill window's grid content: answers read into master and detail rows, and the result text
// rebuilt from the grids.
#include "billcreate/BillGridContent.h"

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

// Turns a UTF-8 literal into a QString, so the Chinese captions, values and messages in the cases
// compare equal to what the code under test builds.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Flattens a grid into one string so a whole grid fits in one expectation: cells are joined by '|'
// and rows by '/'. For example, {{"a","b"},{"c"}} gives "a|b/c", and no rows give "".
QString Flat(const QList<QStringList> &rows)
{
    QStringList out;
    for (const QStringList &row : rows)
        out.append(row.join(QLatin1Char('|')));
    return out.join(QLatin1Char('/'));
}

// Marks every value with its grid kind, so a test sees which kind each value was corrected under.
QString Marked(const QString &kind, const QString &value)
{
    // Keeps only the first character of the kind. The expectations show master values as "H:" and
    // detail values as "D:", so the kind passed for each grid starts with that letter.
    return kind.left(1) + QLatin1Char(':') + value;
}

// One answer text with the outcome, the grids and the message it should leave; error is empty
// whenever no message is expected.
struct LoadCase {
    const char *name;
    const char *answer;
    TGridLoad load;
    const char *master;  // rows "name|value" joined by "/"
    const char *columns; // joined by ","
    const char *detail;  // rows joined by "/"
    const char *error;
};

class GridLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(GridLoad, ReadsTheAnswerIntoRows)
{
    const LoadCase &c = GetParam();
    TBillGridContent content;
    // Seeds an old master row so each case shows whether loading replaced it. Only Unchanged keeps
    // "舊|值"; NotObject and Failed both clear it.
    content.MasterRows = {{U("舊"), U("值")}};
    QString error;
    // Marked is passed as the corrector, so every value that reached a grid carries its kind
    // letter, and cells left blank (no prefix) were never corrected.
    const TGridLoad load = LoadGridContent(U(c.answer), Marked, content, error);
    EXPECT_EQ(load, c.load);
    EXPECT_EQ(Flat(content.MasterRows), U(c.master));
    EXPECT_EQ(content.DetailColumns.join(QLatin1Char(',')), U(c.columns));
    EXPECT_EQ(Flat(content.DetailRows), U(c.detail));
    EXPECT_EQ(error, U(c.error));
}

// In "member order", detail columns follow the first appearance of each member across all
// elements. Elements that lack a member get an empty, unmarked cell: rows A and C are padded to
// three cells ("D:A|D:1|", "D:C||"). A null value becomes an empty string, true becomes "true",
// and objects and arrays become compact JSON text. A master that is missing or not an object fails
// before any rows are filled. A missing or empty detail fails after the master rows are filled.
INSTANTIATE_TEST_SUITE_P(
    Answers, GridLoad,
    ::testing::Values(
        LoadCase{"bare",
                 R"({"master":{"客戶":"大同","日期":"2024-08-15"},"detail":[{"品號":"A-1","數量":3}]})",
                 TGridLoad::Loaded, "客戶|H:大同/日期|H:2024-08-15", "品號,數量", "D:A-1|D:3", ""},
        LoadCase{
            "fenced",
            "說明文字\n```json\n{\"master\":{\"客戶\":\"大同\"},\"detail\":[{\"品號\":\"A-1\"}]}\n```\n其他",
            TGridLoad::Loaded, "客戶|H:大同", "品號", "D:A-1", ""},
        // Members in another order still land under their own captions; a new member gets a column.
        LoadCase{
            "member order",
            R"({"master":{},"detail":[{"品號":"A","數量":"1"},{"數量":"2","品號":"B","單價":"9"},{"品號":"C"}]})",
            TGridLoad::Loaded, "", "品號,數量,單價", "D:A|D:1|/D:B|D:2|D:9/D:C||", ""},
        LoadCase{"values of every kind",
                 R"({"master":{"a":null,"b":true,"c":1.5,"d":{"x":1}},"detail":[{"e":[1,2]}]})",
                 TGridLoad::Loaded, "a|H:/b|H:true/c|H:1.5/d|H:{\"x\":1}", "e", "D:[1,2]", ""},
        LoadCase{"element not an object skipped", R"({"master":{},"detail":[{"品號":"A"},"x",{"品號":"B"}]})",
                 TGridLoad::Loaded, "", "品號", "D:A/D:B", ""},
        LoadCase{"empty after fence", "```json```", TGridLoad::Unchanged, "舊|值", "", "", ""},
        LoadCase{"not json", "辨識失敗", TGridLoad::NotObject, "", "", "", ""},
        LoadCase{"array", "[1,2]", TGridLoad::NotObject, "", "", "", ""},
        LoadCase{"no master", R"({"detail":[{"a":"1"}]})", TGridLoad::Failed, "", "", "",
                 "辨識資料沒有 master 物件"},
        LoadCase{"master not object", R"({"master":"x","detail":[{"a":"1"}]})", TGridLoad::Failed, "", "", "",
                 "辨識資料沒有 master 物件"},
        LoadCase{"no detail", R"({"master":{"客戶":"大同"}})", TGridLoad::Failed, "客戶|H:大同", "", "",
                 "辨識資料沒有 detail 陣列或陣列是空的"},
        LoadCase{"empty detail", R"({"master":{"客戶":"大同"},"detail":[]})", TGridLoad::Failed,
                 "客戶|H:大同", "", "", "辨識資料沒有 detail 陣列或陣列是空的"}),
    [](const auto &info) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_'; "member order" gives "member_order".
        std::string name = info.param.name;
        for (char &ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// The captions are split on ";;" with empty pieces dropped, so "品號;;;;數量;;" gives two columns. The
// master grid gets six blank two-cell rows even without captions, while the detail grid gets six
// rows only when there are columns.
TEST(GridContent, EmptyGridsFollowTheDefaultCaptions)
{
    const TBillGridContent order = EmptyGridContent(U("品號;;;;數量;;"));
    EXPECT_EQ(order.MasterRows.size(), 6);
    EXPECT_EQ(order.MasterRows.first(), QStringList({QString(), QString()}));
    EXPECT_EQ(order.DetailColumns, QStringList({U("品號"), U("數量")}));
    EXPECT_EQ(order.DetailRows.size(), 6);
    EXPECT_EQ(order.DetailRows.first(), QStringList({QString(), QString()}));

    const TBillGridContent none = EmptyGridContent(QString());
    EXPECT_EQ(none.MasterRows.size(), 6);
    EXPECT_TRUE(none.DetailColumns.isEmpty());
    EXPECT_TRUE(none.DetailRows.isEmpty());
}

TEST(GridContent, RebuiltTextHoldsEveryValueAsTextInGridOrder)
{
    // The quoted value checks JSON escaping, and "1,200" checks that numbers stay strings. The
    // short second detail row checks padding: each missing column is written as "".
    TBillGridContent content;
    content.MasterRows = {{U("客戶"), U("大同 \"總公司\"")}, {U("金額"), U("1,200")}};
    content.DetailColumns = {U("品號"), U("數量"), U("單價")};
    content.DetailRows = {{U("A-1"), U("3"), U("9.5")}, {U("B-2")}};
    EXPECT_EQ(
        RebuildEntryJson(content),
        U(R"({"master":{"客戶":"大同 \"總公司\"","金額":"1,200"},"detail":[{"品號":"A-1","數量":"3","單價":"9.5"},)"
          R"({"品號":"B-2","數量":"","單價":""}]})"));

    // Empty content still produces both members, with an empty object and an empty array.
    EXPECT_EQ(RebuildEntryJson(TBillGridContent()), U(R"({"master":{},"detail":[]})"));
}

TEST(GridContent, ARebuiltTextLoadsBackIntoTheSameGrids)
{
    TBillGridContent content;
    content.MasterRows = {{U("客戶"), U("大同")}};
    content.DetailColumns = {U("品號"), U("數量")};
    content.DetailRows = {{U("A-1"), U("3")}, {U("B-2"), U("4")}};
    TBillGridContent again;
    QString error;
    // The identity corrector makes values come back unmarked, so the grids can be compared cell
    // for cell. ASSERT stops the test before comparing grids from a failed load.
    ASSERT_EQ(
        LoadGridContent(
            RebuildEntryJson(content), [](const QString &, const QString &v) { return v; }, again, error),
        TGridLoad::Loaded);
    EXPECT_EQ(again.MasterRows, content.MasterRows);
    EXPECT_EQ(again.DetailColumns, content.DetailColumns);
    EXPECT_EQ(again.DetailRows, content.DetailRows);
}

TEST(GridContent, UnfencingKeepsWhatLiesBetweenTheFences)
{
    // The text after "```json" up to the next fence is kept. Text with only a closing fence is cut
    // before it, and text without any fence is returned as it is.
    EXPECT_EQ(UnfencedAnswer(U("a```json{x}```b")), U("{x}"));
    EXPECT_EQ(UnfencedAnswer(U("{x}```rest")), U("{x}"));
    EXPECT_EQ(UnfencedAnswer(U("{x}")), U("{x}"));
}

} // namespace
