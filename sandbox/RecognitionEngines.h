#pragma once

#include <QString>

namespace sandbox {

struct TSandboxContext;

// The four recognition engines and the Filora file service of the sandbox, at the paths of
// SandboxKeys.h. Each checks its key header, reads the picture in the request with Tesseract and
// answers in its own service's form. They are as strict as the real services: a body over 20 MB,
// a request without "Content-Type: application/json", a body that is not JSON, and a picture whose
// declared type is not the type of its bytes (or one the service does not take) are refused, each
// in its service's error form (OpenAI: error.message/type/param/code; Gemini: error.code/message/
// status; Kovamind and Filora: error.code/message; the Filora upload: response.success/message).
// The Kovamind engine takes an optional "mimeType" beside its "image".
//   OpenAI-compatible  "Authorization: Bearer <key>", choices[0].message.content (a ```json fence);
//                      takes png, jpeg, gif and webp data URLs
//   Gemini             "x-goog-api-key", candidates[0].content.parts[0].text (Markdown around it);
//                      takes png, jpeg, webp, heic and heif inline data
//   Kovamind           "kova-api-key", a "result" array
//   Filora             the upload ("tav-kai-api-key", "token", "tav-middleware-auth-app"), then an
//                      event stream ("token" = application id, "tav-kai-api-key" = engine key)
void RegisterRecognitionEngines(TSandboxContext &context);

// Fixed values of the Filora file service (site defaults of the client).
QString SandboxFiloraApplicationId();
QString SandboxFiloraApiKey();
QString SandboxFiloraAppToken();

} // namespace sandbox
