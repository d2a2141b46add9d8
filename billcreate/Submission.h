#pragma once

#include "core/ProcessValues.h"
#include "services/ERPAccess.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace kovamind {

// What submission takes from the selected bill type: the product service and the need lists.
struct TProductTemplate final {
    QString ProductServiceName;
    QString ProductURL;
    QString ProductHeader;
    QString ProductBody;
    QString ProductMaster;
    QString ProductDetail;
    QString MasterNeedFields;
    QString DetailNeedFields;
};

// The content of the two grids: master pairs in row order, detail captions and rows of values.
struct TBillGrids final {
    QList<std::pair<QString, QString>> master;
    QStringList detailColumns;
    QList<QStringList> detailRows;
    // From an entry's result text (a fenced answer too). Detail columns are the members of the
    // first row; every row's values are placed under the column of their member's name, a member
    // with no column gets one. False with `error` when the text is no usable answer.
    static bool FromJson(const QString &text, TBillGrids &grids, QString &error);
};

// Keeps or drops the lines of a filled template: a line with a value stays, an empty one only
// when its key is in the need list (an empty unquoted value then becomes 0). Emptiness is decided
// on the value ("" is empty, "PVC 1/2\"" is not). When the last member of an object is dropped,
// the member before it loses its comma, so the section stays valid JSON. The need list is split
// at commas and line breaks and trimmed.
QString FilterNeedLines(const QString &text, const QString &needList);

// The master section: the template's %%name%% filled with the master values (JSON-escaped; a
// name holding "日期" keeps only its digits), process placeholders expanded in the same pass (a
// filled value is never expanded again), filtered by the need list, each line ended by CR LF.
QString BuildMasterText(const TBillGrids &grids, const TProductTemplate &product,
                        const TProcessValues &values);
// The detail section: one filled template per row with %%SeqNo%% = 0001, 0002, …, joined by ",".
// A value with no column adds a line to `error`.
QString BuildDetailText(const TBillGrids &grids, const TProductTemplate &product, TProcessValues values,
                        QString &error);

struct TSubmitResult final {
    bool success = false; // the ERP created the bill
    QString message;      // the failure, or what to show beside a bill without a number
    QString reference;    // first and second key value joined by "-"
    // The call raised an error instead of answering (the service not reached, a time-out): the
    // ERP may have created the bill, so the entry must not be taken as refused.
    bool raised = false;
};

// What is added to the message of a call that got no answer: the entry stays waiting for its bill,
// and sending it again could post the bill twice.
inline const QString kMayBeCreated = QStringLiteral("（ERP 可能已建立單據，請先到 ERP 確認再重新生單）");

// The result of an open-API call that failed with `message` for the reason `kind`: the message
// behind "呼叫服務有問題："; a call that got no answer is `raised`, and its message ends with
// kMayBeCreated.
TSubmitResult FailedSubmission(const QString &message, TOAPErrorKind kind);

// Fills the product service's body from the grids and posts it through the ERP open API.
TSubmitResult SubmitBill(const TBillGrids &grids, const TProductTemplate &product, TProcessValues values,
                         const QDateTime &now = QDateTime::currentDateTime());

// The merged answer of several entries: the master of the first, the detail rows of all. False
// with `error` when a text is not a JSON object (fenced answers are unwrapped first).
bool MergeEntryJson(const QString &first, const QString &second, QString &merged, QString &error);

// Moves a finished file into the "Backup" subfolder of its folder, replacing a file of that name.
bool MoveToBackup(const QString &fullPath);

} // namespace kovamind
