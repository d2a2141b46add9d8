#pragma once

#include <QString>
#include <QStringList>

namespace kovamind {

// The scrambler of stored application keys (settings file and database key columns): every UTF-8
// byte of the value combined by exclusive-or with every byte of the key word, then Base64. An empty
// key means the configured default key word ("ScramblerKeyWord"); an empty value is stored as the
// scrambled text "(null)".
QString EncryptValue(const QString &key, const QString &plain);
QString DecryptValue(const QString &key, const QString &stored);

// The cipher of the stored password: AES-256 on one 16-byte block (the password's UTF-8 bytes,
// zero-filled), key from the key text's bytes repeated to 32, result as 32 upper-case hex digits.
// A password of more than 16 UTF-8 bytes does not fit the block, and an empty key text would be a
// key of zeros: the result is empty and `error` says why (nothing weak or truncated is stored).
QString EncryptPassword(const QString &plain, const QString &keyText, QString *error = nullptr);
// Reverses EncryptPassword. The text keeps the zero characters that fill a short password (see
// StripTrailingZeros). Empty with `error` set on failure.
QString DecryptPassword(const QString &hex, const QString &keyText, QString *error = nullptr);
QString StripTrailingZeros(const QString &text);

// The configured key word of the scrambler and key text of the password cipher.
QString ScramblerKeyWord();
QString PasswordKeyText();
// The names of those two that the site defaults lack (an error at start: no password is stored).
QStringList MissingSiteKeyWords();

}  // namespace kovamind
