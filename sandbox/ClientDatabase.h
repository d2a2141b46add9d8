#pragma once

#include "sandbox/Sandbox.h"

#include <QString>

namespace sandbox {

// Makes the client's local database (Kovamind.db) at `path` from the schema and seed scripts:
// engine and product-service addresses under `baseUrl` (https://localhost:<port>), their keys
// scrambled with `scramblerKeyWord`. An existing file at `path` is replaced. False with `error`
// set when anything fails (nothing is left at `path` then).
bool MakeClientDatabase(const QString &path, const QString &baseUrl, const QString &scramblerKeyWord,
                        QString *error = nullptr);

// Points the engine and product-service addresses of an existing client database that lead to a
// loopback sandbox (http(s)://localhost:<port> or 127.0.0.1:<port>) at `baseUrl`; every other row
// and table (learned corrections, cached answers, the user's own addresses) stays as it is.
bool RepointClientDatabase(const QString &path, const QString &baseUrl, QString *error = nullptr);

// The address prefix of `url` replaced by `baseUrl` when it leads to a loopback sandbox; otherwise
// `url` unchanged.
QString RepointedAddress(const QString &url, const QString &baseUrl);

// The scrambler key word the sandbox uses: the one of the defaults file beside it, or the shipped one.
QString SandboxScramblerKeyWord();

// Makes the patch service's copy of Kovamind.db for the current ports on every start, and tells the
// client the scrambler key word its keys were scrambled with.
void RegisterClientDatabase(TSandboxContext &context);

} // namespace sandbox
