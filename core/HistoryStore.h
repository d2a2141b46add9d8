#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace kovamind {

// One kept chat bubble, as it was shown.
struct THistoryRow final {
    qint64 Id = 0;       // row number; grows with every kept bubble
    QString Key;         // the bubble's own key, given when it was shown
    QString Account;     // e-mail of the signed-in account
    QString ERPUserID;   // the ERP user the program was started for; empty without the ERP
    QString CompanyID;   // the ERP company of that start; empty without the ERP
    QString AssistantID; // the assistant's id (classification id or catalogue id)
    QString AssistantName;
    int PageKind = 0; // 0 knowledge assistant, 1 catalogue skill
    QString MsgId;
    QDateTime SendTime;
    int Sender = 0;       // 0 the user, 1 the assistant
    QString Text;         // the text shown (after the rights check)
    QString SuperObjects; // the rich text of an answer with links, or empty
    QString Sources;      // the source references shown
    QString Rating;       // "" not rated, "1" helpful, "0" wrong
};

// Whose kept conversations: the signed-in account as one ERP user of one company. Each owner sees
// only its own rows. Rows kept before the ERP user was recorded belong to the account without an
// ERP user (empty ERPUserID and CompanyID): a start without the ERP sees them, an ERP user does not.
struct THistoryOwner final {
    QString Account;
    QString ERPUserID;
    QString CompanyID;
};

// One search hit.
struct THistoryHit final {
    THistoryRow Row;
    QString Line;       // the line of the text that holds the match
    int MatchStart = 0; // in Line, characters
    int MatchLength = 0;
};

// The store of kept conversations: a SQLite file of its own in the user's data folder, made with
// owner-only permissions, one row per bubble with a full-text index (trigram) over the texts.
// One object is one connection and is used on one thread; several objects may open the same file.
class THistoryStore final {
public:
    explicit THistoryStore(QString path);
    ~THistoryStore();
    THistoryStore(const THistoryStore &) = delete;
    THistoryStore &operator=(const THistoryStore &) = delete;

    // The file in the user's data folder.
    static QString DefaultPath();

    const QString &Path() const { return FPath; }
    // Opens the file, creating it and its tables when missing. False with the reason otherwise.
    bool Open(QString *error = nullptr);
    bool IsOpen() const;

    // Several writes as one (bulk loading).
    bool Begin();
    bool Commit();

    // Each write returns false with the reason when it failed.
    bool Add(THistoryRow &row, QString *error = nullptr); // sets row.Id
    bool SetRating(const THistoryOwner &owner, const QString &msgId, const QString &rating,
                   QString *error = nullptr);
    // Removes every row of the owner and leaves none of its text in the file.
    bool Clear(const THistoryOwner &owner, QString *error = nullptr);

    // The newest `limit` rows of the assistants older than row `beforeId` (0: from the newest),
    // oldest first.
    QList<THistoryRow> Page(const THistoryOwner &owner, const QStringList &assistantIDs, qint64 beforeId,
                            int limit);
    // Rows of the assistants from row `fromId` on, oldest first.
    QList<THistoryRow> From(const THistoryOwner &owner, const QStringList &assistantIDs, qint64 fromId);
    qint64 Count(const THistoryOwner &owner);
    // Rows of the account under any ERP user.
    qint64 CountAccount(const QString &account);
    // The newest `limit` rows of the owner whose text holds `text` (any letter case), newest first.
    // `error` (when given) receives why the search could not run; no hits then.
    QList<THistoryHit> Search(const THistoryOwner &owner, const QString &text, int limit,
                              QString *error = nullptr);

private:
    bool Migrate(QString *error);
    bool Exec(const QString &sql, QString *error);
    QString FPath;
    QString FConnectionName;
};

// The hit's line: the line of `text` holding the first match of `needle` (any letter case), cut to
// about `width` characters around the match; the match's place in it.
THistoryHit MakeHitLine(const QString &text, const QString &needle, int width = 80);

} // namespace kovamind
