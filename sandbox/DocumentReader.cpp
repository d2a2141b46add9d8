#include "sandbox/DocumentReader.h"

#include <QRegularExpression>

#include <algorithm>

namespace sandbox {
namespace {

using json = nlohmann::ordered_json;

std::string S(const QString &s)
{
    return s.toStdString();
}

QStringList FieldList(const QString &prompt, const QString &lead)
{
    const qsizetype at = prompt.indexOf(lead);
    if (at < 0)
        return {};
    QString rest = prompt.mid(at + lead.size());
    static const QRegularExpression end(QStringLiteral("[，,。；;\\s]"));
    const qsizetype stop = rest.indexOf(end);
    if (stop >= 0)
        rest.truncate(stop);
    QStringList out;
    for (const QString &name : rest.split(QStringLiteral("、"), Qt::SkipEmptyParts))
        out.append(name.trimmed());
    return out;
}

int Distance(const QString &a, const QString &b)
{
    QList<int> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// The asked field a read label stands for: itself, or the one it differs from by one character.
QString Match(const QString &label, const QStringList &asked)
{
    if (asked.isEmpty())
        return label;
    if (asked.contains(label))
        return label;
    for (const QString &name : asked)
        if (name.size() >= 2 && Distance(label, name) <= 1)
            return name;
    return {};
}

QString Compact(const QString &text)
{
    QString out = text;
    out.remove(QLatin1Char(' '));
    return out;
}

bool HasLabel(const QString &text)
{
    return text.contains(QStringLiteral("：")) || text.contains(QLatin1Char(':'));
}

// False for a word of punctuation only (specks the engine reads as quotes or dots).
bool IsWordy(const QString &text)
{
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            return true;
    return false;
}

// A value as the prompt asks it written: a number with thousands separators loses them when the
// prompt asks for plain numbers.
std::string Value(const QString &read, const TPromptFields &fields)
{
    static const QRegularExpression grouped(QStringLiteral("^-?\\d{1,3}(,\\d{3})+(\\.\\d+)?$"));
    if (fields.plainNumbers && grouped.match(read).hasMatch())
        return S(QString(read).remove(QLatin1Char(',')));
    return S(read);
}

} // namespace

TPromptFields ReadPromptFields(const QString &prompt)
{
    return {FieldList(prompt, QStringLiteral("主要資料擷取的欄位為")),
            FieldList(prompt, QStringLiteral("明細資料擷取的欄位為")),
            prompt.contains(QStringLiteral("不含千分位"))};
}

json ReadDocumentFields(const QList<TOcrLine> &lines, const TPromptFields &fields)
{
    json master = json::object();
    for (const QString &name : fields.master)
        master[S(name)] = "";
    json detail = json::array();

    // The header row: the line where at least two captions are asked detail fields. The engine
    // reads most Chinese characters as words of their own, so the words of a caption are first
    // put together again: a gap narrower than the line's height is inside a caption.
    qsizetype headerAt = -1;
    QList<std::pair<QString, int>> columns; // caption, left edge
    for (qsizetype i = 0; i < lines.size() && headerAt < 0; ++i) {
        if (HasLabel(lines[i].Text()))
            continue;
        QList<std::pair<QString, int>> found;
        int right = 0;
        for (const TOcrWord &w : lines[i].words) {
            if (!IsWordy(w.text))
                continue;
            if (!found.isEmpty() && w.box.left() - right < w.box.height() * 9 / 10)
                found.back().first += w.text;
            else
                found.append({w.text, w.box.left()});
            right = w.box.right();
        }
        int known = 0;
        for (auto &[caption, left] : found) {
            const QString asked = Match(Compact(caption), fields.detail);
            caption = asked.isEmpty() ? Compact(caption) : asked;
            if (!asked.isEmpty() && !fields.detail.isEmpty())
                ++known;
        }
        if (known >= 2 || (fields.detail.isEmpty() && found.size() >= 3))
            headerAt = i, columns = found;
    }
    // A caption read beyond recognition still stands where the document's order puts it: an asked
    // field with no caption takes the one unknown column between its asked neighbours.
    if (headerAt >= 0 && !fields.detail.isEmpty()) {
        auto columnOf = [&](const QString &name) {
            for (qsizetype c = 0; c < columns.size(); ++c)
                if (columns[c].first == name)
                    return c;
            return qsizetype(-1);
        };
        for (qsizetype k = 0; k < fields.detail.size(); ++k) {
            if (columnOf(fields.detail[k]) >= 0)
                continue;
            qsizetype from = -1, to = columns.size();
            for (qsizetype p = k - 1; p >= 0 && from < 0; --p)
                from = columnOf(fields.detail[p]);
            for (qsizetype n = k + 1; n < fields.detail.size() && to == columns.size(); ++n)
                if (const qsizetype c = columnOf(fields.detail[n]); c >= 0)
                    to = c;
            QList<qsizetype> unknown;
            for (qsizetype c = from + 1; c < to; ++c)
                if (!fields.detail.contains(columns[c].first))
                    unknown.append(c);
            if (unknown.size() == 1)
                columns[unknown.front()].first = fields.detail[k];
        }
    }

    const qsizetype masterEnd = headerAt < 0 ? lines.size() : headerAt;
    static const QRegularExpression pair(QStringLiteral("^\\s*([^：:]{1,12})\\s*[：:]\\s*(.*)$"));
    for (qsizetype i = 0; i < masterEnd; ++i) {
        const auto m = pair.match(lines[i].Text());
        if (!m.hasMatch())
            continue;
        const QString name = Match(Compact(m.captured(1)), fields.master);
        if (!name.isEmpty())
            master[S(name)] = Value(m.captured(2).trimmed(), fields);
    }

    if (headerAt >= 0) {
        // A word belongs to the last column whose caption starts at or before it (a little slack
        // for a tilted picture).
        const int slack = 24;
        for (qsizetype i = headerAt + 1; i < lines.size(); ++i) {
            const TOcrLine &line = lines[i];
            if (HasLabel(line.Text()) || line.words.size() < 2)
                break;
            QStringList cells(columns.size());
            for (const TOcrWord &w : line.words) {
                qsizetype column = 0;
                for (qsizetype c = 0; c < columns.size(); ++c)
                    if (w.box.left() + slack >= columns[c].second)
                        column = c;
                QString &cell = cells[column];
                cell = cell.isEmpty() ? w.text : cell + QLatin1Char(' ') + w.text;
            }
            json row = json::object();
            if (fields.detail.isEmpty()) {
                for (qsizetype c = 0; c < columns.size(); ++c)
                    row[S(columns[c].first)] = Value(JoinCjk(cells[c]), fields);
            } else {
                for (const QString &name : fields.detail) {
                    qsizetype c = 0;
                    while (c < columns.size() && columns[c].first != name)
                        ++c;
                    row[S(name)] = c < columns.size() ? Value(JoinCjk(cells[c]), fields) : "";
                }
            }
            detail.push_back(row);
        }
    }
    return json{{"master", master}, {"detail", detail}};
}

} // namespace sandbox
