#pragma once

#include "core/ProcessValues.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <functional>

namespace kovamind {

// One row of the built-in classification table: number, name, second display name, description,
// "ask" flag, and an unused sixth column. An empty number ends the table.
struct TBuiltInAssistant final {
    QString Number;
    QString Name;
    QString SecondName;
    QString Description;
    QString Ask;
    QString Extra;
};
using TBuiltInAssistantTable = std::array<TBuiltInAssistant, 10>;
const TBuiltInAssistantTable &BuiltInAssistantTable();

// Knowledge service addresses. The base addresses come from the defaults file
// ("KnowledgeServiceSecureBase", "KnowledgeServicePlainBase"); the paths are fixed.
QString KnowledgeTreeURL(bool secure);
QString KnowledgeBaseQueryURL();
QString KnowledgeBaseCreateURL();
QString KnowledgeClassificationCreateURL();
QString DefaultKnowledgeFileUploadURL();
// The API key of the tree request ("KnowledgeApiKey" in the defaults file).
QString KnowledgeApiKey();

// The tree request body.
QString KnowledgeTreeBody();
// Header string of the tree request of the assistant list: API key, token, content type,
// application identity and language.
QString KnowledgeTreeHeaders(const TProcessValues &values);

// Only the name "KnowledgeTree" is served; any other name returns empty without a request.
// Failures are logged ("[600]", "[641]", "[623]") and give an empty answer; when the first attempt
// gives no answer and no HTTP 200, the other scheme is tried once.
QString GetKnowledgeTree(const QString &name, const QString &headers, const QString &body, bool secure = true,
                         bool post = true);
// The tree of the signed-in tenant for the assistant list.
QString LoadKnowledgeTree(const TProcessValues &values);

// True when the tree, requested with `token`, answers "status" 200. An empty token gives false and
// `hint` = "找不到啟用碼" (the caller shows it on the main window).
bool CheckKnowledgeToken(const TProcessValues &values, const QString &token, QString *hint = nullptr);

// What SetUpKnowledgeBase did (for the caller's log and for tests).
struct TKnowledgeSetUpResult final {
    bool queried = false;     // the base query succeeded
    bool baseMissing = false; // it answered "NoData"
    bool baseCreated = false; // the creation call succeeded
    QString baseId;
    bool classificationsSent = false;
};
// Makes sure the ERP knowledge base and its standard classifications exist. Stops silently at the
// first step that does not succeed.
TKnowledgeSetUpResult SetUpKnowledgeBase(const TProcessValues &values);

// Where and as whom a document is uploaded (filled by the file picker from the skill details).
struct TKnowledgeUploadContext final {
    QString uploadURL;
    QString token;
    QString authApp;
    QString appId;
    QString baseNo;
    QString classificationNo;
    QString classificationName;
    QString apiKey;
};

// The "ERP-->" file number of an ERP attachment (document id and revision set), else empty.
QString KnowledgeFileNumber(const QString &documentId, const QString &revision, const QString &companyId,
                            const QString &fileName, const QDateTime &now);
// The description part of an upload, every value JSON-escaped.
QString KnowledgeUploadDescription(const TKnowledgeUploadContext &context, const QString &fileNumber,
                                   const QString &fileName, const QString &documentId,
                                   const QString &revision);

// Uploads one document into a classification. False with `error` set on failure; a refusal
// carries the service's reason ("response.message", else the top-level "message", with a top-level
// status other than 200 in brackets), never an empty text.
bool UploadKnowledgeFile(const TKnowledgeUploadContext &context, const QString &filePath,
                         const QString &documentId, QString &error, const QString &fileName,
                         const QString &companyId, const QString &revision);
// The same, reporting (bytes sent, bytes to send) while the file goes out. The file is streamed
// from disk; the upload fails when it stays under 1 KB/s for 60 seconds (no limit on the total).
inline constexpr long kUploadLowSpeedBytesPerSecond = 1024;
inline constexpr long kUploadLowSpeedSeconds = 60;
bool UploadKnowledgeFile(const TKnowledgeUploadContext &context, const QString &filePath,
                         const QString &documentId, QString &error, const QString &fileName,
                         const QString &companyId, const QString &revision,
                         const std::function<void(qint64, qint64)> &progress);

} // namespace kovamind
