#pragma once

#include "services/PlatformServer.h"

#include <QString>

namespace kovamind {

// The stored form of a password typed into the profile: the lowercase hexadecimal MD5 of its
// characters as ASCII bytes. An empty text keeps the stored password (digest stays empty, true).
// A text with a character outside ASCII is refused with `error` set, since the digest would turn
// every such character into the same byte.
bool ProfilePasswordDigest(const QString &typed, QString &digest, QString &error);

// Copies the profile's edits into the record; an empty digest keeps the record's Password.
void ApplyProfileEdits(TUserInfo &user, const QString &name, const QString &passwordDigest,
                       const QString &phone);

} // namespace kovamind
