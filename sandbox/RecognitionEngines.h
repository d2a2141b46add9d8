#pragma once

#include <QString>

namespace sandbox {

struct TSandboxContext;

// The four recognition engines and the Filora file service of the sandbox. Each reads the picture
// in the request with Tesseract and answers in its own service's form.
//   OpenAI-compatible  POST /engines/openai/v1/chat/completions      "Authorization: Bearer <key>"
//   Gemini             POST /engines/gemini/v1beta/models/kova-vision:generateContent  "x-goog-api-key"
//   Kovamind           POST /engines/kovamind/v1/recognize           "X-Kovamind-Key"
//   Filora             POST /restful/standard/skc/isv/file/temp/upload?expiresAt=YYYY-MM-DD, then
//                      POST /engines/filora/v1/chat-messages          "token: <application id>"
void RegisterRecognitionEngines(TSandboxContext &context);

// An engine as the designer keeps it (what the local database's seed writes for the sandbox).
struct TSandboxEngine final {
    QString name;   // "Kovamind", "Gemini", "Filora", "OpenAI"
    QString url;    // full address
    QString appKey; // plain key (the database stores it scrambled)
    QString header; // one "name=value" per line
    QString body;   // with %%Content%%/%%Text%%, %%Base64%%, %%DMCID%%
};
// The engine of a kind ("OPENAI", "GEMINI", "KOVAMIND", "FILORA") pointing at this sandbox.
TSandboxEngine SandboxEngine(const TSandboxContext &context, const QString &kind);

// Fixed values of the Filora file service (site defaults of the client).
QString SandboxFiloraApplicationId();
QString SandboxFiloraApiKey();
QString SandboxFiloraAppToken();

} // namespace sandbox
