#pragma once

#include <QString>

namespace kovamind {

// Where and as whom the program signs in to the identity service.
struct TIAMConfig final {
    QString baseUrl;    // e.g. "https://iam.example" (the fixed paths are appended)
    QString authApp;    // application token, header Tav-Middleware-Auth-App
    QString passwordIV; // the fixed 16-character initialisation vector of the password hash
};

// The site's identity-service address and IV (defaults file) and the loaded IAMAuthApp
// credential. UI thread (reads the process values).
TIAMConfig IAMConfigFromSettings();

// Signs in to the identity service with the RSA/AES key exchange and returns its access token.
// `hint` receives the message to show as a hint (empty: nothing to show); hints are given only
// when `showHints` is true, except the public-key step's service message, which is always given.
// Credentials, keys and the password never reach the log.
bool IAMSignIn(const TIAMConfig &config, const QString &email, const QString &password, bool showHints,
               QString &token, QString &hint);

} // namespace kovamind
