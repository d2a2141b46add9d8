/*
 * Builds the assistant list and its small UI helpers. Knowledge classifications are listed first
 * and catalogue skills after them. Each subscribed one gets a talk window number that stays fixed
 * for its ID through TTalkWindowMapping. The remaining functions decide time separators, size the
 * input panel and count badges.
 */
#include "conversation/AssistantList.h"

#include <algorithm>

#include <cmath>

namespace kovamind {

int TTalkWindowMapping::TalkWindowNumber(const QString &id)
{
    // A known ID keeps its number.
    const auto it = map_.constFind(id);
    if (it != map_.constEnd())
        return it.value();
    int largest = 0;
    for (int n : std::as_const(map_))
        largest = std::max(largest, n);
    // A new ID gets the largest number so far plus one: with {a:1, b:2}, a new c gets 3. Once
    // kConversationPages is reached, every new ID shares that last page.
    const int number = std::min(largest + 1, kConversationPages);
    map_.insert(id, number);
    return number;
}

QList<TAssistantEntry> BuildAssistantEntries(const QList<TFiloraBaseInfo> &bases,
                                             const QList<TCatalogueSkillView> &skills,
                                             TTalkWindowMapping &mapping, const QString &profileAppId,
                                             const QString &defaultApiKey)
{
    QList<TAssistantEntry> entries;
    // Both loops are capped at kMaxListEntries.
    for (qsizetype i = 0; i < bases.size() && i < kMaxListEntries; ++i) {
        const TFiloraBaseInfo &base = bases[i];
        for (qsizetype j = 0; j < base.BaseContent.size() && j < kMaxListEntries; ++j) {
            const TFiloraBaseContent &c = base.BaseContent[j];
            // The first empty classification ID ends that base's list. Unsubscribed entries are
            // only skipped.
            if (c.ClassificationID.isEmpty())
                break;
            if (c.Subcribed == 0)
                continue;
            TAssistantEntry e;
            e.knowledge = true;
            e.caption = c.ClassificationName;
            e.detail = c.ClassificationNo;
            // The base index and the content index are kept as text in detail3 and detail4.
            e.detail3 = QString::number(i);
            e.detail4 = QString::number(j);
            e.detail5 = c.ClassificationID;
            e.detail6 = QStringLiteral("0");
            e.tag = mapping.TalkWindowNumber(c.ClassificationID);
            e.tag1 = int(j);
            // The order of these sub-items is fixed. Index 2 and detail6 hold "0" for knowledge
            // and "1" for a skill.
            e.subItems = {c.ClassificationName,
                          c.ClassificationID,
                          QStringLiteral("0"),
                          QString::number(c.Subcribed),
                          profileAppId,
                          base.No,
                          c.ClassificationNo,
                          c.ClassificationName,
                          QString(),
                          IsBuiltInClassification(c.ClassificationNo) ? QStringLiteral("Y")
                                                                      : QStringLiteral("N"),
                          c.TavKaiApiKey};
            entries.append(e);
        }
    }
    for (qsizetype k = 0; k < skills.size() && k < kMaxListEntries; ++k) {
        const TCatalogueSkillView &s = skills[k];
        // An empty skill ID ends the skill list, just as an empty classification ID ends its base.
        if (s.ID.isEmpty())
            break;
        if (s.Subcribed == 0)
            continue;
        TAssistantEntry e;
        e.caption = s.Name;
        e.detail = s.ShortDescription;
        e.detail1 = s.AppType;
        e.detail5 = s.ID;
        e.detail6 = QStringLiteral("1");
        e.iconBase64 = s.Icon;
        e.tag = mapping.TalkWindowNumber(s.ID);
        e.tag1 = int(k);
        e.subItems = {s.Name,
                      s.ID,
                      QStringLiteral("1"),
                      QString::number(s.Subcribed),
                      QStringLiteral("VXQ"),
                      QStringLiteral("BRERP"),
                      QStringLiteral("BRERP001"),
                      QStringLiteral("附件智能+"),
                      s.Icon,
                      QStringLiteral("N"),
                      defaultApiKey};
        entries.append(e);
    }
    return entries;
}

bool NeedsTimeSeparator(bool pageEmpty, const QDateTime &lastSendTime, const QDateTime &sendTime)
{
    if (pageEmpty)
        return true;
    // The gap counts in either direction and is cut to whole minutes: 119 s gives 1, so no
    // separator, while 120 s gives 2, so a separator. An empty page always gets one.
    const qint64 minutes = std::llabs(lastSendTime.secsTo(sendTime)) / 60;
    return minutes > 1;
}

int InputPanelHeight(int visualLines, int topMargin, int bottomMargin)
{
    // One line gives 32, two give 64, and three or more give 72. Zero or a negative count is
    // treated as one line. The margins are added on top.
    return topMargin + bottomMargin + (visualLines >= 3 ? 72 : 32 * std::max(1, visualLines));
}

int CountVisualLines(const QStringList &lines, const std::function<double(const QString &)> &wrappedLines)
{
    int total = 0;
    for (const QString &line : lines)
        total += line.trimmed().isEmpty() ? 1 : int(std::lround(wrappedLines(line)));
    return total == 0 ? 1 : total;
}

QString IncrementBadge(const QString &badge)
{
    bool ok = false;
    const int n = badge.toInt(&ok);
    // A badge that is not a number counts as 0: "" gives "1", and "4" gives "5".
    return QString::number((ok ? n : 0) + 1);
}

bool ShowsBillIcons(const QString &assistantName)
{
    return assistantName.contains(QStringLiteral("生單"));
}

} // namespace kovamind
