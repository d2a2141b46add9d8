/*
 * Turns a recognition answer into ERP bill text and submits it. FromJson parses the answer, fenced
 * or not, into master pairs and detail rows. BuildMasterText and BuildDetailText fill the product
 * templates through Fill, prune empty lines with FilterNeedLines and end each line with CR LF.
 * SubmitBill stamps the time, builds both sections, places them into the body in one Fill pass and
 * calls the open API, turning its result into a TSubmitResult. MergeEntryJson and MoveToBackup
 * serve the merge and backup steps around a run.
 */
#include "billcreate/Submission.h"

#include "services/ERPAccess.h"
#include "services/JsonText.h"
#include "services/Placeholders.h"
#include "services/TextHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace kovamind {
namespace {

// Keeps what lies between a "```json" fence and the next "```". With no opening fence, the first
// "```" still cuts the text there. Text with no fence comes back whole.
QString Unfence(const QString &answer)
{
    QString text = answer;
    // 7 is the length of "```json", so the text resumes just after the opening fence.
    if (const qsizetype at = text.indexOf(QStringLiteral("```json")); at >= 0)
        text = text.mid(at + 7);
    if (const qsizetype at = text.indexOf(QStringLiteral("```")); at >= 0)
        text.truncate(at);
    return text;
}

QStringList NeedNames(const QString &needList)
{
    QString list = needList;
    // Line breaks become separators. "a, b\r\nc" gives a, b and c, and the empty piece between CR
    // and LF is dropped below.
    list.replace(QLatin1Char('\r'), QLatin1Char(','));
    list.replace(QLatin1Char('\n'), QLatin1Char(','));
    QStringList names;
    for (const QString &name : list.split(QLatin1Char(',')))
        if (!name.trimmed().isEmpty())
            names.append(name.trimmed());
    return names;
}

// Fills %%name%% from `fields` (first name wins) and the process placeholders in one pass: what
// is put in is never looked at again.
QString Fill(const QString &templ, const QHash<QString, QString> &fields, const TProcessValues &values)
{
    const QString mark = QStringLiteral("%%");
    QString out;
    qsizetype pos = 0;
    // Worked case: "A%%B%%Qty%%" with Qty = 3 and B neither a field nor a placeholder. The first
    // pair (at 1, end 4) emits "%%" and resumes at 3. The next mark pairs 4 with 9 around "Qty",
    // which gives "A%%B3".
    while (pos < templ.size()) {
        const qsizetype at = templ.indexOf(mark, pos);
        const qsizetype end = at < 0 ? -1 : templ.indexOf(mark, at + 2);
        // A lone mark with no partner is copied along with the rest of the text as it is.
        if (at < 0 || end < 0) {
            out += QStringView(templ).mid(pos);
            break;
        }
        out += QStringView(templ).mid(pos, at - pos);
        const QString name = templ.mid(at + 2, end - at - 2);
        const auto field = fields.constFind(name);
        if (field != fields.constEnd()) {
            out += *field;
            pos = end + 2;
            continue;
        }
        const QString token = templ.mid(at, end - at + 2);
        // A token that comes back from ExpandPlaceholders unchanged is taken as not being a
        // process placeholder.
        const QString expanded = ExpandPlaceholders(token, values);
        if (expanded != token) {
            out += expanded;
            pos = end + 2;
        } else {
            out += mark; // not a placeholder here: the second mark may start one
            pos = at + 2;
        }
    }
    return out;
}

QString FieldValue(const QString &name, const QString &value)
{
    // The value lands inside a JSON template, so it is escaped after the date reduction.
    return JsonEscape(name.contains(QStringLiteral("日期")) ? NumeralsOnly(value) : value);
}

// What a template line's value part (the text after its first colon, trimmed) holds once filled.
enum class TLineValue {
    Filled,      // a value
    EmptyQuoted, // an empty quoted text: "" (with its comma)
    Missing,     // nothing, or only the comma: an unquoted value that came out empty
};

TLineValue LineValueKind(const QString &value)
{
    // Examples: "" or "," is Missing, "\"\"," is EmptyQuoted, and "0," or "PVC 1/2\\\"," is
    // Filled.
    if (value.isEmpty() || value == QLatin1String(","))
        return TLineValue::Missing;
    // Only the value itself decides: an escaped quote at the end of a text (PVC 1/2\") is a value.
    QString bare = value;
    if (bare.endsWith(QLatin1Char(',')))
        bare.chop(1);
    return bare.trimmed() == QLatin1String("\"\"") ? TLineValue::EmptyQuoted : TLineValue::Filled;
}

// Removes the comma that ends the last kept member line, when there is one.
void DropTrailingComma(QStringList &kept)
{
    if (kept.isEmpty())
        return;
    QString &line = kept.last();
    qsizetype end = line.size();
    // Trailing blanks are skipped, so a comma followed by spaces is still found and removed.
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    if (end > 0 && line.at(end - 1) == QLatin1Char(','))
        line.remove(end - 1, 1);
}

QString EndLines(const QString &filtered)
{
    QString out;
    // Every piece, the last included, gets CR LF: "a\nb" becomes "a\r\nb\r\n".
    for (const QString &line : filtered.split(QLatin1Char('\n')))
        out += line + QStringLiteral("\r\n");
    return out;
}

} // namespace

