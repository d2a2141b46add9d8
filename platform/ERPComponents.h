#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

namespace kovamind {

// The ERP client's server folder from the registry: "ServerPath" of the first key that opens of
// Software\TVR\Relay (64-bit view), Software\TVR\Orbit (64-bit), Relay (32-bit), Orbit (32-bit).
// Empty when no key opens, or when the first key that opens has no or an empty "ServerPath".
QString FindERPServerPath();

// The ERP client's automation components, created by class name. The ERP client keeps its data
// description in "ERPClient.ini" of its server folder (section "ERP": "Database" = the data file,
// "DocumentStore" = the folder of attachment files). Component calls never throw: a call the ERP
// would raise an error on reports it through `error`.
class TERPComponent {
public:
    virtual ~TERPComponent() = default;
    virtual QString ClassName() const = 0;
};

// The ERP's data access ("TallyC.Class1", and what the launcher's Com_Tally() returns).
class TERPTally {
public:
    virtual ~TERPTally() = default;
    // "SimpleSql": request = [sql text, field list "A,B,C"], options = two texts. Answers an array
    // of rows, each an array of texts in field-list order. `error` is set when the call fails.
    virtual QVariant GetTally(const QString &command, const QVariantList &request,
                              const QVariantList &options, QString *error) = 0;
};

// "HelmWorkCenter.Manager": queries, account checks and opening ERP programs.
class TERPLauncher : public TERPComponent {
public:
    virtual TERPTally *Com_Tally() = 0;
    // 0 or more: valid; -1 wrong account or password, -2 expired, -3 locked, -4 directory
    // authentication failed.
    virtual int CheckUserAndDevice(QString &userId, const QString &password, bool flag, QVariant &result1,
                                   QVariant &result2, QString *error) = 0;
    // request = [user id, company id, program id, window handle]. Opens the program on the
    // record condition; negative results are the ERP's error codes.
    virtual int ExecWork(const QVariantList &request, const QString &condition, const QVariantList &options,
                         int mode, QVariant &result, QString *error) = 0;
};

// "TallyC.Class1".
class TERPTallyComponent : public TERPComponent, public TERPTally {};

// "DMSC.DMSClass1": document management.
class TERPDocuments : public TERPComponent {
public:
    // request = [user id, "R", document id, revision, ""]. Copies the attachment into a private
    // folder made for this check-out (owner-only, removed by RemoveCheckedOutFile after use);
    // result[0] is the file, under the attachment's own name. Negative results are check-out
    // codes (-3016 not found, -3014 write failed, ...); a stored file outside the document store
    // is refused with -2 and the reason as result[1].
    virtual int CheckOut(const QVariantList &request, QVariantList &result, QString *error) = 0;
};

// A new private folder for one check-out (owner-only rights), remembered as made by this program;
// empty when it cannot be made.
QString MakeCheckOutFolder();
// True when `file` lies directly in a check-out folder this program made and has not removed.
bool IsCheckedOutFile(const QString &file);
// Removes a checked-out file together with its private check-out folder. False (nothing removed)
// for any other path.
bool RemoveCheckedOutFile(const QString &file);

// Creates the component of a class name; nullptr with `error` set when the class is not
// registered (no ERP client installed) or cannot be created.
std::unique_ptr<TERPComponent> CreateComponentByClassName(const QString &className, QString &error);

// The ERP dialect of a statement made runnable on the ERP client's data file: N'...' literals
// become '...', "database..table" becomes "database.table" (databases are attached by name).
QString TranslateERPSql(const QString &sql);

} // namespace kovamind
