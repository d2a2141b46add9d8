/*
 * Checks ParseKnowledgeTree, which reads the service's JSON into bases and classifications, marks
 * them subscribed from the stored $$-ended id lists and gives each one a key, token and URL. It
 * also checks BuildAssistantEntries, which turns subscribed classifications and skills into list
 * entries whose page numbers come from a shared TTalkWindowMapping. The last group covers the
 * small rules for time separators, input height, line counts and unread badges. Every test builds
 * its input from kTree through Input.
 */
#include "conversation/AssistantList.h"

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

// Two bases. In the first, the classification with empty fields ends the list, so the fifth one is
// never read.
const char *kTree = R"({
  "profile": {"appId": "KM-APP", "tenantName": "鼎泰示範", "tenantId": "T1", "extra": 1},
  "response": {"data": {"knowledge_base_info": [
    {"base_name": "ERP知識庫", "base_no": "ERPKB", "base_id": "B1", "base_content": [
      {"classification_name": "文件總結助手", "classification_no": "附件小管家", "classification_id": "C1"},
      {"classification_name": "生單助理", "classification_no": "打單好幫手", "classification_id": "C2"},
      {"classification_name": "流程助手", "classification_no": "ERP職能助手", "classification_id": "C11"},
      {"classification_name": "", "classification_no": "", "classification_id": ""},
      {"classification_name": "after the end", "classification_id": "C99"}
    ]},
    {"base_name": "人事規章", "base_no": "HR", "base_id": "B2", "base_content": [
      {"classification_name": "問問人資", "classification_no": "HR01", "classification_id": "C3"}
    ]}
  ]}}
})";

// Three distinct keys let each test tell which one an assistant was given; empty stored lists
// stand for a first run.
TKnowledgeTreeInput Input(const QString &filora, const QString &appStore)
{
    TKnowledgeTreeInput in;
    in.answer = QString::fromUtf8(kTree);
    in.token = QStringLiteral("tok");
    in.authApp = QStringLiteral("auth");
    in.qaUrl = QStringLiteral("https://qa/x");
    in.filoraSubcribed = filora;
    in.appStoreSubcribed = appStore;
    in.keys = {QStringLiteral("KD"), QStringLiteral("KB"), QStringLiteral("KA")};
    return in;
}

} // namespace

TEST(KnowledgeTree, FirstRunSubscribesTheTwoStandardAssistants)
{
    // With both stored lists empty and no choice recorded, the first run subscribes C1 and C11 and
    // reports them for saving.
    const TKnowledgeTreeResult r = ParseKnowledgeTree(Input(QString(), QString()));
    ASSERT_TRUE(r.hasProfile);
    EXPECT_EQ(r.profile.appId, QStringLiteral("KM-APP"));
    ASSERT_EQ(r.bases.size(), 2);
    ASSERT_EQ(r.bases[0].BaseContent.size(), 3); // the empty id ends the list
    // Each id is followed by $$, the last one included.
    EXPECT_EQ(r.newFiloraSubcribed, QStringLiteral("C1$$C11$$"));
    EXPECT_EQ(r.bases[0].BaseContent[0].Subcribed, 1);
    EXPECT_EQ(r.bases[0].BaseContent[1].Subcribed, 0);
    EXPECT_EQ(r.bases[0].BaseContent[2].Subcribed, 1);
    EXPECT_EQ(r.bases[0].BaseContent[0].Token, QStringLiteral("tok"));
    EXPECT_EQ(r.bases[0].BaseContent[0].URL, QStringLiteral("https://qa/x"));
    // API key by name: 附件 > 生單 > 問問 > default.
    EXPECT_EQ(r.bases[0].BaseContent[1].TavKaiApiKey, QStringLiteral("KB"));
    EXPECT_EQ(r.bases[1].BaseContent[0].TavKaiApiKey, QStringLiteral("KA"));
    EXPECT_EQ(r.bases[0].BaseContent[0].TavKaiApiKey, QStringLiteral("KD"));
}

TEST(KnowledgeTree, EmptyListsTheUserChoseSubscribeNothing)
{
    TKnowledgeTreeInput in = Input(QString(), QString());
    // With the choice recorded, empty lists mean nothing is subscribed and nothing new is saved.
    in.subscriptionsChosen = true;
    const TKnowledgeTreeResult r = ParseKnowledgeTree(in);
    EXPECT_TRUE(r.newFiloraSubcribed.isEmpty());
    for (const TFiloraBaseInfo &base : r.bases)
        for (const TFiloraBaseContent &c : base.BaseContent)
            EXPECT_EQ(c.Subcribed, 0) << c.ClassificationID.toStdString();
}

