#pragma once

#include <QString>

namespace kovamind {

// How the directory is reached: plain LDAP, LDAPS (TLS from the first byte) or StartTLS on the
// LDAP port.
enum class TDirectoryTransport { Plain, Ldaps, StartTls };

// Why no connection to the directory at host:port could be made, found by making it again
// without the LDAP client: the TCP connection, for StartTLS the server's answer to the StartTLS
// request, and the TLS handshake with the certificate checked against the certificates of
// `caFile` (the system's when empty) and the host name. Empty when all of that works, so the
// failure lay elsewhere. Sends no account and no password; used only after the LDAP client has
// already failed, it never makes a connection count as good. Blocks up to a few times
// `timeoutSeconds`: worker threads only.
QString DirectoryConnectionProblem(const QString &host, int port, TDirectoryTransport transport,
                                   const QString &caFile, int timeoutSeconds);

// The result code of an LDAP ExtendedResponse message (the answer to the StartTLS request), or -1
// when the bytes are not a whole such message.
int ExtendedResponseResultCode(const QByteArray &message);

} // namespace kovamind
