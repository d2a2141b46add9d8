#pragma once

#include "core/HistoryStore.h"
#include "services/ERPAttachmentRights.h"

#include <functional>

namespace kovamind {

// Kept answers taken from ERP attachments are shown again, and found by a search, only when the
// ERP user of this start may open those attachments now: rights change after an answer was kept,
// and rows kept before the ERP user was recorded may come from anyone who used the account.

// The rights of one sources text for the current ERP user (an ERP component call: worker only).
using TKeptRightsCheck = std::function<TERPRightsResult(const QString &sources)>;

// True for an assistant's row whose sources hold an ERP attachment reference.
bool KeptRowNeedsRights(const THistoryRow &row);
bool KeptRowsNeedRights(const QList<THistoryRow> &rows);
bool KeptHitsNeedRights(const QList<THistoryHit> &hits);

struct TKeptRows final {
    QList<THistoryRow> rows;
    QString hint; // the failure of the ERP call, when there was one
};

// The rows as the current ERP user may see them. An answer the check refuses (and, without an ERP
// user, every answer with ERP sources) keeps its place but shows the text a live answer would get
// ("您的權限不足，無法回答您的問題，抱歉!!" or "要詢問ERP附件相關問題，請從ERP畫面啟用Kovamind!!"),
// without its sources and links. Other rows are unchanged. `check` is asked once per distinct
// sources text and never without an ERP user.
TKeptRows GateKeptRows(QList<THistoryRow> rows, const QString &erpUserID, const TKeptRightsCheck &check);

struct TKeptHits final {
    QList<THistoryHit> hits;
    QString hint;
};

// The hits the current ERP user may see: hits in refused answers are dropped.
TKeptHits GateKeptHits(const QList<THistoryHit> &hits, const QString &erpUserID,
                       const TKeptRightsCheck &check);

} // namespace kovamind
