// The patch service's answers and the checks of a downloaded file: the version check, the Base64
// and signature checks, the ELF check of a new program file, its embedded version, and the
// bitness of a Windows program file.
// Part 0: its first byte says whether a signing key is configured; part 1: the answer body;
// part 2: the bytes of a downloaded file.
#include "app/KovamindUpdate.h"
#include "core/Defaults.h"
#include "core/FileVersion.h"
#include "platform/ExecutableFormat.h"
#include "tests/fuzz/FakeHttp.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/x509.h>

using namespace kovamind;

namespace {

// The Base64 DER public key of an Ed25519 key made once per process.
QString SigningKey()
{
    static const QString key = [] {
        EVP_PKEY *pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
        FUZZ_CHECK(pkey);
        unsigned char *der = nullptr;
        const int n = i2d_PUBKEY(pkey, &der);
        FUZZ_CHECK(n > 0);
        const QString text = QString::fromLatin1(QByteArray(reinterpret_cast<char *>(der), n).toBase64());
        OPENSSL_free(der);
        EVP_PKEY_free(pkey);
        return text;
    }();
    return key;
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::InitialiseFuzzProcess();
    SigningKey();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::TFuzzInput input(data, size);
    const bool signing = input.Choice(0, 2) == 1;
    const QByteArray body = input.Bytes(1);
    QMap<QString, QString> defaults{
        {QStringLiteral("PatchServiceBaseURL"), QStringLiteral("https://patch.test")}};
    if (signing)
        defaults.insert(QStringLiteral("PatchSigningPublicKey"), SigningKey());
    SetDefaultsForTests(defaults);

    // The version check (the program's own version is read from its file once, not per input).
    fuzz::SetFakeAnswers({fuzz::FakeAnswer(body)});
    const TPatchAnswer offered = RequestPatchService(
        QStringLiteral("Kovamind"),
        PatchRequestBody(QStringLiteral("Kovamind"), QStringLiteral("1.0.0.1"), QStringLiteral("1")));
    if (offered.ok)
        IsNewerVersion(offered.patchVersion, QStringLiteral("1.0.0.1"));
    QByteArray accepted;
    AcceptPatchData(offered, accepted, nullptr);

    const QString target = fuzz::FuzzFolder() + QStringLiteral("/Kovamind.db");
    QFile::remove(target);
    fuzz::SetFakeAnswers({fuzz::FakeAnswer(body)});
    if (DownloadPatchFile(QStringLiteral("Kovamind.db"), target))
        FUZZ_CHECK(QFile::exists(target));

    // The checks a new program file goes through, on the downloaded bytes as they are.
    const QString program = fuzz::FuzzFolder() + QStringLiteral("/Kovamind_New");
    const QByteArray file = input.Bytes(2);
    WriteFile(program, file);
    QString reason;
    IsExecutableForThisPlatform(program, &reason);
    const QString embedded = GetFileVersionText(program);
    if (!embedded.isEmpty())
        FUZZ_CHECK(IsFourPartVersion(embedded));
    const QString windowsProgram = fuzz::FuzzFolder() + QStringLiteral("/Kovamind.exe");
    WriteFile(windowsProgram, file);
    const int bitness = GetExecutableBitness(windowsProgram);
    FUZZ_CHECK(bitness == -1 || bitness == 32 || bitness == 64);
    IsNewerVersion(input.Text(0), QStringLiteral("1.0.0.1"));
    fuzz::TrimLogs();
    return 0;
}
