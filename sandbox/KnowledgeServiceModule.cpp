// The knowledge service: knowledge bases and their classifications per tenant, the knowledge
// tree, base query and creation, classification creation and document upload.
#include "sandbox/DocumentQA.h"
#include "sandbox/Sandbox.h"
#include "sandbox/ServiceHelpers.h"
#include "sandbox/ZipArchive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUuid>

#include <httplib.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include <memory>

namespace sandbox {
namespace {

// Same literal as SandboxApplicationToken. Seeded into kb_tokens, it is a valid token here and is
// published Base64-encoded as the Token setting.
const char *kDemoToken = "5f0c6a8e-2d3b-4c1a-9e7f-6b8d4a2c1e90";
// The knowledge service's own application identity. Authorised compares against it, and it is
// published Base64-encoded as KBSAuthApp.
const char *kAuthApp = "kovamind-sandbox-kbs-app";
// The application identity of the document question-answering side ("AuthApp"). A classification's
// details hand it to the upload (it is the identity of the knowledge assistants), so the upload
// takes it beside the knowledge service's own.
const char *kQAAuthApp = "kovamind-sandbox-qa-app";

// A fixed key of 408 Base64 characters for the tree request.
QString ApiKey()
{
    // Numbered sentences are appended until there are at least 306 bytes. Only the first 300 are
    // kept, and 6 fixed bytes are added to make 306; 306 / 3 × 4 gives 408 Base64 characters with
    // no padding. The result is the same on every call, so Authorised can compare against a fresh
    // call.
    QByteArray seed;
    for (int i = 0; seed.size() < 306; ++i)
        seed += "Kovamind sandbox knowledge API key " + QByteArray::number(i) + ";";
    // The last bytes make "+" and "/" appear, as in a real key: they travel percent-encoded in
    // the header string of the JSON calls and as they are in the upload.
    return QString::fromLatin1((seed.left(300) + QByteArray("\xfb\xef\xbe\xff\xff\xff")).toBase64());
}

// Matches the header name case-insensitively and returns the first match. A missing header gives
// an empty string, the same as an empty value, which is why Authorised checks has_header
// separately for the API key.
std::string Header(const httplib::Request &req, const char *name)
{
    for (const auto &[k, v] : req.headers)
        if (strcasecmp(k.c_str(), name) == 0)
            return v;
    return {};
}

// A header's value as the client meant it. The server library undoes percent-encoding once on
// every header, which is exactly the header-string encoding of the JSON calls; values are not
// decoded a second time, so a value encoded twice stays wrong as it would at the service.
QString HeaderText(const httplib::Request &req, const char *name)
{
    return QString::fromUtf8(QByteArray::fromStdString(Header(req, name)));
}

// Whether the API key must be sent: the upload needs it; the tree call is also the token check,
// which does not send one, so there it is compared only when present.
enum class TApiKey { NotChecked, WhenPresent, Required };

// Which application identities a call takes.
enum class TIdentity { KnowledgeOnly, KnowledgeOrQA };

// The e-mail of a valid token, or empty. Tokens live in kb_tokens (other modules may add theirs).
QString TokenOwner(TSandboxContext &ctx, const QString &token)
{
    // A token with no row gives an empty string, which Authorised treats as invalid.
    QSqlQuery q(ctx.store->Db());
    Exec(q, QStringLiteral("SELECT email FROM kb_tokens WHERE token = ?"), {token});
    return q.next() ? q.value(0).toString() : QString();
}

bool Authorised(TSandboxContext &ctx, const httplib::Request &req, httplib::Response &res, TApiKey apiKey,
                TIdentity identity = TIdentity::KnowledgeOnly)
{
    // Checks run in a fixed order: token (401), then application identity (403), then API key
    // (403). The first failure writes the reply and stops the request.
    if (TokenOwner(ctx, HeaderText(req, "token")).isEmpty()) {
        ReplyJson(res, json{{"status", 401}, {"message", "token 無效或已過期"}, {"response", nullptr}});
        return false;
    }
    const QString app = HeaderText(req, "tav-middleware-auth-app");
    // The question-answering identity is accepted only when the caller passes KnowledgeOrQA, which
    // only the upload route does.
    if (app != QLatin1String(kAuthApp) &&
        !(identity == TIdentity::KnowledgeOrQA && app == QLatin1String(kQAAuthApp))) {
        ReplyJson(res, json{{"status", 403}, {"message", "應用程式身分驗證失敗"}, {"response", nullptr}});
        return false;
    }
    const bool keySent = req.has_header("tav-kai-api-key");
    const QString key = HeaderText(req, "tav-kai-api-key");
    // NotChecked ignores the key entirely. WhenPresent checks it only if the header exists, so a
    // tree call without it passes but one with a wrong key gets 403. Required rejects a missing
    // key, since an empty value never equals the 408-character key.
    const bool keyChecked = apiKey == TApiKey::Required || (apiKey == TApiKey::WhenPresent && keySent);
    if (keyChecked && key != ApiKey()) {
        ReplyJson(res, json{{"status", 403}, {"message", "API 金鑰錯誤"}, {"response", nullptr}});
        return false;
    }
    return true;
}

// Creates the four tables under the write lock, then hands each table's seed rows to
// SeedWhenEmpty. Seeded classifications point to their base through relegation_base_id, and
// sort_no orders them within a base.
void Seed(TSandboxContext &ctx)
{
    QSqlDatabase db = ctx.store->Db();
    auto lock = ctx.store->WriteLock();
    QSqlQuery q(db);
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kb_tokens (token TEXT PRIMARY KEY, email TEXT)"));
    q.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS kb_bases (base_id TEXT PRIMARY KEY, base_no TEXT, base_name "
        "TEXT, base_description TEXT, base_classification TEXT, cover_url TEXT)"));
    q.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS kb_classifications (id TEXT PRIMARY KEY, classification_id "
        "TEXT, classification_no TEXT, classification_name TEXT, classification_description TEXT, "
        "relegation_base_id TEXT, parentId TEXT, sort_no INTEGER)"));
    q.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS kb_files (file_id TEXT PRIMARY KEY, base_no TEXT, "
        "classification_no TEXT, file_no TEXT, file_name TEXT, stored_file TEXT, extend_info TEXT, "
        "uploaded_at TEXT, uploaded_by TEXT)"));
    SeedWhenEmpty(db, QStringLiteral("kb_tokens"),
                  {QStringLiteral("INSERT INTO kb_tokens VALUES ('%1', 'demo@kovamind.tw')")
                       .arg(QLatin1String(kDemoToken))});
    SeedWhenEmpty(db, QStringLiteral("kb_bases"),
                  {QStringLiteral("INSERT INTO kb_bases VALUES ('KB-1001', 'KB001', '業務知識庫', "
                                  "'業務部的報價、合約與客戶往來文件', '0', '')"),
                   QStringLiteral("INSERT INTO kb_bases VALUES ('KB-1002', 'KB002', '人資規章庫', "
                                  "'員工手冊、差旅與請假規定', '0', '')")});
    SeedWhenEmpty(
        db, QStringLiteral("kb_classifications"),
        {QStringLiteral("INSERT INTO kb_classifications VALUES ('C-2001', 'CLS-2001', 'SALES-QUOTE', "
                        "'報價單助手', '回答歷次報價與價格條件', 'KB-1001', '', 1)"),
         QStringLiteral("INSERT INTO kb_classifications VALUES ('C-2002', 'CLS-2002', 'SALES-CONTRACT', "
                        "'合約條款查詢', '查詢客戶合約的付款與交期條款', 'KB-1001', '', 2)"),
         QStringLiteral("INSERT INTO kb_classifications VALUES ('C-2003', 'CLS-2003', 'HR-TRAVEL', "
                        "'差旅規定問答', '國內外出差的住宿、交通與日支費規定', 'KB-1002', '', 1)"),
         QStringLiteral("INSERT INTO kb_classifications VALUES ('C-2004', 'CLS-2004', 'HR-LEAVE', "
                        "'請假制度說明', '特休、病假與加班補休規定', 'KB-1002', '', 2)")});
}

