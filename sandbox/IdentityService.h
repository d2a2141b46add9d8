#pragma once

#include <QString>

namespace sandbox {

struct TSandboxContext;
class TSandboxStore;

// The identity service: public key, AES key and login with the RSA/AES key exchange, a user
// store and issued access tokens.
void RegisterIdentityService(TSandboxContext &context);

// The application credential the service expects in Tav-Middleware-Auth-App.
QString IdentityAuthApp();
// The fixed access token of directory sign-ins (accepted like an issued token).
QString SandboxApplicationToken();
// The 16-character initialisation vector of the password hash.
QString IdentityPasswordIV();
// True for a token the identity service issued or the fixed application token: what the
// knowledge and document-QA services accept.
bool IsAcceptedAccessToken(TSandboxStore &store, const QString &token);
// Adds or replaces a user of the identity service (tests and demo data).
bool AddIdentityUser(TSandboxStore &store, const QString &userID, const QString &name,
                     const QString &password);

} // namespace sandbox
