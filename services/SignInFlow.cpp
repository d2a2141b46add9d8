/*
 * Runs the sign-in steps for the enable-page form, the two prompt kinds and the silent renewal at
 * start, then stores the result in the settings file. Every outside call goes through a
 * TSignInServices function object, and a missing one counts as a refusal, so a partly filled set
 * fails instead of crashing. The form and prompt paths share the same order: SignInInputHint, then
 * an identity or directory check, then checkToken. Hints are collected in the order the window
 * should show them. Any std::exception thrown along the way ends as the generic account-failure
 * hint.
 */
#include "services/SignInFlow.h"

#include "core/Crypto.h"
#include "core/Settings.h"
#include "services/TextHelpers.h"

#include <exception>

namespace kovamind {
namespace {

// Appended last on any refused account or caught exception, after any hint the service itself
// returned.
const QString kAccountFailed = QStringLiteral("帳號/密碼驗證失敗，請重新輸入");
const QString kTokenUnusable = QStringLiteral("啟用碼無法使用");

// Section name shared by every write in this file; all sign-in values live under it.
QString Setting()
{
    return QStringLiteral("Setting");
}

} // namespace

QString SignInInputHint(const QString &email, const QString &password, TSignInField *focus)
{
    // The e-mail is checked first, so with both fields bad only the e-mail hint is returned and
    // focus goes to the e-mail field.
    TSignInField field = TSignInField::None;
    QString hint;
    if (!IsValidEMail(email)) {
        hint = QStringLiteral("E-Mail格式有問題，請重新輸入");
        field = TSignInField::EMail;
    } else if (password.isEmpty()) {
        hint = QStringLiteral("密碼不可空白，請重新輸入");
        field = TSignInField::Password;
    }
    if (focus)
        *focus = field;
    return hint;
}

TSignInOutcome FormSignIn(const QString &email, const QString &password, const TSignInServices &services)
{
    TSignInOutcome outcome;
    try {
        // The input check sets focus itself; on a bad input no service is called at all.
        const QString inputHint = SignInInputHint(email, password, &outcome.focus);
        if (!inputHint.isEmpty()) {
            outcome.hints.append(inputHint);
            return outcome;
        }
        QString token;
        QString hint;
        // showHints is true here so the identity service may show its own messages; a hint it
        // returns is still listed before the failure hint.
        const bool signedIn = services.iamSignIn && services.iamSignIn(email, password, true, token, hint);
        if (!hint.isEmpty())
            outcome.hints.append(hint);
        if (!signedIn) {
            // Focus goes back to the e-mail field on a refused account, even when the password was
            // the wrong part.
            outcome.hints.append(kAccountFailed);
            outcome.focus = TSignInField::EMail;
            return outcome;
        }
        QString tokenHint;
        // A missing checkToken counts as an unusable token, so a sign-in never succeeds without
        // the check.
        if (!services.checkToken || !services.checkToken(token, tokenHint)) {
            if (!tokenHint.isEmpty())
                outcome.hints.append(tokenHint);
            outcome.hints.append(kTokenUnusable);
            outcome.focus = TSignInField::EMail;
            return outcome;
        }
        outcome.success = true;
        outcome.token = token;
    } catch (const std::exception &) {
        outcome.success = false;
        outcome.hints.append(kAccountFailed);
    }
    return outcome;
}

TSignInOutcome PromptSignIn(int kind, const QString &rawEMail, const QString &rawPassword,
                            const TSignInServices &services)
{
    TSignInOutcome outcome;
    // Set before any check so every early return asks the window to show the prompt again; it is
    // cleared only on full success.
    outcome.reopenPrompt = true;
    try {
        // Unlike FormSignIn, the prompt trims both inputs, so a password with outer spaces is
        // checked and stored without them.
        const QString email = rawEMail.trimmed();
        const QString password = rawPassword.trimmed();
        const QString inputHint = SignInInputHint(email, password, &outcome.focus);
        if (!inputHint.isEmpty()) {
            outcome.hints.append(inputHint);
            return outcome;
        }
        QString token;
        if (kind == kSignInQAPrompt) {
            QString hint;
            const bool signedIn =
                services.iamSignIn && services.iamSignIn(email, password, true, token, hint);
            if (!hint.isEmpty())
                outcome.hints.append(hint);
            if (!signedIn) {
                outcome.hints.append(kAccountFailed);
                return outcome;
            }
        } else if (kind == kSignInDirectory) {
            // The directory route is allowed only from a local address matching the
            // company-network prefixes; with no localAddress service an empty address goes to that
            // check.
            const QString address = services.localAddress ? services.localAddress() : QString();
            if (!IsCompanyNetworkAddress(address, services.companyNetworkPrefixes)) {
                outcome.hints.append(QStringLiteral("必須使用Tavrel內部網路才能做驗證"));
                return outcome;
            }
            // Without a directorySignIn service a default-constructed result is tested for
            // success.
            const TDirectoryResult directory =
                services.directorySignIn ? services.directorySignIn(email, password) : TDirectoryResult{};
            if (!directory.success) {
                outcome.dialogText = directory.dialogText;
                outcome.hints.append(kAccountFailed);
                return outcome;
            }
            // A directory sign-in yields no token of its own; the fixed directoryToken from the
            // services is checked and stored instead.
            token = services.directoryToken;
        } else {
            // Any other kind, the form kind included, is refused on the prompt path.
            outcome.hints.append(kAccountFailed);
            return outcome;
        }
        QString tokenHint;
        if (!services.checkToken || !services.checkToken(token, tokenHint)) {
            if (!tokenHint.isEmpty())
                outcome.hints.append(tokenHint);
            outcome.hints.append(kTokenUnusable);
            return outcome;
        }
        outcome.success = true;
        outcome.reopenPrompt = false;
        outcome.token = token;
    } catch (const std::exception &) {
        outcome.success = false;
        outcome.hints.append(kAccountFailed);
    }
    return outcome;
}

TSignInPromptLayout SignInPromptLayout(int kind, const QString &inputEMail)
{
    // Only the title and second message depend on kind; an unknown kind gets no title and only the
    // enable-information message.
    TSignInPromptLayout layout;
    if (kind == kSignInQAPrompt) {
        layout.title = QStringLiteral("您好，請輸入Filora訂閱帳號做驗證");
    } else if (kind == kSignInDirectory) {
        layout.title = QStringLiteral("您好，需要輸入您的TavrelMail帳號做驗證");
        layout.secondMessage = QStringLiteral("請確認目前使用的網路是Tavrel內部網路");
    } else {
        layout.secondMessage = QStringLiteral("請輸入啟用資訊");
    }
    layout.row1Text = inputEMail;
    return layout;
}

bool StoreSignIn(const QString &email, const QString &token, const QString &password, int kind,
                 QString *error)
{
    // Stays empty for every kind but the QA prompt, so writing it below clears a password
    // remembered by an earlier sign-in.
    QString stored;
    if (kind == kSignInQAPrompt) {
        QString cipherError;
        stored = EncryptPassword(password, PasswordKeyText(), &cipherError);
        // Not remembered (too long, or no key text): the user is told, the account still works.
        if (stored.isEmpty() && error)
            *error = password.toUtf8().size() > 16
                         ? QStringLiteral("密碼超過16個位元組，無法記住密碼，下次啟動需要重新驗證")
                         : QStringLiteral("無法記住密碼，下次啟動需要重新驗證");
    }
    // The && chain stops at the first failed write and leaves later keys as they were; the token
    // goes in as Base64 of its UTF-8 bytes. A write failure replaces any password message in
    // error.
    const bool ok = WriteSettingAlways(Setting(), QStringLiteral("E-Mail"), email) &&
                    WriteSettingAlways(Setting(), QStringLiteral("Token"),
                                       QString::fromLatin1(token.toUtf8().toBase64())) &&
                    WriteSettingAlways(Setting(), QStringLiteral("PToken"), stored) &&
                    WriteSettingAlways(Setting(), QStringLiteral("RegType"), QString::number(kind));
    if (!ok && error)
        *error = QStringLiteral("無法寫入設定檔");
    return ok;
}

bool StoreRenewedToken(const QString &token)
{
    return WriteSettingAlways(Setting(), QStringLiteral("Token"),
                              QString::fromLatin1(token.toUtf8().toBase64()));
}

TReSignInResult ReSignInAtStart(int storedKind, const QString &storedToken, const QString &storedEMail,
                                const QString &storedPassword, const TSignInServices &services)
{
    TReSignInResult result;
    try {
        // Only a stored QA-prompt account with both services present is considered; otherwise
        // every field of result keeps its default.
        if (storedKind != kSignInQAPrompt || !services.checkToken || !services.iamSignIn)
            return result;
        QString tokenHint;
        // A token the service still accepts needs no renewal; its hint is dropped in that case.
        if (services.checkToken(storedToken, tokenHint))
            return result;
        result.hint = tokenHint;
        // Trailing zeros are stripped from the stored password before use; an empty e-mail or
        // password ends here with attempted false but the token check's hint kept.
        const QString password = StripTrailingZeros(storedPassword);
        if (storedEMail.isEmpty() || password.isEmpty())
            return result;
        result.attempted = true;
        QString token;
        // showHints false keeps the identity service silent; its hint overwrites the token
        // check's. A success with an empty token does not count as renewed.
        if (services.iamSignIn(storedEMail, password, false, token, result.hint) && !token.isEmpty()) {
            result.renewed = true;
            result.token = token;
        }
    } catch (const std::exception &) {
        result.renewed = false;
    }
    return result;
}

} // namespace kovamind
