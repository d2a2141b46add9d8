#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace kovamind {

// What the bill window's two grids hold: master rows of name and value, detail captions and rows
// of values (position i under caption i).
struct TBillGridContent final {
    QList<QStringList> MasterRows; // each {name, value}
    QStringList DetailColumns;
    QList<QStringList> DetailRows;
};

// The grids of an entry without an answer: six empty master rows; the default detail captions
// (";;"-separated, empty pieces skipped) with six empty rows when there is at least one caption.
TBillGridContent EmptyGridContent(const QString &detailColumns);

// The text of an answer without its Markdown fence: what follows the first "```json", then what
// precedes the first "```".
QString UnfencedAnswer(const QString &answer);

// What the grid shows for a recognised value of a grid kind ("Header" master, "Detail" detail).
using TValueCorrector = std::function<QString(const QString &fieldKind, const QString &value)>;

enum class TGridLoad {
    Unchanged, // nothing left after the fence: the grids keep what they show
    Loaded,    // the answer is in `content`
    NotObject, // not a JSON object: both grids empty
    Failed,    // no "master" object, or no non-empty "detail" array: `content` holds what was read
};

// Reads an answer into grid content. Master rows follow the members of "master" in order. The
// detail columns are the members of the first element; each element's values go under the column of
// their member's name (a member with no column gets one at the end). Every value goes through
// `corrector`. On Failed, `error` says why.
TGridLoad LoadGridContent(const QString &answer, const TValueCorrector &corrector, TBillGridContent &content,
                          QString &error);

// The entry's result text rebuilt from the grids: {"master":{name:value,…},"detail":[{caption:value,…},…]},
// compact, every value a JSON string, a missing value an empty text.
QString RebuildEntryJson(const TBillGridContent &content);

} // namespace kovamind
