// Correction learning: which edits are learned, and how learned corrections change later answers.
#include "billcreate/CellEditState.h"
#include "billcreate/CorrectionLearning.h"
#include "core/DatabaseError.h"
#include "tests/billcreate/BillCreateDatabase.h"

using namespace kovamind;

namespace {

// Turns a UTF-8 literal into a QString for the cases and the expected table rows.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Two bill types, so the tests can show that a correction stays with the type it was learned
// under.
const QString kOrder = QString::fromUtf8("訂單");
const QString kPurchase = QString::fromUtf8("採購單");

class CorrectionLearningTest : public BillCreateDatabaseTest {
protected:
    // What the grid handlers do: start, stop, and learn when the edit asks for it.
    TEditOutcome Edit(const QString &kind, const QString &before, const QString &after,
                      const QString &billType = kOrder)
    {
        // Works as a grid handler does: it starts, stops and learns only when the outcome asks for
        // it. LearnCorrection takes the after-edit text before the before-edit text, and a failed
        // write is reported together with its message.
        TCellEditState state;
        state.StartEditing(kind, before);
        const TEditOutcome outcome = state.StopEditing(after);
        if (outcome.Learn) {
            QString message;
            EXPECT_TRUE(learning_->LearnCorrection(billType, state.FieldName(), state.AfterEditData(),
                                                   state.BeforeEditData(), message))
                << message.toStdString();
        }
        return outcome;
    }
    // Defaults to the header grid, the order type and automatic correction on, so most calls pass
    // only the value.
    QString Shown(const QString &value, const QString &kind = TCorrectionLearning::HeaderKind(),
                  const QString &billType = kOrder, bool autoCorrect = true) const
    {
        return learning_->CorrectedValue(autoCorrect, billType, kind, value);
    }

    void SetUp() override
    {
        BillCreateDatabaseTest::SetUp();
        // Created after the base SetUp so that db_ already exists when the learning object binds
        // to it.
        learning_ = std::make_unique<TCorrectionLearning>(*db_);
    }

    std::unique_ptr<TCorrectionLearning> learning_;
};

} // namespace

