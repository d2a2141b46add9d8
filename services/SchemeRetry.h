#pragma once

#include "services/HttpClient.h"

#include <QString>

namespace kovamind {

// Whether a call whose first attempt went to the secure (or plain) address may be sent once more
// to the other one. Only an attempt that gave no answer and no HTTP 200 is retried, and never from
// a secure attempt whose TLS setup failed: a certificate or host-name failure means someone else
// may be answering, and the plain retry would hand them the request in clear. A retry from the
// secure to the plain address happens only where the site setting "PlainRetry" = "1" of the
// defaults file turns it on; by default it is off.
// `why` gets the reason a retry is refused, for the log; empty when there is simply no need.
bool RetriesOnOtherAddress(const THttpResponse &first, bool firstSecure, QString &why);

} // namespace kovamind
