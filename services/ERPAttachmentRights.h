#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

namespace kovamind {

// One row of the rights query, by field name (MF001, MF005, MG002, MG004, MG010).
using TERPRow = QMap<QString, QString>;

// Runs a query through the ERP data-access component. False with `error` set when the call fails.
using TERPSimpleSql =
    std::function<bool(const QString &sql, const QString &fields, QList<TERPRow> &rows, QString &error)>;

// What the rights check needs from the ERP layer, gathered on the UI thread.
struct TERPRightsAccess final {
    bool componentCreated = false; // the ERP work-centre component could be created
    // The database of a company id (each reference names its own company); empty when the ERP
    // knows no such company.
    std::function<QString(const QString &companyID)> companyDatabase;
    QString erpUserID;
    TERPSimpleSql simpleSql;
};

struct TERPRightsResult final {
    bool allowed = false;
    QString hint; // shown on the main window when the component call failed
};

// The rights query of one attachment for one ERP user. Empty when the database name is not a
// plain identifier (it is inserted as a name, not as a literal).
QString ERPRightsQuery(const QString &databaseName, const QString &documentID, const QString &revision,
                       const QString &erpUserID);

// The decision over the query's rows: the first row with a user id decides; a user without the
// document-rights flag is allowed, one with it needs MG004 "Y" and MG010 starting with "Y".
bool ERPRightsRowsAllow(const QList<TERPRow> &rows);

// Allowed only when every "ERP-->" piece of the sources is allowed for the user, each checked in
// the database of its own company. Refused when the component cannot be created, a piece lacks its
// document id, revision or company id, its company is unknown, or a query fails. Sources without any ERP
// piece are allowed (there is nothing to check).
TERPRightsResult CheckERPAttachmentRights(const QString &sources, const TERPRightsAccess &access);

// The same check with the ERP components of this machine for `erpUserID`: creates its own launcher
// component and releases it afterwards. Worker threads only (the component is refused on the UI
// thread, which refuses the sources).
TERPRightsResult CheckERPAttachmentRightsOnMachine(const QString &sources, const QString &erpUserID);

} // namespace kovamind
