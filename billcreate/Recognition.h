#pragma once

#include "core/ProcessValues.h"
#include "services/HttpClient.h"

#include <QDate>
#include <QString>

namespace kovamind {

// What recognition takes from the selected bill type: the engine's templates and the prompt
// (carriage returns and line feeds already removed).
struct TEngineTemplate final {
    QString EngineName;
    QString EngineURL;
    QString EngineHeader;
    QString EngineBody;
    QString PromptWord;
};

// The Filora file service: base address and its fixed credentials (site defaults).
struct TFiloraService final {
    QString BaseURL;
    QString ApplicationId; // also the value of %%AppKey%% in a Filora engine's headers
    QString ApiKey;
    QString AppToken;
    static TFiloraService FromDefaults();
};

enum class TEngineKind { OpenAICompatible, Gemini, Kovamind, Filora };
TEngineKind EngineKindOf(const QString &engineName);

struct TRecognitionResult final {
    bool success = false;
    QString answer;
    QString message;
};

// The engine request: address and headers through the process placeholders, the prompt and the
// file identifier JSON-escaped into the body (plain text passes unchanged), %%MimeType%% the type
// of the bytes the Base64 carries (sniffed from them), the Base64 last.
THttpRequest BuildEngineRequest(const TEngineTemplate &engine, const TProcessValues &values,
                                const QByteArray &base64, const QString &filoraFileId = QString(),
                                const QString &filoraAppId = QString());

// Reads an engine's answer by its kind: success with the answer text, or failure with the message
// ("服務呼叫有問題：…" or empty, as the answer forms say).
TRecognitionResult ReadEngineAnswer(TEngineKind kind, long status, const QByteArray &body);

// The clean-up of a Gemini answer (fences, inline code, headings, emphasis, links, rules, line
// breaks), in that order.
QString CleanGeminiAnswer(QString text);

// Empty when the grid loader can use the answer; otherwise the reason ("不是 JSON 資料", …).
QString CheckAnswerForGrids(const QString &answer);

// Uploads a file to the Filora file service; the file identifier on success.
bool UploadFiloraFile(const QString &path, const TFiloraService &service, QString &fileId, QString &message,
                      const QDate &today = QDate::currentDate());
// The same for bytes uploaded under `fileName` (a rendered page).
bool UploadFiloraBytes(const QByteArray &bytes, const QString &fileName, const TFiloraService &service,
                       QString &fileId, QString &message, const QDate &today = QDate::currentDate());

// What one recognition sends: a file and its page (0 for a file that is one page, else the page
// number from 1, as the source's pages are numbered), rendered at `Dpi` when it is a page of a
// document (0: the site's "RecognitionDpi").
struct TRecognitionInput final {
    QString FullPath;
    int Page = 0;
    int Dpi = 0;
};

// Recognises one page through the engine. Runs on a worker: everything it needs is passed in.
// A picture goes as its bytes; a page of a PDF or TIFF as a PNG (see RecognitionPageBytes). An
// answer the grids cannot load fails the page (and is therefore never cached).
TRecognitionResult RecognizeFile(const TRecognitionInput &input, const TEngineTemplate &engine,
                                 const TProcessValues &values, const TFiloraService &filora);
// A whole file: page 0.
TRecognitionResult RecognizeFile(const QString &path, const TEngineTemplate &engine,
                                 const TProcessValues &values, const TFiloraService &filora);

} // namespace kovamind
