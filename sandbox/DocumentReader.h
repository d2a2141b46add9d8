#pragma once

#include "sandbox/DocumentOCR.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace sandbox {

// The field lists a prompt asks for: "主要資料擷取的欄位為A、B" and "明細資料擷取的欄位為C、D".
// Empty lists when the prompt names none (then every field found is kept).
struct TPromptFields final {
    QStringList master;
    QStringList detail;
    // The prompt asks for numbers without thousands separators ("數字不含千分位").
    bool plainNumbers = false;
};
TPromptFields ReadPromptFields(const QString &prompt);

// What a vision model makes of the recognised lines: {"master":{...},"detail":[...]}. Master
// values come from label-value lines ("標籤：內容"); the detail rows are the lines under the
// table's header row, each word placed under the header caption it stands below. Labels and
// captions are matched to the prompt's field names (one wrong character is forgiven, as a model
// would); values are kept exactly as read, except that a prompt asking for plain numbers gets
// "1,350" as "1350", as a model told so writes it.
nlohmann::ordered_json ReadDocumentFields(const QList<TOcrLine> &lines, const TPromptFields &fields);

} // namespace sandbox
