#pragma once

namespace sandbox {

// The keys the sandbox's services accept. The client finds them scrambled in its database (engines
// and product services) or in its defaults file.
inline constexpr const char *kOAPAppKey = "kova-oap-sandbox-key";
inline constexpr const char *kKovamindEngineKey = "kova-engine-kovamind-key";
inline constexpr const char *kGeminiEngineKey = "kova-engine-gemini-key";
inline constexpr const char *kFiloraEngineKey = "kova-engine-filora-key";
inline constexpr const char *kOpenAIEngineKey = "kova-engine-openai-key";

} // namespace sandbox
