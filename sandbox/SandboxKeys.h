#pragma once

namespace sandbox {

// The keys the sandbox's services accept. The client finds them scrambled in its database (engines
// and product services) or in its defaults file.
inline constexpr const char *kOAPAppKey = "kova-oap-sandbox-key";
inline constexpr const char *kKovamindEngineKey = "kova-engine-kovamind-key";
inline constexpr const char *kGeminiEngineKey = "kova-engine-gemini-key";
inline constexpr const char *kFiloraEngineKey = "kova-engine-filora-key";
inline constexpr const char *kOpenAIEngineKey = "kova-engine-openai-key";

// Where the sandbox's engines and the ERP open API listen (after its HTTPS address). The seeded
// database's engines and product services are written with exactly these.
inline constexpr const char *kKovamindEnginePath = "/engine/kovamind/v1/recognize";
inline constexpr const char *kGeminiModelsPath =
    "/engine/gemini/v1beta/models/"; // + model + ":generateContent"
inline constexpr const char *kGeminiEnginePath =
    "/engine/gemini/v1beta/models/gemini-2.0-flash:generateContent";
inline constexpr const char *kFiloraEnginePath = "/engine/filora/v1/chat-messages";
// The Filora file service's base; the upload is "/restful/standard/skc/isv/file/temp/upload" under it.
inline constexpr const char *kFiloraFileServicePath = "/engine/filora";
inline constexpr const char *kOpenAIEnginePath = "/engine/openai/v1/chat/completions";
inline constexpr const char *kOAPPath = "/oap/api";

} // namespace sandbox
