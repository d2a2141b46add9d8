#pragma once

#include <QString>

namespace sandbox {

struct TSandboxContext;
class TSandboxStore;

// The answer services of the seeded skills: on-premise services (GET with the question as
// "question", POST with question, enterprise and entryId) and custom services (GET or POST, the
// answer nested as "reply"). A skill can be told to fail with an HTTP status for tests.
void RegisterAnswerSkills(TSandboxContext &context);

// Addresses of a skill's services on the running sandbox.
QString OnPremiseAnswerUrl(const TSandboxContext &context, const QString &skill);
QString CustomAnswerUrl(const TSandboxContext &context, const QString &skill);
// The same in the stored form (without the port), for the catalogue.
QString StoredOnPremiseAnswerUrl(const QString &skill);
QString StoredCustomAnswerUrl(const QString &skill);
// Makes the skill's services answer with `httpStatus` (0 restores normal answers).
bool SetAnswerSkillFault(TSandboxStore &store, const QString &skill, int httpStatus);

} // namespace sandbox