// Lists bases by base_no. For each base, a nested query lists its classifications by sort_no, then
// classification_no. relegation_base_name is copied from the outer base row. The profile is fixed
// apart from userName and userId.
json Tree(TSandboxContext &ctx, const QString &owner)
{
    QSqlDatabase db = ctx.store->Db();
    json bases = json::array();
    QSqlQuery b(db);
    Exec(b, QStringLiteral(
                "SELECT base_id, base_no, base_name, base_description, base_classification FROM kb_bases "
                "ORDER BY base_no"));
    while (b.next()) {
        json base = json::object();
        base["base_name"] = S(b.value(2).toString());
        base["base_description"] = S(b.value(3).toString());
        base["base_no"] = S(b.value(1).toString());
        base["base_id"] = S(b.value(0).toString());
        base["base_classification"] = S(b.value(4).toString());
        json content = json::array();
        QSqlQuery c(db);
        Exec(
            c,
            QStringLiteral("SELECT classification_name, classification_no, classification_id, id, "
                           "relegation_base_id, classification_description, parentId FROM kb_classifications "
                           "WHERE relegation_base_id = ? ORDER BY sort_no, classification_no"),
            {b.value(0)});
        while (c.next()) {
            json item = json::object();
            item["classification_name"] = S(c.value(0).toString());
            item["classification_no"] = S(c.value(1).toString());
            item["classification_id"] = S(c.value(2).toString());
            item["id"] = S(c.value(3).toString());
            item["relegation_base_id"] = S(c.value(4).toString());
            item["relegation_base_name"] = S(b.value(2).toString());
            item["classification_description"] = S(c.value(5).toString());
            item["parentId"] = S(c.value(6).toString());
            content.push_back(item);
        }
        base["base_content"] = content;
        bases.push_back(base);
    }
    json profile = json::object();
    profile["appId"] = "KOVA-SANDBOX";
    profile["tenantName"] = "可瓦示範股份有限公司";
    profile["tenantId"] = "TN-0001";
    profile["userSid"] = "US-0001";
    // The seeded demo address gets a fixed display name; any other owner shows its e-mail as the
    // name.
    profile["userName"] = owner == QLatin1String("demo@kovamind.tw") ? "林雅婷" : S(owner);
    profile["userId"] = S(owner);
    return json{{"status", 200},
                {"message", "OK"},
                {"profile", profile},
                {"response", {{"data", {{"knowledge_base_info", bases}}}}}};
}

