#pragma once

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <memory>

namespace kovamind {

using TSqlParams = QList<QPair<QString, QVariant>>;

// The database file in the folder of the program's own files (LocalFilesFolder).
QString LocalDatabasePath();

// A system-wide install keeps the user's database apart from the read-only program folder: when
// that copy is missing, the database supplied in the program folder is copied there (readable by
// its owner only), so learned corrections, designer changes and cached answers are the user's own.
// Nothing happens when both folders are the same or the user's copy exists. False when a copy was
// needed and could not be made.
bool PrepareLocalDatabase();

// Loads Qt's SQLite driver (a plug-in) now, opening no database: the start loads it before a worker
// starts loading the web-call library, since while one thread loads a library another can neither
// load one nor start a thread.
void LoadLocalDatabaseDriver();

// The one connection to the local database and its one reusable statement object. The file is
// supplied with the program and never created here: a missing or unreadable file is a failed
// connection with a clear message. Used on the user-interface thread only, one statement at a time.
class TLocalDatabase final {
public:
    explicit TLocalDatabase(QString path = LocalDatabasePath());
    ~TLocalDatabase();
    TLocalDatabase(const TLocalDatabase &) = delete;
    TLocalDatabase &operator=(const TLocalDatabase &) = delete;

    const QString &Path() const { return FPath; }
    bool Connected() const;
    // True when the connection is open or could be opened now; otherwise false with the reason.
    bool CheckDBConnection(QString &xMessage);
    void Close();

    // Runs one statement on the shared statement object: prepares `text`, binds the parameters by
    // name and executes it. Opens the connection first when it is closed. Throws TDatabaseError.
    // The returned object stays valid until the next statement.
    QSqlQuery &Run(const QString &text, const TSqlParams &params = {});

    // A transaction around several statements; Commit and Rollback end it. Throws TDatabaseError.
    void Begin();
    void Commit();
    void Rollback();

private:
    QSqlDatabase Connection() const;
    QString FPath;
    QString FConnectionName;
    std::unique_ptr<QSqlQuery> qrySQL;
};

} // namespace kovamind
