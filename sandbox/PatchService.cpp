/*
 * Serves files from the data folder's patch subfolder over one POST route, signing each with an
 * Ed25519 key, and logs every request whose body is a JSON object in the table PatchRequests.
 * RegisterPatchService runs once: it creates the folder, loads or creates the key under tls,
 * creates the table and registers the route, whose lambda keeps copies of the folder, key and
 * store pointer. A request is logged first. The named file, if its name is allowed and the file
 * opens, is then returned with its version and, unless only the version is asked for, its Base64
 * bytes and a signature over those bytes. The key's public half is published in the client
 * defaults.
 */
#include "sandbox/PatchService.h"

#include "core/FileVersion.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QVariant>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace sandbox {
namespace {

using ojson = nlohmann::ordered_json;

// Deleters that let std::unique_ptr and std::shared_ptr release OpenSSL objects with their
// matching free calls.
struct PKeyFree final {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct BioFree final {
    void operator()(BIO *b) const { BIO_free(b); }
};
struct MdCtxFree final {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};
using TKey = std::shared_ptr<EVP_PKEY>;

// The Ed25519 key the sandbox signs its files with, kept in the data folder across runs.
TKey LoadOrCreateSigningKey(const QString &path)
{
    QFile file(path);
    // An existing file is used only if it parses as a PEM private key; a file that is unreadable
    // or does not parse falls through and is replaced by a new key.
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray pem = file.readAll();
        std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
        if (EVP_PKEY *key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr))
            return TKey(key, PKeyFree());
    }
    // The new key is returned even if writing the file below fails, and then the next start makes
    // yet another key.
    TKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), PKeyFree());
    if (!key)
        throw std::runtime_error("cannot create the patch signing key");
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    // The pointer refers into the BIO's own buffer and stays valid only while bio lives.
    const long size = BIO_get_mem_data(bio.get(), &data);
    QFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        // Access is narrowed to the owner's read and write before the key bytes are written.
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.write(data, size);
    }
    return key;
}

QByteArray PublicKeyDer(EVP_PKEY *key)
{
    unsigned char *der = nullptr;
    // With der null, i2d_PUBKEY allocates the buffer and returns the DER length; the bytes are
    // copied and the buffer is freed.
    const int size = i2d_PUBKEY(key, &der);
    if (size <= 0)
        return {};
    QByteArray out(reinterpret_cast<const char *>(der), size);
    OPENSSL_free(der);
    return out;
}

QByteArray Sign(EVP_PKEY *key, const QByteArray &data)
{
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    size_t size = 0;
    // Ed25519 signs in one shot with no separate digest, so the digest argument is null and
    // EVP_DigestSign runs twice: first to learn the size, then to write. Any failure gives an
    // empty array.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &size, reinterpret_cast<const unsigned char *>(data.constData()),
                       size_t(data.size())) != 1)
        return {};
    QByteArray signature(qsizetype(size), '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &size,
                       reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size())) != 1)
        return {};
    signature.resize(qsizetype(size));
    return signature;
}

bool IsPlainFileName(const QString &name)
{
    // Refuses names that would leave the patch folder or name a folder: empty, ".", "..", or any
    // forward or back slash.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QString VersionOf(const QString &path)
{
    QFile side(path + QStringLiteral(".version"));
    if (side.open(QIODevice::ReadOnly))
        return QString::fromUtf8(side.readAll()).trimmed();
    const QString embedded = kovamind::GetFileVersionText(path);
    return embedded.isEmpty() ? QStringLiteral("1.0.0.0") : embedded;
}

std::string Text(const ojson &body, const char *name)
{
    // A missing or non-string member gives an empty string, so a numeric OnlyGetVersion of 1 reads
    // as empty and the data is still sent.
    const auto it = body.find(name);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

QString PatchFilesFolder(const QString &dataFolder)
{
    return dataFolder + QStringLiteral("/patch");
}

void RegisterPatchService(TSandboxContext &context)
{
    const QString folder = PatchFilesFolder(context.dataFolder);
    QDir().mkpath(folder);
    const TKey key = LoadOrCreateSigningKey(context.dataFolder + QStringLiteral("/tls/patch-signing.key"));
    TSandboxStore *store = context.store;
    store->ExecScript(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS PatchRequests (ID INTEGER PRIMARY KEY AUTOINCREMENT, FileName TEXT, "
        "LocalVersion TEXT, OnlyGetVersion TEXT, RequestedAt TEXT)"));

    context.Route(
        "POST",
        R"(/PatchFileService/PatchFileService\.dll/datasnap/rest/TServerMethods1/GetFileVersion/([^/]+))",
        [folder, key, store](const httplib::Request &req, httplib::Response &res) {
            // Parsing without exceptions marks bad JSON as discarded, which is answered with 400
            // like any non-object.
            const ojson body = ojson::parse(req.body, nullptr, false);
            if (body.is_discarded() || !body.is_object()) {
                res.status = 400;
                res.set_content(R"({"error":"the body is not a JSON object"})", "application/json");
                return;
            }
            const QString name = QString::fromStdString(req.matches[1].str());
            const std::string localVersion = Text(body, "LocalVersion");
            const std::string onlyVersion = Text(body, "OnlyGetVersion");
            {
                // The lock covers only this block and is released before the file is read;
                // requests for missing files are logged too.
                auto lock = store->WriteLock();
                QSqlQuery query(store->Db());
                query.prepare(QStringLiteral(
                    "INSERT INTO PatchRequests (FileName, LocalVersion, OnlyGetVersion, RequestedAt) "
                    "VALUES (:name, :local, :only, :at)"));
                query.bindValue(QStringLiteral(":name"), name);
                query.bindValue(QStringLiteral(":local"), QString::fromStdString(localVersion));
                query.bindValue(QStringLiteral(":only"), QString::fromStdString(onlyVersion));
                query.bindValue(QStringLiteral(":at"),
                                QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
                query.exec();
            }

            // This all-empty element is the answer when the name is refused or the file cannot be
            // opened.
            ojson element = ojson::object();
            element["PatchVersion"] = "";
            element["FilePathName"] = "";
            element["Data"] = "";
            const QString path = folder + QLatin1Char('/') + name;
            QFile file(path);
            // Names ending in .version are refused, so the version files themselves are never
            // served.
            if (IsPlainFileName(name) && !name.endsWith(QLatin1String(".version")) &&
                file.open(QIODevice::ReadOnly)) {
                element["PatchVersion"] = VersionOf(path).toStdString();
                // The client path uses a backslash: "app.exe" gives "Patch\app.exe".
                element["FilePathName"] = (QStringLiteral("Patch\\") + name).toStdString();
                // Only the exact text "1" skips the data; the signature covers the raw file bytes,
                // not the Base64 text.
                if (onlyVersion != "1") {
                    const QByteArray data = file.readAll();
                    element["Data"] = data.toBase64().toStdString();
                    element["Signature"] = Sign(key.get(), data).toBase64().toStdString();
                }
            }
            // ordered_json keeps insertion order, so keys go out as PatchVersion, FilePathName,
            // Data, Signature.
            ojson answer = ojson::object();
            answer["result"] = ojson::array({element});
            res.set_content(answer.dump(), "application/json");
        });

    context.clientDefaults.insert(QStringLiteral("PatchServiceBaseURL"), context.HttpsUrl());
    context.clientDefaults.insert(QStringLiteral("PatchSigningPublicKey"),
                                  QString::fromLatin1(PublicKeyDer(key.get()).toBase64()));
}

} // namespace sandbox