// The text of an uploaded document by its type; `readable` is false for a type whose text cannot
// be taken out (legacy .doc and .ppt) or a file that does not parse as its type.
QString DocumentText(const std::string &content, const QString &extension, bool &readable)
{
    // readable starts true and is cleared on every unreadable path. Plain text always counts as
    // readable, even when empty.
    readable = true;
    // Compared in lowercase, so "PDF" and "pdf" take the same branch.
    const QString ext = extension.toLower();
    const QByteArray bytes = QByteArray::fromStdString(content);
    if (ext == QLatin1String("txt"))
        return QString::fromUtf8(bytes);
    if (ext == QLatin1String("pdf")) {
        std::unique_ptr<poppler::document> document(
            poppler::document::load_from_raw_data(content.data(), int(content.size())));
        // PDFs that fail to parse, or are locked, are unreadable. Pages that fail to load are
        // skipped. Page texts are joined with a blank line, so PassageText sees each page as at
        // least one paragraph.
        if (!document || document->is_locked()) {
            readable = false;
            return {};
        }
        QStringList pages;
        for (int i = 0; i < document->pages(); ++i) {
            std::unique_ptr<poppler::page> page(document->create_page(i));
            if (!page)
                continue;
            const poppler::byte_array utf8 = page->text().to_utf8();
            pages.append(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
        }
        return pages.join(QStringLiteral("\n\n"));
    }
    if (ext == QLatin1String("docx") || ext == QLatin1String("pptx")) {
        const QString text = OfficeDocumentText(bytes, ext);
        // Office extraction that yields empty text counts as unreadable.
        readable = !text.isEmpty();
        return text;
    }
    // Every other extension, including .doc, .ppt and a missing extension, is unreadable.
    readable = false;
    return {};
}

// Passages of a document: its paragraphs (blank-line separated), long ones cut at line ends.
QString PassageText(const QString &text)
{
    QStringList passages;
    QString normalised = text;
    // CR LF is normalised first, so the paragraph pattern and the line split see only LF.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A paragraph break is any blank line, including a line holding only spaces or tabs.
    for (const QString &paragraph : normalised.split(QRegularExpression(QStringLiteral("\n\\s*\n")))) {
        QString current;
        for (const QString &line : paragraph.split(QLatin1Char('\n'))) {
            const QString trimmed = line.trimmed();
            if (trimmed.isEmpty())
                continue;
            // Lines of 300 and 150 characters give 450, which is over 400, so the first is flushed
            // and the second starts a new passage. The joining newline is not counted. A single
            // line over 400 stays whole, because current is empty when it is added.
            if (!current.isEmpty() && current.size() + trimmed.size() > 400) {
                passages.append(current);
                current.clear();
            }
            current += (current.isEmpty() ? QString() : QStringLiteral("\n")) + trimmed;
        }
        if (!current.isEmpty())
            passages.append(current);
    }
    // Passages are joined with blank lines, so each one comes out as its own paragraph.
    return passages.join(QStringLiteral("\n\n"));
}

} // namespace

