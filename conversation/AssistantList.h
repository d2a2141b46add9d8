#pragma once

#include "services/KnowledgeTree.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace kovamind {

// Assistant id -> conversation page 1..27. Numbers are never reused or removed; assistants after
// the 26th new one share page 27.
class TTalkWindowMapping final {
public:
    int TalkWindowNumber(const QString &id);
    bool Contains(const QString &id) const { return map_.contains(id); }

private:
    QMap<QString, int> map_;
};

constexpr int kConversationPages = 27;

// The catalogue fields an assistant list entry shows.
struct TCatalogueSkillView final {
    QString ID;
    QString Name;
    QString ShortDescription;
    QString AppType;
    QString Icon; // Base64 picture, may be empty
    int Subcribed = 0;
};

// One item of the assistant list, as the list shows and the header reads it.
struct TAssistantEntry final {
    QString caption;
    QString detail;     // second line
    QString detail1;    // app type
    QString detail2;    // unread badge
    QString detail3;    // base index
    QString detail4;    // classification index
    QString detail5;    // id
    QString detail6;    // kind: "0" knowledge assistant, "1" catalogue skill
    QString iconBase64; // empty: the default picture (knowledge assistants: icon list picture 4)
    bool knowledge = false;
    int tag = 0;          // conversation page
    int tag1 = 0;         // classification index or catalogue index
    QStringList subItems; // the eleven sub-item strings

    // The header's hint: detail 3 + "$$" + detail 4 + "$$" + detail 6.
    QString HeaderHint() const
    {
        return detail3 + QStringLiteral("$$") + detail4 + QStringLiteral("$$") + detail6;
    }
};

// The list in display order: subscribed knowledge assistants first, then subscribed skills.
QList<TAssistantEntry> BuildAssistantEntries(const QList<TFiloraBaseInfo> &bases,
                                             const QList<TCatalogueSkillView> &skills,
                                             TTalkWindowMapping &mapping, const QString &profileAppId,
                                             const QString &defaultApiKey);

// A time separator goes before a bubble when the page has none yet or more than one whole minute
// has passed since the last bubble.
bool NeedsTimeSeparator(bool pageEmpty, const QDateTime &lastSendTime, const QDateTime &sendTime);

// Input panel height: margins + 32 per visual line for one or two lines, + 72 for three and more.
int InputPanelHeight(int visualLines, int topMargin, int bottomMargin);
// Visual lines of the input: an empty (trimmed) line counts 1, another line its wrapped height
// divided by one line's height, rounded; a total of 0 counts 1.
int CountVisualLines(const QStringList &lines, const std::function<double(const QString &)> &wrappedLines);

// The unread badge after one more answer: non-numbers count as 0.
QString IncrementBadge(const QString &badge);
// The bill icons show for an assistant whose name contains "生單".
bool ShowsBillIcons(const QString &assistantName);

} // namespace kovamind
