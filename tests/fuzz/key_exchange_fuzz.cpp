// The identity service's key-exchange answers: the public-key answer read into a key and used
// for encryption, the encrypted AES key decrypted with the client key, the AES key text and the
// password hash made from it, and the login answer.
// Part 0: the public-key answer; part 1: the AES-key answer; part 2: the login answer.
#include "services/IAMKeyExchange.h"
#include "services/RestCall.h"
#include "tests/fuzz/FakeHttp.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"

using namespace kovamind;

namespace {

// One client key pair per process: making one per input would leave no time for the readers.
EVP_PKEY *ClientKey()
{
    static const TPKey key = GenerateClientKey();
    FUZZ_CHECK(key);
    return key.get();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::InitialiseFuzzProcess();
    ClientKey();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::TFuzzInput input(data, size);
    const QString headers = QStringLiteral("Tav-Middleware-Auth-App;;app");

    QString serverKeyText;
    fuzz::SetFakeAnswers({fuzz::FakeAnswer(input.Bytes(0))});
    if (CallRESTService(QStringLiteral("https://iam.test/api/iam/v2/identity/publickey"),
                        QStringLiteral("GET"), headers, serverKeyText, QStringLiteral("publicKey"),
                        QString())) {
        const TPKey serverKey = ReadPublicKeyPem(ServerKeyPem(serverKeyText));
        if (serverKey)
            RsaEncryptChunks(serverKey.get(), PemBodyLine(PublicKeyPem(ClientKey())));
    }

    QString encryptedAesKey;
    fuzz::SetFakeAnswers({fuzz::FakeAnswer(input.Bytes(1))});
    if (CallRESTService(QStringLiteral("https://iam.test/api/iam/v2/identity/aeskey"), QStringLiteral("POST"),
                        headers, encryptedAesKey, QStringLiteral("encryptAesKey"), QStringLiteral("{}"))) {
        const QByteArray cipher = QByteArray::fromBase64(encryptedAesKey.toLatin1());
        const QString aesKeyText = AesKeyText(RsaDecryptBlocks(ClientKey(), cipher));
        PasswordHash(QStringLiteral("Demo1234"), aesKeyText, QStringLiteral("KovamindIAM-IV16"));
    }
    // The AES key text and hash from any decrypted bytes (the RSA step above rarely lets fuzzed
    // bytes through).
    const QString aesKeyText = AesKeyText(input.Bytes(1));
    const QString hash =
        PasswordHash(QStringLiteral("Demo1234"), aesKeyText, QStringLiteral("KovamindIAM-IV16"));
    FUZZ_CHECK(SixteenBytes(aesKeyText).size() == 16);
    (void)hash;

    QString token;
    fuzz::SetFakeAnswers({fuzz::FakeAnswer(input.Bytes(2))});
    CallRESTService(QStringLiteral("https://iam.test/api/iam/v2/identity/login"), QStringLiteral("POST"),
                    headers, token, QStringLiteral("token"), QStringLiteral("{}"));
    return 0;
}