bool TBillGrids::FromJson(const QString &text, TBillGrids &grids, QString &error)
{
    // The grids are reset first. On a later failure, master pairs read so far remain in `grids`.
    grids = TBillGrids();
    const auto parsed = ParseJson(Unfence(text));
    if (!parsed || !parsed->is_object()) {
        error = QStringLiteral("辨識結果不是 JSON 資料");
        return false;
    }
    const auto master = parsed->find("master");
    if (master == parsed->end() || !master->is_object()) {
        error = QStringLiteral("辨識結果沒有 master 資料");
        return false;
    }
    for (auto it = master->begin(); it != master->end(); ++it)
        grids.master.append({ToQString(it.key()), JsonValueText(it.value())});
    const auto detail = parsed->find("detail");
    if (detail == parsed->end() || !detail->is_array() || detail->empty()) {
        error = QStringLiteral("辨識結果沒有 detail 資料");
        return false;
    }
    // Non-object rows are skipped. A detail array made only of them still returns true, with no
    // rows.
    for (const ojson &row : *detail) {
        if (!row.is_object())
            continue;
        // Each row starts as wide as the columns known so far.
        QStringList values(grids.detailColumns.size());
        for (auto it = row.begin(); it != row.end(); ++it) {
            const QString name = ToQString(it.key());
            qsizetype column = grids.detailColumns.indexOf(name);
            // A new member widens every earlier row. Rows {a,b} then {b,c} give columns a,b,c, and
            // the cells with no value (c in the first row, a in the second) stay empty.
            if (column < 0) {
                grids.detailColumns.append(name);
                for (QStringList &earlier : grids.detailRows)
                    earlier.append(QString());
                values.append(QString());
                column = grids.detailColumns.size() - 1;
            }
            values[column] = JsonValueText(it.value());
        }
        grids.detailRows.append(values);
    }
    return true;
}

QString FilterNeedLines(const QString &text, const QString &needList)
{
    const QStringList need = NeedNames(needList);
    QStringList kept;
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString &line : normalized.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        // Object braces are kept as they are, so the section's structure survives filtering.
        if (trimmed == QLatin1String("{") || trimmed == QLatin1String("}")) {
            kept.append(line);
            continue;
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        QString key = (colon < 0 ? line : line.left(colon)).trimmed();
        // Quotes are stripped so "\"Qty\"" matches the need name Qty.
        key.remove(QLatin1Char('"'));
        const QString value = colon < 0 ? QString() : line.mid(colon + 1).trimmed();
        const TLineValue kind = LineValueKind(value);
        if (kind == TLineValue::Filled) {
            kept.append(line);
            continue;
        }
        // A blank line is not needed and ends in no comma, but its trimmed text is empty, so it is
        // dropped without touching the comma before it.
        if (!need.contains(key)) {
            // The last member of its object goes: the member before it is now the last one.
            if (!trimmed.isEmpty() && !trimmed.endsWith(QLatin1Char(',')))
                DropTrailingComma(kept);
            continue;
        }
        if (colon < 0 || kind == TLineValue::EmptyQuoted)
            kept.append(line);
        else
            kept.append(line.left(colon) + QStringLiteral(":0") + line.mid(colon + 1));
    }
    return kept.join(QLatin1Char('\n'));
}

QString BuildMasterText(const TBillGrids &grids, const TProductTemplate &product,
                        const TProcessValues &values)
{
    const QString templ = product.ProductMaster.trimmed();
    if (templ.isEmpty())
        return {};
    QHash<QString, QString> fields;
    // Reading stops at the first empty name or after 100 pairs. For a repeated name, its first
    // value wins.
    for (qsizetype i = 0; i < grids.master.size() && i < 100; ++i) {
        const auto &[name, value] = grids.master[i];
        if (name.isEmpty())
            break;
        if (!fields.contains(name))
            fields.insert(name, FieldValue(name, value));
    }
    // The steps run in this order: values are filled in, empty lines are judged on the filled
    // text, and only then are lines ended.
    return EndLines(FilterNeedLines(Fill(templ, fields, values), product.MasterNeedFields));
}

