#include "sandbox/AnswerSkills.h"
#include "sandbox/DocumentQA.h"
#include "sandbox/IdentityService.h"
#include "sandbox/Sandbox.h"

namespace sandbox {

// Each service module registers its routes, creates and seeds its tables, and adds the client
// settings that point at it.
void RegisterAllServices(TSandboxContext &context)
{
    RegisterIdentityService(context);
    RegisterDocumentQA(context);
    RegisterAnswerSkills(context);
}

} // namespace sandbox
