/*
 * Builds the real TBubbleActions as a shared read-only set of lambdas. The rating call posts to
 * the platform server using a copy of the process values taken under TSharedValues' lock, so it
 * can run on a worker thread. Each of the three ERP calls creates its own component holder inside
 * the lambda and uses it for that one call. A failure to create the component, or an error text
 * the call set, is reported through the returned structure.
 */
#include "conversation/BubbleActionsWiring.h"

#include "conversation/TalkMsgRules.h"
#include "services/ERPAccess.h"
#include "services/PlatformServer.h"

namespace kovamind {

std::shared_ptr<const TBubbleActions> RealBubbleActions(std::shared_ptr<const TSharedValues> shared)
{
    auto actions = std::make_shared<TBubbleActions>();
    // The rating names the account the answer was recorded with (the button's detail text).
    actions->UpdateConversation = [shared](const QString &email, const QString &msgId,
                                           const QString &feedback, QString &message) {
        // Copy() takes a snapshot under the mutex, so this worker-thread call never reads values
        // that the UI thread is refreshing.
        const QString reply = CallPlatformMethod(shared->Copy(), QStringLiteral("UpdateConversation"),
                                                 UpdateConversationBody(email, msgId, feedback), true, true);
        // A failure says why: the server's word, or that it could not be reached.
        if (reply.isEmpty()) {
            // An empty reply counts as an unreachable server. The message is filled so the caller
            // can show why.
            message = QStringLiteral("無法與雲端服務連接");
            return false;
        }
        // Otherwise the reply's own verdict and message decide the result.
        return InterpretUpdateConversationReply(reply, message);
    };
    // Each ERP call makes its own component, so calls on different threads share nothing.
    actions->CheckUserAndDevice = [](const QString &account, const QString &password) {
        TCheckUserResult result;
        TERPComponentHolder holder;
        // On failure Created stays false and ErrorText carries the creation error.
        if (!CreateERPComponent(holder, QStringLiteral("HelmC"), result.ErrorText))
            return result;
        result.Created = true;
        QString user = account;
        QVariant r1;
        QVariant r2;
        QString error;
        result.Result = holder.Launcher()->CheckUserAndDevice(user, password, false, r1, r2, &error);
        // An error text replaces ErrorText only when one was set. Result keeps the check's answer
        // in either case.
        if (!error.isEmpty())
            result.ErrorText = error;
        return result;
    };
    actions->GetAttachInfo = [](const QString &sql, const QString &fields) {
        TAttachLookup lookup;
        TERPComponentHolder holder;
        QString error;
        if (!CreateERPComponent(holder, QStringLiteral("HelmC"), error)) {
            lookup.Status = TAttachLookup::TStatus::NoComponent;
            lookup.ErrorText = error;
            return lookup;
        }
        // The error is tested before the rows, so an error gives CallFailed even when rows came
        // back.
        const TERPRows rows = QueryERP(holder, sql, fields, &error);
        if (!error.isEmpty()) {
            lookup.Status = TAttachLookup::TStatus::CallFailed;
            lookup.ErrorText = error;
        } else if (rows.isEmpty()) {
            lookup.Status = TAttachLookup::TStatus::NoRow;
        } else {
            lookup.Status = TAttachLookup::TStatus::Found;
            // Only the first row is reported; further rows are dropped.
            lookup.FirstRow = rows.first();
        }
        return lookup;
    };
    actions->ExecWork = [](const TExecWorkRequest &request) {
        TExecWorkResult result;
        TERPComponentHolder holder;
        if (!CreateERPComponent(holder, QStringLiteral("HelmC"), result.ErrorText)) {
            result.Raised = true;
            return result;
        }
        QVariant answer;
        QString error;
        // Launcher() returning null means the component is not the launcher. The error text is
        // then set, and Raised follows from it below.
        if (TERPLauncher *launcher = holder.Launcher()) {
            result.Result = launcher->ExecWork(
                {request.ERPUserID, request.CompanyID, request.ProgramID, request.WindowHandle},
                request.Condition, ERPProgramOptions(), 1, answer, &error);
        } else {
            error = QStringLiteral("元件不是ERP作業啟動元件");
        }
        // The component is released before the result is examined, whether or not the call
        // succeeded.
        holder.Release(); // the component is created anew for each program call
        if (!error.isEmpty()) {
            result.Raised = true;
            result.ErrorText = error;
        }
        return result;
    };
    return actions;
}

} // namespace kovamind
