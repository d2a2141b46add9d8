/*
 * Decides whether the current ERP user may open the ERP attachments named in a source list.
 * CheckERPAttachmentRights gets its ERP access through TERPRightsAccess: a creation flag, a
 * company-database lookup and a query function. CheckERPAttachmentRightsOnMachine supplies these
 * from a launcher component that it creates and releases around one check. For each ERP source,
 * ERPRightsQuery builds one rights query and ERPRightsRowsAllow judges the rows. The first source
 * that fails ends the check.
 */
#include "services/ERPAttachmentRights.h"

#include "services/ERPAccess.h"

#include "services/AnswerServices.h"

#include <QRegularExpression>

#include <exception>

namespace kovamind {

QString ERPRightsQuery(const QString &databaseName, const QString &documentID, const QString &revision,
                       const QString &erpUserID)
{
    // Unlike IsPlainSqlIdentifier, this allows a leading digit; an empty name or one with any
    // other character gives an empty query, which the caller treats as denial.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!identifier.match(databaseName).hasMatch())
        return {};
    return QStringLiteral("SELECT MF001, MF005, MG002, MG004, MG010 From ") + databaseName +
           QStringLiteral("..ADMMF ") + QStringLiteral("Left join ATTACH on DocID=") + SqlQuote(documentID) +
           QStringLiteral(" and Revision=") + SqlQuote(revision) + QStringLiteral(" ") +
           QStringLiteral("Left Join ") + databaseName +
           QStringLiteral("..ADMMG on MF001=MG001 and MG002=ATTACH.Parent ") +
           QStringLiteral("Where MF001=") + SqlQuote(erpUserID) + QStringLiteral(" ");
}

bool ERPRightsRowsAllow(const QList<TERPRow> &rows)
{
    for (const TERPRow &row : rows) {
        if (row.value(QStringLiteral("MF001")).trimmed().isEmpty())
            continue;
        // The first row with a user code decides alone. An MF005 other than "Y" allows at once;
        // with "Y", MG004 must be "Y" and MG010 must start with "Y", blanks counting as "N" and
        // "NNN". So MG010 "YNN" allows, and a blank MG004 denies.
        if (row.value(QStringLiteral("MF005")).trimmed() != QLatin1String("Y"))
            return true;
        QString mg004 = row.value(QStringLiteral("MG004")).trimmed();
        QString mg010 = row.value(QStringLiteral("MG010")).trimmed();
        if (mg004.isEmpty())
            mg004 = QStringLiteral("N");
        if (mg010.isEmpty())
            mg010 = QStringLiteral("NNN");
        return mg004 == QLatin1String("Y") && mg010.startsWith(QLatin1Char('Y'));
    }
    // No row with a user code means denied.
    return false;
}

TERPRightsResult CheckERPAttachmentRights(const QString &sources, const TERPRightsAccess &access)
{
    TERPRightsResult result;
    try {
        QStringList erpPieces;
        for (const QString &piece : sources.split(QString::fromUtf16(kSourceSeparator)))
            if (piece.startsWith(QLatin1String("ERP-->")))
                erpPieces.append(piece);
        // Without any ERP source the answer is allowed, without touching the ERP.
        if (erpPieces.isEmpty()) {
            result.allowed = true;
            return result;
        }
        if (!access.componentCreated || !access.simpleSql || !access.companyDatabase)
            return result;
        const QString fields = QStringLiteral("MF001,MF005,MG002,MG004,MG010");
        for (const QString &piece : std::as_const(erpPieces)) {
            // "ERP-->D001-->2-->C01" splits into ERP, D001, 2 and C01; if any of the last three is
            // missing or empty, the check returns before allowed is set.
            const QStringList parts = piece.split(QStringLiteral("-->"));
            const QString documentID = parts.value(1);
            const QString revision = parts.value(2);
            const QString companyID = parts.value(3);
            if (documentID.isEmpty() || revision.isEmpty() || companyID.isEmpty())
                return result;
            const QString databaseName = access.companyDatabase(companyID);
            if (databaseName.isEmpty())
                return result;
            const QString sql = ERPRightsQuery(databaseName, documentID, revision, access.erpUserID);
            if (sql.isEmpty())
                return result;
            QList<TERPRow> rows;
            QString error;
            // Only a failed query sets the hint; other denials leave it empty.
            if (!access.simpleSql(sql, fields, rows, error)) {
                result.hint = QStringLiteral("無法呼叫ERP元件，請檢查ERP是否有安裝且可運行");
                return result;
            }
            if (!ERPRightsRowsAllow(rows))
                return result;
        }
        result.allowed = true;
    } catch (const std::exception &) {
        result.allowed = false;
    }
    return result;
}

TERPRightsResult CheckERPAttachmentRightsOnMachine(const QString &sources, const QString &erpUserID)
{
    TERPRightsAccess access;
    access.erpUserID = erpUserID;
    TERPComponentHolder holder;
    QString error;
    // This fails on the UI thread or without an ERP, and any ERP source is then denied.
    access.componentCreated = CreateERPComponent(holder, QStringLiteral("HelmC"), error);
    if (access.componentCreated) {
        // The lambdas capture the local holder by reference, so they are valid only during the
        // CheckERPAttachmentRights call below.
        access.companyDatabase = [&holder](const QString &companyID) {
            return FindCompanyDatabase(holder, companyID);
        };
        access.simpleSql = [&holder](const QString &sql, const QString &fields, QList<TERPRow> &rows,
                                     QString &callError) {
            QString e;
            const TERPRows found = QueryERP(holder, sql, fields, &e);
            if (!e.isEmpty()) {
                callError = e;
                return false;
            }
            // Columns are matched by position to the trimmed names of the field list:
            // "MF001,MF005" with row [U1, Y] gives MF001=U1 and MF005=Y; a short row leaves the
            // missing values empty.
            const QStringList names = fields.split(QLatin1Char(','));
            for (const QStringList &row : found) {
                TERPRow named;
                for (int i = 0; i < names.size(); ++i)
                    named.insert(names[i].trimmed(), row.value(i));
                rows.append(named);
            }
            return true;
        };
    }
    const TERPRightsResult result = CheckERPAttachmentRights(sources, access);
    holder.Release(); // the component is created anew for its next use
    return result;
}

} // namespace kovamind
