#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace sandbox {

// A TCP relay on 127.0.0.1 in front of an LDAP server (the sandbox's slapd) that makes it answer a
// refused bind as the company's Active Directory does: every byte passes unchanged, except that a
// BindResponse with resultCode 49 (invalidCredentials) gets the directory's diagnostic text,
// "... data 525 ..." when the bind name is not an account of the directory and "... data 52e ..."
// otherwise. Whether the account exists is decided from a fixed list of account names (the entries
// with a password in the seed LDIF), so the front never needs credentials of its own. A connection
// that sends anything but LDAP messages is closed.
class TDirectoryFront final {
public:
    TDirectoryFront();
    ~TDirectoryFront();
    TDirectoryFront(const TDirectoryFront &) = delete;
    TDirectoryFront &operator=(const TDirectoryFront &) = delete;

    // Listens on 127.0.0.1:`listenPort` (0: a free port) and relays to `upstreamHost`:`upstreamPort`.
    // `accounts` are the distinguished names of the directory's accounts. False with `error` set
    // when it cannot listen.
    bool Start(const QString &upstreamHost, int upstreamPort, const QStringList &accounts,
               QString *error = nullptr, int listenPort = 0);
    // Closes the listener and every relayed connection and joins their threads.
    void Stop();
    int Port() const { return port_; }

private:
    struct TConnection;
    void AcceptLoop();
    void Relay(TConnection &connection);
    int ConnectUpstream(TConnection &connection);
    void ReapFinished(bool all);

    std::string upstreamAddress_; // the resolved socket address, as bytes
    QStringList accounts_;        // normalised names
    int port_ = 0;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex mutex_;
    std::list<std::unique_ptr<TConnection>> connections_;
};

// The distinguished names of the entries with a "userPassword" in an LDIF text (folded lines and
// base64 "dn::" values understood).
QStringList LdifAccountNames(const QByteArray &ldif);
// LdifAccountNames of a file; empty when it cannot be read.
QStringList LdifAccountNamesFromFile(const QString &path);
// A distinguished name in the form the front compares: lower case, no blanks around "," and "=".
QString NormalisedDn(const QString &dn);
// The diagnostic message of the company directory for a refused bind with the sub-code ("52e",
// "525", ...).
std::string DirectoryRefusalText(std::string_view subCode);

// BER pieces of the LDAP wire format the front reads and writes.
namespace ldapwire {

enum class TFrame { Complete, Incomplete, Malformed };
// Whether `data` starts with one whole LDAPMessage (SEQUENCE, definite length of at most
// `maxLength` bytes); `length` is then its size with header.
TFrame FrameMessage(std::string_view data, std::size_t &length, std::size_t maxLength = 16u << 20);
// A BER element: the tag byte, the length (short form below 128, otherwise the shortest long form)
// and the content.
std::string Element(unsigned char tag, std::string_view content);

struct TMessageInfo final {
    bool valid = false;
    std::int64_t messageId = 0;
    unsigned char opTag = 0; // the protocolOp's tag byte (0x60 BindRequest, 0x61 BindResponse)
    std::string bindName;    // BindRequest: the name
    int resultCode = -1;     // BindResponse: the result code
};
// Reads one complete LDAPMessage; `valid` is false when it is not well formed.
TMessageInfo Inspect(std::string_view message);
// The BindResponse `message` with its diagnosticMessage replaced and every length re-encoded; the
// other parts (messageID, resultCode, matchedDN, referral, SASL credentials, controls) byte for
// byte. Empty when `message` is not a well-formed BindResponse.
std::string WithDiagnostic(std::string_view message, std::string_view diagnostic);

} // namespace ldapwire

} // namespace sandbox
