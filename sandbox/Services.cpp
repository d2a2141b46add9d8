#include "sandbox/PatchService.h"
#include "sandbox/Sandbox.h"

namespace sandbox {

// Each service module registers its routes, creates and seeds its tables, and adds the client
// settings that point at it.
void RegisterAllServices(TSandboxContext &context)
{
    (void)context;
    RegisterPatchService(context);
}

}  // namespace sandbox
