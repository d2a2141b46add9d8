#pragma once

#include "services/DirectorySignIn.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kovamind {

// Sign-in kinds (setting "RegType").
enum TSignInKind : int {
    kSignInForm = 0,      // enable page form, identity service
    kSignInQAPrompt = 1,  // prompt for a document-QA account, identity service
    kSignInDirectory = 2, // prompt for the company directory
};

enum class TSignInField { None, EMail, Password };

// The outside calls a sign-in needs; the window fills them with the real services, tests with
// fakes.
struct TSignInServices final {
    std::function<bool(const QString &email, const QString &password, bool showHints, QString &token,
                       QString &hint)>
        iamSignIn;
    // The knowledge service's token check; `hint` gets the check's own hint ("找不到啟用碼" for
    // an empty token), shown before the caller's.
    std::function<bool(const QString &token, QString &hint)> checkToken;
    std::function<TDirectoryResult(const QString &user, const QString &password)> directorySignIn;
    std::function<QString()> localAddress;
    QString companyNetworkPrefixes = QStringLiteral("10.");
    QString directoryToken; // the fixed access token of directory sign-ins
};

// The outcome of one attempt, for the window to act on.
struct TSignInOutcome final {
    bool success = false;
    QString token;
    QStringList hints;  // fading hints, in the order they are shown
    QString dialogText; // the directory's own failure dialog (shown before the hints)
    TSignInField focus = TSignInField::None;
    bool reopenPrompt = false;
};

// The e-mail and password check shared by the form and the prompt: the hint, or empty.
QString SignInInputHint(const QString &email, const QString &password, TSignInField *focus = nullptr);

// Enable page form (kind 0).
TSignInOutcome FormSignIn(const QString &email, const QString &password, const TSignInServices &services);
// The prompt's "確定" (kind 1 or 2); the inputs are trimmed here. A failure asks for the prompt
// again with the same kind.
TSignInOutcome PromptSignIn(int kind, const QString &email, const QString &password,
                            const TSignInServices &services);

// What the sign-in prompt shows for a kind.
struct TSignInPromptLayout final {
    QString title;
    QString secondMessage;
    QString row1Caption = QStringLiteral("郵件帳號");
    QString row1Text;
    QString row1Placeholder = QStringLiteral("輸入格式: user@example.com");
    QString row2Caption = QStringLiteral("密碼");
    QString row2Placeholder = QStringLiteral("請輸入密碼");
};
TSignInPromptLayout SignInPromptLayout(int kind, const QString &inputEMail);

// Stores a successful sign-in in the settings file: "E-Mail", "Token" (Base64), "RegType", and
// "PToken" (the encrypted password) only for kind 1, the only kind signed in again silently; for
// the other kinds a stored password is removed. False with `error` when a write failed.
bool StoreSignIn(const QString &email, const QString &token, const QString &password, int kind,
                 QString *error = nullptr);
// Writes a renewed token ("Token", Base64).
bool StoreRenewedToken(const QString &token);

struct TReSignInResult final {
    bool attempted = false;
    bool renewed = false;
    QString token; // the new token when renewed
    QString hint;  // a service message to show (the public-key step's, even when silent)
};
// At start: a stored kind-1 account whose token the knowledge service refuses signs in again
// silently with the stored password. Nothing is tried for other kinds or without a password.
TReSignInResult ReSignInAtStart(int storedKind, const QString &storedToken, const QString &storedEMail,
                                const QString &storedPassword, const TSignInServices &services);

} // namespace kovamind
