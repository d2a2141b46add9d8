#pragma once

#include "core/ProcessValues.h"
#include "platform/ERPComponents.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace kovamind {

// ERP installation, determined once when the main window is created.
struct TERPInstallation final {
    QString ERPServerPath;
    bool ERPInstalled = false;
};
TERPInstallation DetectERPInstallation();

// A place that holds one ERP component until it is released.
struct TERPComponentHolder final {
    std::unique_ptr<TERPComponent> component;
    bool IsEmpty() const { return !component; }
    void Release() { component.reset(); }
    TERPLauncher *Launcher() const { return dynamic_cast<TERPLauncher *>(component.get()); }
    TERPDocuments *Documents() const { return dynamic_cast<TERPDocuments *>(component.get()); }
    TERPTallyComponent *Tally() const { return dynamic_cast<TERPTallyComponent *>(component.get()); }
};
// The process-wide launcher ("HelmC") and document-management ("DmsC") holders. They are never
// used from two threads at once.
TERPComponentHolder &ERPLauncherHolder();
TERPComponentHolder &ERPDocumentHolder();

// "HelmC" → "HelmWorkCenter.Manager", "TallyC" → "TallyC.Class1", "DmsC" → "DMSC.DMSClass1".
QString ERPComponentClassName(const QString &key);
// True at once when the holder is filled; otherwise creates the component of the key's class.
// Refused on the UI thread (see BlockingCallRefusedHere) with kERPOnUIThreadText.
bool CreateERPComponent(TERPComponentHolder &holder, const QString &key, QString &error);
inline const QString kERPOnUIThreadText = QStringLiteral("不可在畫面執行緒呼叫ERP元件");

using TERPRows = QList<QStringList>;
// A SELECT through the launcher in `holder` (which the caller created): Com_Tally().GetTally(
// "SimpleSql", [sql, fields], ["", ""]). Any answer that is not an array of arrays means no rows.
// `error` (optional) gets the text of a failed call.
TERPRows QueryERP(TERPComponentHolder &holder, const QString &sql, const QString &fieldList,
                  QString *error = nullptr);
TERPRows QueryERP(const QString &sql, const QString &fieldList, QString *error = nullptr);

// A quoted SQL text literal: single quotes around, inner quotes doubled.
QString SqlQuote(const QString &value);
// True for a plain identifier (letters, digits, "_", not starting with a digit): what a database
// name must be before it is put into a statement.
bool IsPlainSqlIdentifier(const QString &name);

// The company's database name from TVRMB (only a plain identifier counts); empty when the ERP
// knows no such company. Changes no process value.
QString FindCompanyDatabase(TERPComponentHolder &holder, const QString &companyId);

// The company's database name from TVRMB (only a plain identifier counts). Sets
// values.DatabaseID when found; otherwise returns the company id and leaves DatabaseID as it was.
QString GetCompanyDatabase(TERPComponentHolder &holder, TProcessValues &values, const QString &companyId);

// The options array an ERP program is opened with: the bytes 0 and 255 and an empty value.
QVariantList ERPProgramOptions();

// The ERP program error texts of ExecWork's negative results (empty for unlisted codes).
QString ERPProgramErrorText(int code);

// "(TBL.F1=N'v1') and (TBL.F2=N'v2')" with TBL = program id[0..3) + key fields[0..2).
QString BuildKeyCondition(const QString &programId, const QString &keyFields, const QString &keyValues);

// Opens an ERP program on one record. Only call type "0" does anything; others report success.
// The launcher holder is released afterwards.
bool CallERPProgram(TERPComponentHolder &holder, const TProcessValues &values, qint64 windowHandle,
                    const QString &callType, const QString &programId, QString &message,
                    const QString &keyValues, const QString &parameterText);

// The product service an open-API call goes to (from the selected bill type).
struct TOAPService final {
    QString URL;    // may hold placeholders
    QString Header; // one "name=value" per line; may hold placeholders
};

// Why an open-API call failed.
enum class TOAPErrorKind {
    None,      // it succeeded
    Request,   // the request could not be built safely: nothing was sent
    Transport, // no answer came (the service not reached, the connection lost, a time-out): the
               // service may still have acted on the request
    Answer,    // the service answered: an error status, a refusal, or an answer that cannot be read
};

// The ERP open-API call. Product-service mode (any service name but "br.oapi.universal") posts
// `body` with the service's headers; universal mode builds its own request from `method` and
// `parameters`. On failure result[0] is always a message, and `errorKind` (when given) says why;
// on success it is None.
bool CallOAPService(const TProcessValues &values, const TOAPService &service, const QString &serviceName,
                    QStringList &result, const QStringList &parameters, const QString &method,
                    const QString &body, TOAPErrorKind *errorKind = nullptr);

} // namespace kovamind
