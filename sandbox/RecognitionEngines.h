#pragma once

#include <QString>

namespace sandbox {

struct TSandboxContext;

// The four recognition engines and the Filora file service of the sandbox, at the paths of
// SandboxKeys.h. Each checks its key header, reads the picture in the request with Tesseract and
// answers in its own service's form:
//   OpenAI-compatible  "Authorization: Bearer <key>", choices[0].message.content (a ```json fence)
//   Gemini             "x-goog-api-key", candidates[0].content.parts[0].text (Markdown around it)
//   Kovamind           "kova-api-key", a "result" array
//   Filora             the upload ("tav-kai-api-key", "token", "tav-middleware-auth-app"), then an
//                      event stream ("token" = application id, "tav-kai-api-key" = engine key)
void RegisterRecognitionEngines(TSandboxContext &context);

// Fixed values of the Filora file service (site defaults of the client).
QString SandboxFiloraApplicationId();
QString SandboxFiloraApiKey();
QString SandboxFiloraAppToken();

} // namespace sandbox
