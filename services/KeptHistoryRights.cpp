/*
 * Gates kept history rows and search hits by the current ERP user's rights. TRightsMemo judges
 * each row: rows without ERP sources pass, and rows with them fail when there is no user or no
 * check. Otherwise the check runs once per distinct sources text; its answer is cached and its
 * last non-empty hint kept. GateKeptRows rewrites refused rows in place, while GateKeptHits drops
 * them.
 */
#include "services/KeptHistoryRights.h"

#include "services/AnswerServices.h"

#include <QHash>

namespace kovamind {
namespace {

// Answers the rights of sources texts, each distinct text once.
class TRightsMemo final {
public:
    TRightsMemo(const QString &erpUserID, const TKeptRightsCheck &check)
        : FERPUserID(erpUserID), FCheck(check)
    {
    }

    bool Allowed(const THistoryRow &row)
    {
        if (!KeptRowNeedsRights(row))
            return true;
        // Refused without asking and without caching, so the check is never called in this case.
        if (FERPUserID.isEmpty() || !FCheck)
            return false;
        const auto known = FAnswers.constFind(row.Sources);
        if (known != FAnswers.constEnd())
            return *known;
        bool allowed = false;
        try {
            const TERPRightsResult result = FCheck(row.Sources);
            allowed = result.allowed;
            if (!result.hint.isEmpty())
                FHint = result.hint;
        } catch (...) {
            allowed = false;
        }
        FAnswers.insert(row.Sources, allowed);
        return allowed;
    }

    const QString &Hint() const { return FHint; }

private:
    QString FERPUserID;
    // Held by reference: each memo lives only inside one gate call, and the caller's check
    // outlives that call.
    const TKeptRightsCheck &FCheck;
    QHash<QString, bool> FAnswers;
    QString FHint;
};

} // namespace

bool KeptRowNeedsRights(const THistoryRow &row)
{
    return row.Sender != 0 && row.Sources.contains(QLatin1String("ERP-->"));
}

bool KeptRowsNeedRights(const QList<THistoryRow> &rows)
{
    return std::any_of(rows.begin(), rows.end(), KeptRowNeedsRights);
}

bool KeptHitsNeedRights(const QList<THistoryHit> &hits)
{
    return std::any_of(hits.begin(), hits.end(),
                       [](const THistoryHit &hit) { return KeptRowNeedsRights(hit.Row); });
}

TKeptRows GateKeptRows(QList<THistoryRow> rows, const QString &erpUserID, const TKeptRightsCheck &check)
{
    TRightsMemo memo(erpUserID, check);
    for (THistoryRow &row : rows) {
        if (memo.Allowed(row))
            continue;
        // The texts of a refused live answer, from the same rules.
        const TShownAnswer shown =
            PrepareShownAnswer(row.Text, {row.Sources}, erpUserID, [](const QString &) { return false; });
        row.Text = shown.answer;
        row.Sources = shown.sources;
        row.SuperObjects = shown.richText;
    }
    return {rows, memo.Hint()};
}

TKeptHits GateKeptHits(const QList<THistoryHit> &hits, const QString &erpUserID,
                       const TKeptRightsCheck &check)
{
    TRightsMemo memo(erpUserID, check);
    TKeptHits out;
    for (const THistoryHit &hit : hits)
        if (memo.Allowed(hit.Row))
            out.hits.append(hit);
    out.hint = memo.Hint();
    return out;
}

} // namespace kovamind
