/*
 * Turns a recognition answer, JSON that may be wrapped in a Markdown fence, into the texts of the
 * bill window's master and detail grids, and turns edited grid texts back into compact JSON.
 * LoadGridContent strips the fence with UnfencedAnswer, parses without exceptions, and passes
 * every value through the caller's corrector tagged Header or Detail. EmptyGridContent gives the
 * blank starting grids. ordered_json keeps members in the answer's order, so grid rows and columns
 * follow that order both ways.
 */
#include "billcreate/BillGridContent.h"

#include <nlohmann/json.hpp>

namespace kovamind {

namespace {

using json = nlohmann::ordered_json;

const QString kHeader = QStringLiteral("Header");
const QString kDetail = QStringLiteral("Detail");

QString FromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

// A JSON value as the grid shows it: a string as it is, null as nothing, anything else as its text.
QString ValueText(const json &value)
{
    if (value.is_string())
        return FromStd(value.get<std::string>());
    if (value.is_null())
        return QString();
    // Numbers, booleans, objects and arrays become their compact JSON text, so 12.5 shows as
    // "12.5" and {"a":1} as {"a":1}.
    return FromStd(value.dump());
}

} // namespace

TBillGridContent EmptyGridContent(const QString &detailColumns)
{
    TBillGridContent content;
    for (int i = 0; i < 6; ++i)
        content.MasterRows.append({QString(), QString()});
    // Example: "Item;;Qty;;;;Price" gives Item, Qty, Price; with no caption left the detail grid
    // gets no rows either.
    content.DetailColumns = detailColumns.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    if (!content.DetailColumns.isEmpty()) {
        for (int i = 0; i < 6; ++i)
            content.DetailRows.append(QStringList(content.DetailColumns.size(), QString()));
    }
    return content;
}

QString UnfencedAnswer(const QString &answer)
{
    QString text = answer;
    const QString fence = QStringLiteral("```json");
    const qsizetype open = text.indexOf(fence);
    if (open >= 0)
        text = text.mid(open + fence.size());
    // The closing search runs on what is left after the opening fence; with no "```json" it still
    // cuts at the first bare fence, so an answer that starts with "```" becomes empty.
    const qsizetype close = text.indexOf(QStringLiteral("```"));
    if (close >= 0)
        text = text.left(close);
    return text;
}

TGridLoad LoadGridContent(const QString &answer, const TValueCorrector &corrector, TBillGridContent &content,
                          QString &error)
{
    const QString text = UnfencedAnswer(answer);
    // Returns before content is reset, so the caller's grids keep their texts; whitespace-only
    // text is not empty and ends as NotObject.
    if (text.isEmpty())
        return TGridLoad::Unchanged;
    content = TBillGridContent();
    // With exceptions off, malformed text yields a discarded value instead of throwing.
    const json root = json::parse(text.toStdString(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return TGridLoad::NotObject;

    const auto master = root.find("master");
    if (master == root.end() || !master->is_object()) {
        error = QStringLiteral("辨識資料沒有 master 物件");
        return TGridLoad::Failed;
    }
    for (const auto &[name, value] : master->items())
        content.MasterRows.append({FromStd(name), corrector(kHeader, ValueText(value))});

    const auto detail = root.find("detail");
    if (detail == root.end() || !detail->is_array() || detail->empty()) {
        error = QStringLiteral("辨識資料沒有 detail 陣列或陣列是空的");
        return TGridLoad::Failed;
    }
    // Columns are seeded from the first element only when it is an object, otherwise all come from
    // later elements. Example: [{"a":1,"b":2},{"b":3,"c":4}] gives columns a, b, c and rows
    // ["1","2",""] and ["","3","4"].
    if (detail->front().is_object()) {
        for (const auto &[name, value] : detail->front().items())
            content.DetailColumns.append(FromStd(name));
    }
    for (const json &element : *detail) {
        if (!element.is_object())
            continue;
        QStringList row(content.DetailColumns.size(), QString());
        for (const auto &[name, value] : element.items()) {
            const QString caption = FromStd(name);
            qsizetype column = content.DetailColumns.indexOf(caption);
            if (column < 0) {
                // A member the first element did not have gets its own column; earlier rows are empty there.
                content.DetailColumns.append(caption);
                for (QStringList &earlier : content.DetailRows)
                    earlier.append(QString());
                row.append(QString());
                column = content.DetailColumns.size() - 1;
            }
            row[column] = corrector(kDetail, ValueText(value));
        }
        content.DetailRows.append(row);
    }
    return TGridLoad::Loaded;
}

QString RebuildEntryJson(const TBillGridContent &content)
{
    json root = json::object();
    json master = json::object();
    for (const QStringList &row : content.MasterRows)
        master[row.value(0).toStdString()] = row.value(1).toStdString();
    json detail = json::array();
    for (const QStringList &row : content.DetailRows) {
        json element = json::object();
        for (qsizetype c = 0; c < content.DetailColumns.size(); ++c)
            element[content.DetailColumns.at(c).toStdString()] = row.value(c).toStdString();
        detail.push_back(std::move(element));
    }
    root["master"] = std::move(master);
    root["detail"] = std::move(detail);
    return FromStd(root.dump());
}

} // namespace kovamind