void RegisterKnowledgeService(TSandboxContext &ctx)
{
    // Seed runs first so the tables exist before any route queries them. The folder is created
    // before any upload writes into it.
    Seed(ctx);
    // Routes capture this pointer, so the context must outlive the registered routes.
    TSandboxContext *c = &ctx;
    const QString filesFolder = ctx.dataFolder + QStringLiteral("/knowledge-files");
    QDir().mkpath(filesFolder);

    ctx.Route("POST", "/restful/standard/kmo/isv/v1/knowledge/base/tree/info/get",
              [c](const httplib::Request &req, httplib::Response &res) {
                  if (!Authorised(*c, req, res, TApiKey::WhenPresent))
                      return;
                  // The owner is looked up a second time after Authorised to fill the profile.
                  ReplyJson(res, Tree(*c, TokenOwner(*c, HeaderText(req, "token"))));
              });
    ctx.Route(
        "POST", "/restful/standard/kmo/isv/v1/base/info/get",
        [c](const httplib::Request &req, httplib::Response &res) {
            if (!Authorised(*c, req, res, TApiKey::NotChecked))
                return;
            const json body = ParseBody(req.body);
            // A missing or non-string search_content becomes an empty string and is still queried.
            const QString search =
                body.is_object() && body.contains("search_content") && body["search_content"].is_string()
                    ? Q(body["search_content"].get<std::string>())
                    : QString();
            QSqlQuery q(c->store->Db());
            // Names must match exactly and only the first row is used. No match gives an empty
            // data object with status 200.
            Exec(
                q,
                QStringLiteral(
                    "SELECT base_id, base_no, base_name, base_description FROM kb_bases WHERE base_name = ?"),
                {search});
            json data = json::object();
            if (q.next())
                data["base_info"] = json{{"base_id", S(q.value(0).toString())},
                                         {"base_no", S(q.value(1).toString())},
                                         {"base_name", S(q.value(2).toString())},
                                         {"base_description", S(q.value(3).toString())}};
            ReplyJson(res, json{{"status", 200}, {"message", "OK"}, {"response", {{"data", data}}}});
        });
    ctx.Route(
        "POST", "/restful/standard/kmo/isv/v1/knowledge/base/info/create",
        [c](const httplib::Request &req, httplib::Response &res) {
            if (!Authorised(*c, req, res, TApiKey::NotChecked))
                return;
            const json body = ParseBody(req.body);
            if (!body.is_object() || !body.contains("knowledge_base_info") ||
                !body["knowledge_base_info"].is_array() || body["knowledge_base_info"].empty()) {
                ReplyJson(res, json{{"status", 400}, {"message", "缺少 knowledge_base_info"}});
                return;
            }
            // Only the first element of knowledge_base_info is stored; any others are ignored.
            const json &info = body["knowledge_base_info"][0];
            // The ID is "KB-" plus the first 8 hex characters of a UUID, for example KB-1a2b3c4d.
            const QString id = QStringLiteral("KB-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
            auto lock = c->store->WriteLock();
            QSqlQuery q(c->store->Db());
            // Missing fields are stored as empty strings. base_classification defaults to "0",
            // like the seeded bases.
            Exec(q, QStringLiteral("INSERT INTO kb_bases VALUES (?,?,?,?,?,?)"),
                 {id, Q(info.value("base_no", "")), Q(info.value("base_name", "")),
                  Q(info.value("base_description", "")), Q(info.value("base_classification", "0")),
                  Q(info.value("cover_url", ""))});
            ReplyJson(res, json{{"status", 200},
                                {"message", "OK"},
                                {"response", {{"data", {{"knowledge_base_info", {{"base_id", S(id)}}}}}}}});
        });
    ctx.Route(
        "POST", "/restful/standard/kmo/isv/v1/knowledge/classification/info/create",
        [c](const httplib::Request &req, httplib::Response &res) {
            if (!Authorised(*c, req, res, TApiKey::NotChecked))
                return;
            const json body = ParseBody(req.body);
            if (!body.is_object() || !body.contains("knowledge_classification_info") ||
                !body["knowledge_classification_info"].is_array()) {
                ReplyJson(res, json{{"status", 400}, {"message", "缺少 knowledge_classification_info"}});
                return;
            }
            auto lock = c->store->WriteLock();
            // sort counts only inserted items and starts at 1 for each request, so classifications
            // from separate requests can share a sort_no. The tree then orders ties by
            // classification_no.
            int sort = 0;
            json created = json::array();
            for (const json &item : body["knowledge_classification_info"]) {
                if (!item.is_object())
                    continue;
                // classification_id reuses the same 8 characters with a "CLS-" prefix, so
                // C-1a2b3c4d pairs with CLS-1a2b3c4d.
                const QString id = QStringLiteral("C-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
                QSqlQuery q(c->store->Db());
                // parentId is stored empty, so new classifications are top-level like the seeded
                // ones.
                Exec(q, QStringLiteral("INSERT INTO kb_classifications VALUES (?,?,?,?,?,?,?,?)"),
                     {id, QStringLiteral("CLS-") + id.mid(2), Q(item.value("classification_no", "")),
                      Q(item.value("classification_name", "")),
                      Q(item.value("classification_description", "")),
                      Q(item.value("relegation_base_id", "")), QString(), ++sort});
                created.push_back(S(id));
            }
            // Returns the new IDs in request order; an empty input array gives an empty list.
            ReplyJson(res, json{{"status", 200}, {"message", "OK"}, {"response", {{"data", created}}}});
        });
    ctx.Route(
        "POST", "/restful/standard/kmo/isv/v2/file/upload",
        [c, filesFolder](const httplib::Request &req, httplib::Response &res) {
            // The only route that takes the question-answering identity, and it always requires
            // the API key.
            if (!Authorised(*c, req, res, TApiKey::Required, TIdentity::KnowledgeOrQA))
                return;
            // Upload failures use status 200 with success false inside response, unlike the 401
            // and 403 replies from Authorised.
            if (!req.is_multipart_form_data() || !req.has_file("dw_file") || !req.has_file("extend_info")) {
                ReplyJson(res,
                          json{{"status", 200},
                               {"response", {{"success", false}, {"message", "缺少上傳檔案或描述資料"}}}});
                return;
            }
            const auto file = req.get_file_value("dw_file");
            // extend_info is a multipart part whose content must be a JSON object.
            const json info = ParseBody(req.get_file_value("extend_info").content);
            if (!info.is_object()) {
                ReplyJson(res,
                          json{{"status", 200},
                               {"response", {{"success", false}, {"message", "描述資料不是正確的 JSON"}}}});
                return;
            }
            const QString fileName = Q(info.value("file_name", ""));
            const QString fileNo = Q(info.value("file_no", ""));
            const QString baseNo = Q(info.value("base_no", ""));
            const QString classificationNo = Q(info.value("classification_no", ""));
            QString classificationId;
            QString baseName;
            {
                QSqlQuery k(c->store->Db());
                // The classification is found by base_no plus classification_no through the join,
                // and the first row wins. No match leaves classificationId empty.
                Exec(k,
                     QStringLiteral("SELECT c.classification_id, b.base_name FROM kb_classifications c JOIN "
                                    "kb_bases b ON b.base_id = c.relegation_base_id WHERE b.base_no = ? AND "
                                    "c.classification_no = ?"),
                     {baseNo, classificationNo});
                if (k.next()) {
                    classificationId = k.value(0).toString();
                    baseName = k.value(1).toString();
                }
            }
            if (classificationId.isEmpty()) {
                ReplyJson(res, json{{"status", 200},
                                    {"response",
                                     {{"success", false},
                                      {"message", S(QStringLiteral("找不到知識分類：") + baseNo +
                                                    QLatin1Char('/') + classificationNo)}}}});
                return;
            }
            // The stored name is a UUID plus .bin, never the client's name, so the original name
            // is kept only in kb_files.
            const QString id = QUuid::createUuid().toString(QUuid::Id128);
            const QString stored = id + QStringLiteral(".bin");
            QFile out(filesFolder + QLatin1Char('/') + stored);
            // A short write counts as failure, and then no kb_files row is written.
            if (!out.open(QIODevice::WriteOnly) ||
                out.write(file.content.data(), qint64(file.content.size())) != qint64(file.content.size())) {
                ReplyJson(res, json{{"status", 200},
                                    {"response", {{"success", false}, {"message", "檔案儲存失敗"}}}});
                return;
            }
            out.close();
            // The document answers questions at once: its text goes to the question-answering index.
            const QString typeName = fileName.contains(QLatin1Char('.')) ? fileName : Q(file.filename);
            bool readable = false;
            const QString text =
                PassageText(DocumentText(file.content, QFileInfo(typeName).suffix(), readable));
            {
                // The row is written even when the text is unreadable, so the listing shows every
                // stored upload. uploaded_by is the token's owner, and extend_info is kept as raw
                // text.
                auto lock = c->store->WriteLock();
                QSqlQuery q(c->store->Db());
                Exec(q, QStringLiteral("INSERT INTO kb_files VALUES (?,?,?,?,?,?,?,?,?)"),
                     {id, baseNo, classificationNo, fileNo, fileName, stored,
                      Q(req.get_file_value("extend_info").content),
                      QDateTime::currentDateTime().toString(Qt::ISODate),
                      TokenOwner(*c, HeaderText(req, "token"))});
            }
            // Only readable, non-blank text goes to the question-answering index. The title is
            // completeBaseName, so "contract v2.docx" gives "contract v2", and the file number
            // falls back to the file name.
            if (readable && !text.trimmed().isEmpty()) {
                AddQADocument(*c->store, {baseName, classificationId, QFileInfo(fileName).completeBaseName(),
                                          fileName, fileNo.isEmpty() ? fileName : fileNo, text});
                ReplyJson(res, json{{"status", 200},
                                    {"response",
                                     {{"success", true}, {"message", "上傳成功"}, {"file_id", S(id)}}}});
            } else {
                // An unreadable file still reports success, but nothing is added to the
                // question-answering index.
                ReplyJson(res, json{{"status", 200},
                                    {"response",
                                     {{"success", true},
                                      {"message", "上傳成功，但無法讀取此檔案的文字內容"},
                                      {"file_id", S(id)}}}});
            }
        });
    // A person's view of the uploaded documents.
    ctx.Route("GET", "/sandbox/knowledge/files", [c](const httplib::Request &, httplib::Response &res) {
        // This listing runs no Authorised check. Rows come back ordered by the stored upload-time
        // text.
        QSqlQuery q(c->store->Db());
        Exec(q,
             QStringLiteral(
                 "SELECT file_id, base_no, classification_no, file_no, file_name, uploaded_at FROM kb_files "
                 "ORDER BY uploaded_at"));
        json rows = json::array();
        while (q.next())
            rows.push_back(json{{"file_id", S(q.value(0).toString())},
                                {"base_no", S(q.value(1).toString())},
                                {"classification_no", S(q.value(2).toString())},
                                {"file_no", S(q.value(3).toString())},
                                {"file_name", S(q.value(4).toString())},
                                {"uploaded_at", S(q.value(5).toString())}});
        ReplyJson(res, rows);
    });

    ctx.clientDefaults.insert(QStringLiteral("KnowledgeServiceSecureBase"), ctx.HttpsUrl());
    ctx.clientDefaults.insert(QStringLiteral("KnowledgeServicePlainBase"), ctx.HttpUrl());
    ctx.clientDefaults.insert(QStringLiteral("KnowledgeApiKey"), ApiKey());
    // The upload endpoint is published as a full HTTPS URL rather than a base.
    ctx.clientSettings.insert(QStringLiteral("FiloraKMOFileUpload"),
                              ctx.HttpsUrl(QStringLiteral("/restful/standard/kmo/isv/v2/file/upload")));
    // Both application identities are published Base64-encoded; AuthApp carries the
    // question-answering identity the upload also accepts.
    ctx.clientSettings.insert(QStringLiteral("KBSAuthApp"),
                              QString::fromLatin1(QByteArray(kAuthApp).toBase64()));
    ctx.clientSettings.insert(QStringLiteral("AuthApp"),
                              QString::fromLatin1(QByteArray(kQAAuthApp).toBase64()));
    ctx.clientSettings.insert(QStringLiteral("Token"),
                              QString::fromLatin1(QByteArray(kDemoToken).toBase64()));
}

} // namespace sandbox
