#include "sandbox/AnswerSkills.h"
#include "sandbox/ClientDatabase.h"
#include "sandbox/DocumentQA.h"
#include "sandbox/IdentityService.h"
#include "sandbox/PatchService.h"
#include "sandbox/RecognitionEngines.h"
#include "sandbox/Sandbox.h"

namespace sandbox {

void RegisterPlatformServer(TSandboxContext &context);
void RegisterKnowledgeService(TSandboxContext &context);
void RegisterERP(TSandboxContext &context);

// Each service module registers its routes, creates and seeds its tables, and adds the client
// settings that point at it.
void RegisterAllServices(TSandboxContext &context)
{
    RegisterPlatformServer(context);
    RegisterKnowledgeService(context);
    RegisterERP(context);
    RegisterIdentityService(context);
    RegisterDocumentQA(context);
    RegisterAnswerSkills(context);
    RegisterPatchService(context);
    RegisterClientDatabase(context);
    RegisterRecognitionEngines(context);
}

} // namespace sandbox
