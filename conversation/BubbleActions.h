#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace kovamind {

// Result of the attachment lookup through the ERP data-access object.
struct TAttachLookup final {
    enum class TStatus {
        Found,       // FirstRow holds the first row
        NoComponent, // the ERP component could not be created
        NoRow,       // the result was not a non-empty array of rows
        CallFailed,  // the call raised an error (ErrorText)
    };
    TStatus Status = TStatus::NoRow;
    QStringList FirstRow; // Parent, CompanyID, UserID, KeyFields, KeyValues
    QString ErrorText;
};

// What the ERP launcher is asked to open.
struct TExecWorkRequest final {
    QString ERPUserID;
    QString CompanyID;
    QString ProgramID; // "Parent" of the attachment
    qint32 WindowHandle = 0;
    QString Condition; // the record condition (BuildKeyCondition)
};

// Result of the launcher call.
struct TExecWorkResult final {
    bool Raised = false; // the call raised an error (ErrorText)
    QString ErrorText;
    int Result = 0;
};

// Result of creating the launcher and checking an ERP account with it.
struct TCheckUserResult final {
    bool Created = false; // false: the component could not be created (ErrorText)
    QString ErrorText;
    int Result = 0; // the integer answer of the account check
};

// The outside operations a chat bubble starts. The main window fills them with the platform
// server and the ERP layer; tests fill them with fakes. An empty member does nothing and fails.
struct TBubbleActions final {
    // Sends one feedback record; called on a worker thread, so it must touch no window.
    std::function<bool(const QString &email, const QString &msgId, const QString &feedback, QString &message)>
        UpdateConversation;
    // Creates the ERP launcher component and checks the account and password with it.
    std::function<TCheckUserResult(const QString &account, const QString &password)> CheckUserAndDevice;
    // Runs the attachment lookup (SQL text and field list) through the ERP data-access object.
    std::function<TAttachLookup(const QString &sql, const QString &fields)> GetAttachInfo;
    // Opens an ERP program through the launcher.
    std::function<TExecWorkResult(const TExecWorkRequest &request)> ExecWork;
};

} // namespace kovamind
