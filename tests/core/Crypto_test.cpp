#include "core/Crypto.h"
#include "core/Defaults.h"

#include <gtest/gtest.h>

using namespace kovamind;

namespace {
const QString kKeyText = QStringLiteral("KovamindPasswordKey21");
}

TEST(PasswordCipher, KnownBlocksAndRoundTrip)
{
    // AES-256 of the zero block under the key 00..1F (computed independently with the openssl tool).
    QString key32;
    for (int i = 0; i < 32; ++i)
        key32.append(QChar(i));
    EXPECT_EQ(EncryptPassword(QString(), key32), QStringLiteral("F29000B62A499FD0A9F39A6ADD2E7780"));
    // A 21-character key text repeats itself to 32 bytes.
    const QString hex = EncryptPassword(QStringLiteral("abcde"), kKeyText);
    EXPECT_EQ(hex, QStringLiteral("92BA5D6461463849BE6D557EB573B1E2"));

    const QString back = DecryptPassword(hex, kKeyText);
    EXPECT_EQ(back, QStringLiteral("abcde") + QString(11, QChar(0)));
    EXPECT_EQ(StripTrailingZeros(back), QStringLiteral("abcde"));
    const QString sixteen = QStringLiteral("密碼密碼密A");  // 5 x 3 + 1 = 16 UTF-8 bytes
    EXPECT_EQ(DecryptPassword(EncryptPassword(sixteen, kKeyText), kKeyText), sixteen);
}

TEST(PasswordCipher, Failures)
{
    QString error;
    EXPECT_TRUE(EncryptPassword(QStringLiteral("seventeen-bytes!!"), kKeyText, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(DecryptPassword(QStringLiteral("ABC"), kKeyText, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("The hexadecimal string must have an even length"));
    error.clear();
    EXPECT_TRUE(DecryptPassword(QStringLiteral("ZZ"), kKeyText, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(ValueScrambler, RoundTripsAndKeyRules)
{
    SetDefaultsForTests({{QStringLiteral("ScramblerKeyWord"), QStringLiteral("KovamindScrambleWord1")}});
    const QString key = QStringLiteral("KovamindScrambleWord1");
    struct Case {
        const char *plain;
    };
    for (const char *plain : {"", "sk-abc123", "含中文的金鑰", "a=b;c$$d"}) {
        const QString text = QString::fromUtf8(plain);
        const QString stored = EncryptValue(key, text);
        EXPECT_EQ(DecryptValue(key, stored), text) << plain;
        EXPECT_EQ(EncryptValue(QString(), text), stored) << "empty key uses the configured word";
    }
    // XOR of "(null)" with the key word, then Base64: an empty value is never stored as empty text.
    EXPECT_FALSE(EncryptValue(key, QString()).isEmpty());
    // Another key gives other characters, not an error.
    const QString other = DecryptValue(QStringLiteral("x"), EncryptValue(key, QStringLiteral("secret")));
    EXPECT_NE(other, QStringLiteral("secret"));
    EXPECT_EQ(other.size(), 6);
    // ASCII values keep one byte per character.
    EXPECT_EQ(QByteArray::fromBase64(EncryptValue(key, QStringLiteral("abc")).toLatin1()).size(), 3);
}