TEST(CellEditState, OnlyChangedTextualValuesAreLearned)
{
    // Unchanged text is neither changed nor learned. Typing into an empty cell or clearing a cell
    // is changed but not learned. Amounts, dates and signed decimals count as numeric-like and are
    // not learned. Codes mixing letters, padded text and text with a unit are learned.
    struct Case {
        const char *before;
        const char *after;
        bool changed;
        bool learn;
    } cases[] = {
        {"台積電", "台積電", false, false}, // same text: nothing at all
        {"", "新竹光學", true, false},      // typed into an empty cell
        {"大同精密", "", true, false},      // cleared
        {"1,200", "1,300", true, false},    // numeric-like amount
        {"2024-08-15", "2024-08-16", true, false},
        {"-3.5", "3.5", true, false},
        {"A-100", "A-101", true, true}, // an item code is not numeric-like
        {" 大同 ", "大同精密工業", true, true},
        {"1,200 元", "1200", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        TCellEditState state;
        state.StartEditing(TCorrectionLearning::DetailKind(), U(c.before));
        const TEditOutcome outcome = state.StopEditing(U(c.after));
        EXPECT_EQ(outcome.Changed, c.changed);
        EXPECT_EQ(outcome.Learn, c.learn);
        // The detail kind is stored under the field name "Detail"; the header kind uses "Header",
        // as the later lookups show.
        EXPECT_EQ(state.FieldName(), U("Detail"));
        EXPECT_EQ(state.BeforeEditData(), U(c.before));
        EXPECT_EQ(state.AfterEditData(), U(c.after));
    }
}

TEST_F(CorrectionLearningTest, ALearnedValueIsShownCorrectedWhateverItsBlanks)
{
    // The source is matched after trimming, but the correct word is kept with its blanks. The
    // stored row holds the trimmed source, level 1 and DataLength 2, the source's length in
    // characters.
    Edit(TCorrectionLearning::HeaderKind(), U("大同"), U(" 大同精密工業股份有限公司 "));
    EXPECT_EQ(Shown(U("  大同 ")), U(" 大同精密工業股份有限公司 ")); // the correct word exactly as typed
    EXPECT_EQ(Shown(U("大同精")), U("大同精"));                      // whole values only
    EXPECT_EQ(Rows(U("SELECT BillID, FieldName, SourceWord, CorrectWord, IntelligentLevel, DataLength FROM "
                     "LearnData")),
              QStringList{U("訂單|Header|大同| 大同精密工業股份有限公司 |1|2")});
}

TEST_F(CorrectionLearningTest, CorrectionsBelongToTheirGridAndBillType)
{
    // A header correction is not applied to detail values or to another bill type. The bill type
    // is matched after trimming, so " 採購單 " finds the purchase correction.
    Edit(TCorrectionLearning::HeaderKind(), U("永豐電子"), U("永豐電子材料有限公司"));
    Edit(TCorrectionLearning::DetailKind(), U("P-1O01"), U("P-1001"), kPurchase);
    struct Case {
        const char *value;
        QString kind;
        QString billType;
        const char *shown;
    } cases[] = {
        {"永豐電子", TCorrectionLearning::HeaderKind(), kOrder, "永豐電子材料有限公司"},
        {"永豐電子", TCorrectionLearning::DetailKind(), kOrder, "永豐電子"},
        {"永豐電子", TCorrectionLearning::HeaderKind(), kPurchase, "永豐電子"},
        {"P-1O01", TCorrectionLearning::DetailKind(), kPurchase, "P-1001"},
        {"P-1O01", TCorrectionLearning::DetailKind(), U(" 採購單 "), "P-1001"},
        {"P-1O01", TCorrectionLearning::DetailKind(), kOrder, "P-1O01"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Shown(U(c.value), c.kind, c.billType), U(c.shown));
    }
}

TEST_F(CorrectionLearningTest, ACorrectedValueCorrectedAgainAddsAChain)
{
    // Each correction is its own row, and a lookup applies only one step: the first source shows
    // the second word, not the third.
    Edit(TCorrectionLearning::HeaderKind(), U("新竹光"), U("新竹光學"));
    Edit(TCorrectionLearning::HeaderKind(), U("新竹光學"), U("新竹光學科技股份有限公司"));
    EXPECT_EQ(Shown(U("新竹光")), U("新竹光學"));
    EXPECT_EQ(Shown(U("新竹光學")), U("新竹光學科技股份有限公司"));
    // Correcting the same source word again replaces its correction, in the table too.
    Edit(TCorrectionLearning::HeaderKind(), U("新竹光"), U("新竹光學科技"));
    EXPECT_EQ(Shown(U("新竹光")), U("新竹光學科技"));
    // Re-correcting the first source leaves one row per source, not two.
    EXPECT_EQ(Rows(U("SELECT SourceWord, CorrectWord FROM LearnData ORDER BY DataLength")),
              (QStringList{U("新竹光|新竹光學科技"), U("新竹光學|新竹光學科技股份有限公司")}));
}

TEST_F(CorrectionLearningTest, NumericLikeValuesAreNeverCorrectedAndUntickedShowsAnswersAsRecognised)
{
    // A row for a numeric-like value (written by an older program) is never applied.
    Exec(U("INSERT INTO LearnData VALUES ('訂單', 'Header', '1,200', '1,300', 1, 5)"));
    // This numeric-like edit is not learned. After a reload, the row inserted above is still not
    // applied.
    Edit(TCorrectionLearning::HeaderKind(), U("1,200"), U("1,250"));
    learning_->LoadLearnData();
    EXPECT_EQ(Shown(U("1,200")), U("1,200"));

    // With automatic correction off, answers are shown as recognised, and edits are still learned.
    Edit(TCorrectionLearning::HeaderKind(), U("NTO"), U("NTD"));
    // With automatic correction off, the raw value is shown. LookupCorrection with false fails
    // even though "NTO" was learned above.
    EXPECT_EQ(Shown(U("NTO"), TCorrectionLearning::HeaderKind(), kOrder, false), U("NTO"));
    QString word;
    EXPECT_FALSE(learning_->LookupCorrection(false, kOrder, U("Header"), U("NTO"), word));
    EXPECT_TRUE(learning_->LookupCorrection(true, kOrder, U("Header"), U("NTO"), word));
    EXPECT_EQ(word, U("NTD"));
}

TEST_F(CorrectionLearningTest, LoadingReadsLongestSourceFirstSoTheShorterStoredWordWins)
{
    // After trimming, these two header rows share one key. Rows are read with the longest
    // DataLength first, so the later, shorter row overwrites the earlier one, and the one header
    // key plus the one detail key make a size of 2.
    Exec(U("INSERT INTO LearnData VALUES ('訂單 ', 'Header', ' 大同 ', '長的', 1, 4)"));
    Exec(U("INSERT INTO LearnData VALUES ('訂單', 'Header', '大同', '短的', 1, 2)"));
    Exec(U("INSERT INTO LearnData VALUES ('訂單', 'Detail', 'X-1', 'X-100', 1, 3)"));
    learning_->LoadLearnData();
    EXPECT_EQ(learning_->LearnData().size(), 2);
    EXPECT_EQ(Shown(U("大同")), U("短的"));
    EXPECT_EQ(Shown(U("X-1"), TCorrectionLearning::DetailKind()), U("X-100"));

    // What one window learned, the next one loads.
    Edit(TCorrectionLearning::DetailKind(), U("Y-2"), U("Y-200"));
    // A fresh object on the same database sees the correction written through the first one.
    TCorrectionLearning next(*db_);
    next.LoadLearnData();
    EXPECT_EQ(next.CorrectedValue(true, kOrder, U("Detail"), U("Y-2")), U("Y-200"));
}

TEST_F(CorrectionLearningTest, AFailedWriteLeavesTheCorrectionInactiveAndTheOldOneStored)
{
    Edit(TCorrectionLearning::HeaderKind(), U("大同"), U("大同精密"));
    // Every insert into LearnData is now refused. The replacing correction and the new one both
    // fail with the database message, and the old correction stays active and stored.
    Exec(U("CREATE TRIGGER RefuseLearn BEFORE INSERT ON LearnData BEGIN SELECT RAISE(ABORT, 'disk is full'); "
           "END"));
    QString message;
    EXPECT_FALSE(learning_->LearnCorrection(kOrder, U("Header"), U("大同工業"), U("大同"), message));
    EXPECT_TRUE(message.contains(U("disk is full"))) << message.toStdString();
    EXPECT_FALSE(learning_->LearnCorrection(kOrder, U("Header"), U("永豐電子材料"), U("永豐"), message));
    EXPECT_EQ(Shown(U("大同")), U("大同精密"));
    EXPECT_EQ(Shown(U("永豐")), U("永豐"));
    EXPECT_EQ(Rows(U("SELECT SourceWord, CorrectWord FROM LearnData")), QStringList{U("大同|大同精密")});
}

TEST_F(CorrectionLearningTest, LoadingFromABrokenTableRaises)
{
    // A missing table makes LoadLearnData throw TDatabaseError rather than load nothing.
    Exec(U("DROP TABLE LearnData"));
    EXPECT_THROW(learning_->LoadLearnData(), TDatabaseError);
}