TEST(KnowledgeTree, StoredListsCompareWholeIds)
{
    // "C1$$" must not match inside "C11$$".
    const TKnowledgeTreeResult r = ParseKnowledgeTree(Input(QStringLiteral("C11$$C3$$"), QString()));
    // A stored list exists, so nothing new is reported; C11 and C3 are subscribed and C1 is not.
    EXPECT_TRUE(r.newFiloraSubcribed.isEmpty());
    EXPECT_EQ(r.bases[0].BaseContent[0].Subcribed, 0);
    EXPECT_EQ(r.bases[0].BaseContent[2].Subcribed, 1);
    EXPECT_EQ(r.bases[1].BaseContent[0].Subcribed, 1);
    // Entries end in $$ and match only whole. "11$$" holds 11 only, "11$$1$$" holds 1, and a bare
    // "1" holds nothing.
    EXPECT_FALSE(SubscriptionListHas(QStringLiteral("11$$"), QStringLiteral("1")));
    EXPECT_TRUE(SubscriptionListHas(QStringLiteral("11$$1$$"), QStringLiteral("1")));
    EXPECT_FALSE(SubscriptionListHas(QStringLiteral("1"), QStringLiteral("1"))); // not "$$"-ended
}

TEST(KnowledgeTree, UnexpectedAnswersGiveNoAssistants)
{
    // Only an answer that holds the list of bases counts as loaded; the others leave the previous
    // assistants in place.
    const struct {
        const char *answer;
        bool loaded;
    } cases[] = {
        {"", false},
        {"not json", false},
        {"[1]", false},
        {"{\"status\":401,\"message\":\"token 無效\",\"response\":null}", false},
        {"{\"response\":{}}", false},
        {"{\"response\":{\"data\":{\"knowledge_base_info\":{}}}}", false},
        {"{\"response\":{\"data\":{\"knowledge_base_info\":[]}}}", true},
        {"{\"response\":{\"data\":{\"knowledge_base_info\":[1,\"x\",{\"base_content\":7}]}}}", true},
    };
    // loaded is true only when knowledge_base_info is an array. Entries that are not objects, or
    // whose base_content is not an array, bring no classifications.
    for (const auto &c : cases) {
        TKnowledgeTreeInput in = Input(QStringLiteral("C1$$"), QString());
        in.answer = QString::fromUtf8(c.answer);
        const TKnowledgeTreeResult r = ParseKnowledgeTree(in);
        EXPECT_EQ(r.loaded, c.loaded) << c.answer;
        for (const auto &b : r.bases)
            EXPECT_TRUE(b.BaseContent.isEmpty()) << c.answer;
    }
    EXPECT_TRUE(ParseKnowledgeTree(Input(QString(), QString())).loaded);
}

TEST(AssistantList, EntriesPagesAndOrder)
{
    // C1 and C3 are subscribed in the tree, and S2 among the skills.
    const TKnowledgeTreeResult tree =
        ParseKnowledgeTree(Input(QStringLiteral("C1$$C3$$"), QStringLiteral("S2$$")));
    // Only S2 is in the stored skill list, so only it appears among the entries.
    QList<TCatalogueSkillView> skills{{QStringLiteral("S1"), QStringLiteral("報價"), QStringLiteral("d"),
                                       QStringLiteral("T"), QString(), 0},
                                      {QStringLiteral("S2"), QStringLiteral("生單小幫手"),
                                       QStringLiteral("一鍵生單"), QStringLiteral("ERP"),
                                       QStringLiteral("aWNvbg=="), 1},
                                      {QString(), QStringLiteral("after end"), {}, {}, {}, 1}};
    TTalkWindowMapping mapping;
    const QList<TAssistantEntry> entries =
        BuildAssistantEntries(tree.bases, skills, mapping, QStringLiteral("KM-APP"), QStringLiteral("KD"));
    // Subscribed classifications come first in tree order, then the subscribed skill.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].caption, QStringLiteral("文件總結助手"));
    // The mapping hands out pages from 1, in the order the entries ask for them.
    EXPECT_EQ(entries[0].tag, 1);
    EXPECT_EQ(entries[0].HeaderHint(), QStringLiteral("0$$0$$0"));
    // Each entry has eleven fields; field 4 carries the app id, and field 9 is Y here but N for
    // the other two entries.
    EXPECT_EQ(entries[0].subItems.size(), 11);
    EXPECT_EQ(entries[0].subItems[9], QStringLiteral("Y"));
    EXPECT_EQ(entries[0].subItems[4], QStringLiteral("KM-APP"));
    EXPECT_EQ(entries[1].caption, QStringLiteral("問問人資"));
    EXPECT_EQ(entries[1].HeaderHint(), QStringLiteral("1$$0$$0"));
    EXPECT_EQ(entries[1].subItems[9], QStringLiteral("N"));
    EXPECT_EQ(entries[2].caption, QStringLiteral("生單小幫手"));
    EXPECT_EQ(entries[2].tag1, 1);
    EXPECT_EQ(entries[2].HeaderHint(), QStringLiteral("$$$$1"));
    // The skill's name, id and icon text are copied as given, and the default key ends the list.
    EXPECT_EQ(entries[2].subItems,
              (QStringList{QStringLiteral("生單小幫手"), QStringLiteral("S2"), QStringLiteral("1"),
                           QStringLiteral("1"), QStringLiteral("VXQ"), QStringLiteral("BRERP"),
                           QStringLiteral("BRERP001"), QStringLiteral("附件智能+"),
                           QStringLiteral("aWNvbg=="), QStringLiteral("N"), QStringLiteral("KD")}));
    EXPECT_TRUE(ShowsBillIcons(entries[2].caption));

    // A rebuild without the first assistant keeps the others on their pages.
    TKnowledgeTreeInput less = Input(QStringLiteral("C3$$"), QStringLiteral("S2$$"));
    // The same mapping is reused, so C3 keeps page 2 and S2 keeps page 3 even though C1 is gone.
    const auto rebuilt = BuildAssistantEntries(ParseKnowledgeTree(less).bases, skills, mapping, QString(),
                                               QStringLiteral("KD"));
    ASSERT_EQ(rebuilt.size(), 2);
    EXPECT_EQ(rebuilt[0].tag, 2);
    EXPECT_EQ(rebuilt[1].tag, 3);
}