QString BuildDetailText(const TBillGrids &grids, const TProductTemplate &product, TProcessValues values,
                        QString &error)
{
    error.clear();
    // With no rows or a blank detail template, the result is empty and `error` stays cleared.
    if (grids.detailRows.isEmpty() || product.ProductDetail.trimmed().isEmpty())
        return {};
    QStringList rows;
    QStringList errors;
    for (qsizetype r = 0; r < grids.detailRows.size(); ++r) {
        // Row 1 gives "0001". rightJustified never truncates, so row 10000 gives "10000".
        values.SeqNo = QString::number(r + 1).rightJustified(4, QLatin1Char('0'));
        QHash<QString, QString> fields;
        const QStringList &row = grids.detailRows[r];
        for (qsizetype c = 0; c < row.size(); ++c) {
            // A value past the last caption cannot be placed. It is reported, prefixed with the
            // last caption, and the row is still built without it.
            if (c >= grids.detailColumns.size()) {
                errors.append(grids.detailColumns.value(grids.detailColumns.size() - 1) +
                              QStringLiteral(":第%1筆明細的第%2個值沒有對應的欄位").arg(r + 1).arg(c + 1));
                continue;
            }
            const QString &caption = grids.detailColumns[c];
            if (!fields.contains(caption))
                fields.insert(caption, FieldValue(caption, row[c]));
        }
        rows.append(
            EndLines(FilterNeedLines(Fill(product.ProductDetail, fields, values), product.DetailNeedFields)));
    }
    error = errors.join(QStringLiteral("\r\n"));
    // Each row already ends with CR LF, so the comma follows that line break.
    return rows.join(QLatin1Char(','));
}

TSubmitResult FailedSubmission(const QString &message, TOAPErrorKind kind)
{
    const QString text = QStringLiteral("呼叫服務有問題：") + message;
    // No answer came: the ERP may have created the bill before the connection failed.
    if (kind == TOAPErrorKind::Transport)
        return {false, text + kMayBeCreated, QString(), true};
    return {false, text, QString()};
}

TSubmitResult SubmitBill(const TBillGrids &grids, const TProductTemplate &product, TProcessValues values,
                         const QDateTime &now)
{
    // The time is stamped and the service name set before either section is built, so their
    // placeholders see them. `values` is a copy.
    StampSubmissionTime(values, now);
    values.ServiceName = product.ProductServiceName;
    const QString master = BuildMasterText(grids, product, values);
    QString detailError;
    const QString detail = BuildDetailText(grids, product, values, detailError);
    // A detail error stops the submission before any call is made.
    if (!detailError.isEmpty())
        return {false, detailError, QString()};
    QString body = ExpandPlaceholders(product.ProductBody, values);
    // One pass, so a section's text is never searched for the other's placeholder.
    QHash<QString, QString> sections{{QStringLiteral("BodyMaster"), master},
                                     {QStringLiteral("BodyDetail"), detail}};
    // Default process values are passed here, since the body's own placeholders were expanded on
    // the line above.
    body = Fill(body, sections, TProcessValues());

    QStringList result;
    const TOAPService service{product.ProductURL, product.ProductHeader};
    TOAPErrorKind kind = TOAPErrorKind::None;
    if (!CallOAPService(values, service, product.ProductServiceName, result, {}, QString(), body, &kind))
        return FailedSubmission(result.value(0), kind);
    // An empty result still counts as success, because the call itself succeeded.
    if (result.isEmpty() || result.value(0).isEmpty())
        return {true, QStringLiteral("ERP 已建立單據，但未回傳單據號碼"), QString()};
    if (result.size() == 1)
        return {true, QString(), result[0]};
    // Two or more values give "first-second". Any further values are ignored.
    return {true, QString(), result[0] + QLatin1Char('-') + result[1]};
}

bool MergeEntryJson(const QString &first, const QString &second, QString &merged, QString &error)
{
    error.clear();
    // Both texts are validated before anything is merged, so a bad second text produces no partial
    // merge. Empty texts are skipped and merged as empty.
    for (const QString *text : {&first, &second}) {
        if (text->isEmpty())
            continue;
        const auto parsed = ParseJson(Unfence(*text));
        if (!parsed || !parsed->is_object()) {
            error = QStringLiteral("辨識結果不是 JSON 資料");
            return false;
        }
    }
    merged = MergeMasterDetailJson(first.isEmpty() ? QString() : Unfence(first),
                                   second.isEmpty() ? QString() : Unfence(second));
    return true;
}

bool MoveToBackup(const QString &fullPath)
{
    const QFileInfo info(fullPath);
    if (fullPath.isEmpty() || !info.exists())
        return false;
    const QString backup = info.absolutePath() + QStringLiteral("/Backup");
    if (!QDir().mkpath(backup))
        return false;
    const QString target = backup + QLatin1Char('/') + info.fileName();
    // QFile::rename does not overwrite, so an existing target is removed first. If that removal
    // fails, the rename fails and false is returned.
    if (QFile::exists(target))
        QFile::remove(target);
    return QFile::rename(fullPath, target);
}

} // namespace kovamind