TEST(AssistantList, PageNumbersStopAt27)
{
    TTalkWindowMapping mapping;
    // Each new id gets the next page up to 27, so A27 to A30 all share page 27.
    for (int i = 1; i <= 30; ++i)
        EXPECT_EQ(mapping.TalkWindowNumber(QStringLiteral("A%1").arg(i)), std::min(i, 27)) << i;
    // An id asked for again gets the page it got the first time.
    EXPECT_EQ(mapping.TalkWindowNumber(QStringLiteral("A3")), 3);
}

TEST(ConversationRules, SeparatorsHeightsAndBadges)
{
    const QDateTime t0(QDate(2024, 3, 5), QTime(9, 0, 0));
    // The first message always gets a separator. Later ones need a gap of 120 seconds or more, so
    // 119 seconds is not enough.
    EXPECT_TRUE(NeedsTimeSeparator(true, t0, t0));
    EXPECT_FALSE(NeedsTimeSeparator(false, t0, t0.addSecs(61)));
    EXPECT_FALSE(NeedsTimeSeparator(false, t0, t0.addSecs(119)));
    EXPECT_TRUE(NeedsTimeSeparator(false, t0, t0.addSecs(120)));

    const struct {
        int lines, top, bottom, height;
    } heights[] = {{1, 8, 8, 48}, {2, 8, 8, 80}, {3, 8, 8, 88}, {7, 4, 6, 82}, {0, 8, 8, 48}};
    for (const auto &h : heights)
        EXPECT_EQ(InputPanelHeight(h.lines, h.top, h.bottom), h.height) << h.lines << " lines";
    auto oneEach = [](const QString &) { return 1.0; };
    // An empty list still counts as one line, and a blank line counts as a line.
    EXPECT_EQ(CountVisualLines({}, oneEach), 1);
    EXPECT_EQ(CountVisualLines({QStringLiteral("a"), QStringLiteral("  "), QStringLiteral("b")}, oneEach), 3);
    // A width of 2.4 lines counts as 2, not 3.
    EXPECT_EQ(CountVisualLines({QStringLiteral("long")}, [](const QString &) { return 2.4; }), 2);

    // Empty or non-numeric badge text starts again at 1.
    EXPECT_EQ(IncrementBadge(QString()), QStringLiteral("1"));
    EXPECT_EQ(IncrementBadge(QStringLiteral("4")), QStringLiteral("5"));
    EXPECT_EQ(IncrementBadge(QStringLiteral("x")), QStringLiteral("1"));
}

// An answer without the list says why, in the user's words: the service's own message, else its
// status; no answer and an unreadable one have their own words.
TEST(KnowledgeTree, AFailedLoadSaysWhy)
{
    // The service's message is preferred over its status, and readable JSON without the list
    // counts as unreadable.
    const struct {
        QString answer;
        QString failure;
    } cases[] = {
        {QString(), QStringLiteral("無法與雲端服務連接")},
        {QStringLiteral("<html>502 Bad Gateway</html>"), QStringLiteral("雲端服務的回應無法解讀")},
        {QStringLiteral(R"({"status":401,"message":"token 無效或已過期","response":null})"),
         QStringLiteral("token 無效或已過期")},
        {QStringLiteral(R"({"status":503,"response":null})"), QStringLiteral("503")},
        {QStringLiteral(R"({"response":{"data":{}}})"), QStringLiteral("雲端服務的回應無法解讀")},
        {QStringLiteral(R"({"status":200,"message":"OK","response":{}})"),
         QStringLiteral("雲端服務的回應無法解讀")},
    };
    for (const auto &c : cases) {
        TKnowledgeTreeInput in = Input(QString(), QString());
        in.answer = c.answer;
        const TKnowledgeTreeResult r = ParseKnowledgeTree(in);
        EXPECT_FALSE(r.loaded) << c.answer.toStdString();
        EXPECT_EQ(r.failure, c.failure) << c.answer.toStdString();
    }
    // A full answer leaves failure empty.
    EXPECT_TRUE(ParseKnowledgeTree(Input(QString(), QString())).failure.isEmpty());
}
