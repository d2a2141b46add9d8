/*
 * Relays LDAP over TCP between local clients and one upstream directory server, passing on whole
 * BER-framed messages. Only the diagnostic text of BindResponses with result 49 is changed,
 * depending on whether the tried name is among the account DNs read from LDIF. An accept thread
 * takes loopback connections, and each gets a TConnection and its own relay thread. That thread
 * connects upstream, frames bytes from both sides with FrameMessage, checks them with Inspect,
 * remembers BindRequest names by message ID and rewrites answers with WithDiagnostic. One mutex
 * guards the connection list and each upstream descriptor, one eventfd wakes every poll on Stop,
 * and ReapFinished joins and closes finished connections, while relay threads only shut their
 * sockets down.
 */
#include "sandbox/DirectoryFront.h"

#include <QFile>
#include <QList>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace sandbox {

namespace ldapwire {
namespace {

// Incomplete means more bytes may still complete the header; Malformed means no further input can.
enum class THeader { Ok, Incomplete, Malformed };

// One element header at `pos`: its first tag byte, the header's size and the content's length.
// Definite lengths only (LDAP forbids the indefinite form), at most four length bytes.
THeader ReadHeader(std::string_view data, std::size_t pos, unsigned char &tag, std::size_t &headerLength,
                   std::size_t &contentLength)
{
    std::size_t at = pos;
    if (at >= data.size())
        return THeader::Incomplete;
    tag = static_cast<unsigned char>(data[at++]);
    if ((tag & 0x1F) == 0x1F) { // high tag number: continuation bytes while bit 8 is set
        for (int i = 0;; ++i) {
            if (at >= data.size())
                return THeader::Incomplete;
            // A tag that needs a fifth continuation byte is Malformed, unless the input ends
            // first.
            if (i == 4)
                return THeader::Malformed;
            if (!(static_cast<unsigned char>(data[at++]) & 0x80))
                break;
        }
    }
    if (at >= data.size())
        return THeader::Incomplete;
    const unsigned char first = static_cast<unsigned char>(data[at++]);
    // Short form: a byte below 0x80 is the length itself. In the long form the low seven bits
    // count the length bytes, so 0x82 0x01 0x00 gives 256; a count of zero would be the indefinite
    // form.
    if (first < 0x80) {
        contentLength = first;
    } else {
        const int count = first & 0x7F;
        if (count == 0 || count > 4)
            return THeader::Malformed;
        // The subtraction cannot wrap, since at is at most data.size() here.
        if (data.size() - at < std::size_t(count))
            return THeader::Incomplete;
        contentLength = 0;
        for (int i = 0; i < count; ++i)
            contentLength = (contentLength << 8) | static_cast<unsigned char>(data[at++]);
    }
    // headerLength counts the tag, continuation and length bytes, so the content starts at pos +
    // headerLength.
    headerLength = at - pos;
    return THeader::Ok;
}

// Walks the elements inside one constructed element's content.
class TElements final {
public:
    explicit TElements(std::string_view content) : content_(content) {}

    bool AtEnd() const { return pos_ == content_.size(); }
    // The next element whole (header and content); false when it is malformed or overruns.
    bool Next(unsigned char &tag, std::string_view &whole, std::string_view &content)
    {
        std::size_t header = 0;
        std::size_t length = 0;
        if (ReadHeader(content_, pos_, tag, header, length) != THeader::Ok)
            return false;
        // ReadHeader returned Ok, so header fits in what is left and this difference does not
        // wrap. An element longer than the rest of its parent is refused.
        if (length > content_.size() - pos_ - header)
            return false;
        whole = content_.substr(pos_, header + length);
        content = content_.substr(pos_ + header, length);
        pos_ += header + length;
        return true;
    }
    // The rest, provided it is made of well-formed elements.
    bool Rest(std::string_view &rest)
    {
        // Checks every remaining element without keeping any. pos_ stays advanced, and rest spans
        // from where the call started; it is empty when the walk was already at the end.
        const std::size_t start = pos_;
        unsigned char tag = 0;
        std::string_view whole, content;
        while (!AtEnd())
            if (!Next(tag, whole, content))
                return false;
        rest = content_.substr(start);
        return true;
    }

private:
    std::string_view content_;
    std::size_t pos_ = 0;
};

bool ReadInteger(std::string_view content, std::int64_t &value)
{
    // More than eight bytes would not fit an int64. Example: bytes FF 38 give -1 * 256 + 56 =
    // -200.
    if (content.empty() || content.size() > 8)
        return false;
    value = static_cast<signed char>(content[0]); // two's complement, sign from the first byte
    for (std::size_t i = 1; i < content.size(); ++i)
        value = value * 256 + static_cast<unsigned char>(content[i]);
    return true;
}

// The content of the single LDAPMessage SEQUENCE that makes up `message`.
bool MessageContent(std::string_view message, std::string_view &content)
{
    unsigned char tag = 0;
    std::string_view whole;
    TElements outer(message);
    // Requires exactly one element, tagged SEQUENCE, with nothing after it.
    return outer.Next(tag, whole, content) && tag == 0x30 && outer.AtEnd();
}

} // namespace

// length is set only on Complete. Content longer than maxLength is Malformed before its bytes
// arrive, so a large claimed length is refused rather than waited for. Example: 30 84 00 01 00 00
// claims 65536 bytes.
TFrame FrameMessage(std::string_view data, std::size_t &length, std::size_t maxLength)
{
    if (data.empty())
        return TFrame::Incomplete;
    if (static_cast<unsigned char>(data[0]) != 0x30) // every LDAPMessage is a SEQUENCE
        return TFrame::Malformed;
    unsigned char tag = 0;
    std::size_t header = 0;
    std::size_t content = 0;
    switch (ReadHeader(data, 0, tag, header, content)) {
    case THeader::Incomplete:
        return TFrame::Incomplete;
    case THeader::Malformed:
        return TFrame::Malformed;
    case THeader::Ok:
        break;
    }
    if (content > maxLength)
        return TFrame::Malformed;
    // ReadHeader succeeded, so header is at most data.size() and this cannot wrap.
    if (data.size() - header < content)
        return TFrame::Incomplete;
    length = header + content;
    return TFrame::Complete;
}

// Builds one definite-length element with a one-byte tag. Example: 300 content bytes give the
// length bytes 82 01 2C, and 5 bytes give 05.
std::string Element(unsigned char tag, std::string_view content)
{
    std::string out(1, static_cast<char>(tag));
    const std::size_t length = content.size();
    if (length < 0x80) {
        out += static_cast<char>(length);
    } else {
        std::string bytes;
        for (std::size_t rest = length; rest; rest >>= 8)
            bytes.insert(bytes.begin(), static_cast<char>(rest & 0xFF));
        out += static_cast<char>(0x80 | bytes.size());
        out += bytes;
    }
    out += content;
    return out;
}

// Any deviation leaves valid false, though fields read before it may already hold values. For
// operations other than bind requests and responses, only the message ID and opTag are read, and
// the trailing controls only have to be well-formed.
TMessageInfo Inspect(std::string_view message)
{
    TMessageInfo info;
    std::string_view content;
    if (!MessageContent(message, content))
        return info;
    TElements parts(content);
    unsigned char tag = 0;
    std::string_view whole, value, op, rest;
    if (!parts.Next(tag, whole, value) || tag != 0x02 || !ReadInteger(value, info.messageId))
        return info;
    if (!parts.Next(info.opTag, whole, op) || !parts.Rest(rest))
        return info;
    if (info.opTag == 0x60) { // BindRequest: version, name, authentication
        TElements bind(op);
        std::int64_t version = 0;
        // The version is checked to be an INTEGER; its value is not used.
        if (!bind.Next(tag, whole, value) || tag != 0x02 || !ReadInteger(value, version))
            return info;
        // The bind name is kept as the raw bytes of its OCTET STRING.
        if (!bind.Next(tag, whole, value) || tag != 0x04)
            return info;
        info.bindName = std::string(value);
    } else if (info.opTag == 0x61) { // BindResponse: resultCode first
        TElements bind(op);
        std::int64_t code = 0;
        // The ENUMERATED resultCode is kept only when it fits a non-negative int.
        if (!bind.Next(tag, whole, value) || tag != 0x0A || !ReadInteger(value, code) || code < 0 ||
            code > 0x7FFFFFFF)
            return info;
        info.resultCode = static_cast<int>(code);
    }
    info.valid = true;
    return info;
}

// Rebuilds a BindResponse with its diagnosticMessage replaced. The message ID, resultCode,
// matchedDN, any later BindResponse fields and the trailing controls are kept byte for byte, and
// Element recomputes the lengths at each level. Input that is not such a message gives an empty
// string, on which Relay closes the connection.
std::string WithDiagnostic(std::string_view message, std::string_view diagnostic)
{
    std::string_view content;
    if (!MessageContent(message, content))
        return {};
    TElements parts(content);
    unsigned char tag = 0;
    std::string_view id, op, whole, value, afterOp;
    if (!parts.Next(tag, id, value) || tag != 0x02)
        return {};
    if (!parts.Next(tag, whole, op) || tag != 0x61 || !parts.Rest(afterOp))
        return {};
    TElements bind(op);
    std::string_view resultCode, matchedDn, opRest;
    if (!bind.Next(tag, resultCode, value) || tag != 0x0A)
        return {};
    if (!bind.Next(tag, matchedDn, value) || tag != 0x04)
        return {};
    // The third element, the old diagnosticMessage, is checked and then dropped.
    if (!bind.Next(tag, whole, value) || tag != 0x04 || !bind.Rest(opRest))
        return {};
    std::string response(resultCode);
    response += matchedDn;
    response += Element(0x04, diagnostic);
    response += opRest;
    std::string body(id);
    body += Element(0x61, response);
    body += afterOp;
    return Element(0x30, body);
}

} // namespace ldapwire

namespace {

// When a connection holds this many unanswered BindRequests, all of them are forgotten at once;
// their responses then count as unknown binds.
constexpr std::size_t kMaxRememberedBinds = 64;

// Loops until every byte is written. MSG_NOSIGNAL makes a closed peer give an error instead of
// SIGPIPE, and a send of zero bytes counts as failure.
bool SendAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data.remove_prefix(std::size_t(sent));
    }
    return true;
}

// Whole messages are written at once: no waiting for the peer's acknowledgement of the last one.
void SendAtOnce(int fd)
{
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

// One relayed client, allocated on its own so the reference held by its relay thread stays valid
// until ReapFinished takes it out. The relay thread sets done as its last step, and the reaper
// reads it. Only the relay thread touches binds.
struct TDirectoryFront::TConnection final {
    int clientFd = -1;
    int upstreamFd = -1; // set under the front's mutex
    std::atomic<bool> done{false};
    std::thread thread;
    // BindRequests waiting for their answer: message ID -> bind name.
    std::map<std::int64_t, std::string> binds;
};

TDirectoryFront::TDirectoryFront() = default;

TDirectoryFront::~TDirectoryFront()
{
    Stop();
}

// With listenPort 0 the system picks the port, which getsockname reads back into port_. Only the
// first resolved upstream address is kept. Account DNs are normalised once here so they compare
// directly with NormalisedDn of bind names.
bool TDirectoryFront::Start(const QString &upstreamHost, int upstreamPort, const QStringList &accounts,
                            QString *error, int listenPort)
{
    if (listenFd_ >= 0) {
        SetError(error, QStringLiteral("the directory front is already running"));
        return false;
    }
    if (upstreamPort <= 0 || upstreamPort > 65535 || listenPort < 0 || listenPort > 65535) {
        SetError(error, QStringLiteral("invalid port"));
        return false;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const int resolved = ::getaddrinfo(upstreamHost.toUtf8().constData(),
                                       std::to_string(upstreamPort).c_str(), &hints, &found);
    if (resolved != 0 || !found) {
        SetError(error, QStringLiteral("cannot resolve ") + upstreamHost + QStringLiteral(": ") +
                            QString::fromLocal8Bit(::gai_strerror(resolved)));
        return false;
    }
    upstreamAddress_.assign(reinterpret_cast<const char *>(found->ai_addr), found->ai_addrlen);
    ::freeaddrinfo(found);

    accounts_.clear();
    for (const QString &account : accounts)
        accounts_ << NormalisedDn(account);

    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Bound to the loopback address, so only local clients can connect.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(listenPort));
    socklen_t length = sizeof address;
    const int yes = 1;
    if (listenFd_ < 0 || wakeFd_ < 0 ||
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        ::bind(listenFd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        SetError(error, QStringLiteral("cannot listen on 127.0.0.1: ") +
                            QString::fromLocal8Bit(std::strerror(errno)));
        // Stop closes whichever of the two descriptors was created.
        Stop();
        return false;
    }
    port_ = ntohs(address.sin_port);
    stopping_ = false;
    // The accept thread starts only after port_ and stopping_ are set.
    acceptThread_ = std::thread([this] {
        try {
            AcceptLoop();
        } catch (...) {
            // The listener stops taking connections; Stop() still cleans up.
        }
    });
    return true;
}

// Also runs from the destructor and after a failed Start, and each step checks whether there is
// anything to undo. The order matters: join the accept thread so no connection is added, shut the
// sockets down, join the relay threads, and only then close the descriptors they poll.
void TDirectoryFront::Stop()
{
    stopping_ = true;
    if (wakeFd_ >= 0) {
        // The eventfd is never read, so it stays readable and every poll on it wakes, now and
        // later.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }
    if (acceptThread_.joinable())
        acceptThread_.join();
    {
        // Unblocks a relay thread waiting in send(); poll() already sees the wake event.
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto &connection : connections_) {
            ::shutdown(connection->clientFd, SHUT_RDWR);
            if (connection->upstreamFd >= 0)
                ::shutdown(connection->upstreamFd, SHUT_RDWR);
        }
    }
    ReapFinished(true);
    for (int *fd : {&listenFd_, &wakeFd_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    port_ = 0;
}

void TDirectoryFront::AcceptLoop()
{
    // The one-second timeout lets finished connections be reaped even when no client arrives.
    while (!stopping_) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, 1000);
        ReapFinished(false);
        if (ready < 0 && errno != EINTR)
            return;
        // A wake event loops back to the stopping_ check.
        if (ready <= 0 || fds[1].revents)
            continue;
        const int clientFd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (clientFd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors or memory: the pending connection stays queued; try again
                // a little later instead of spinning.
                pollfd wake{wakeFd_, POLLIN, 0};
                ::poll(&wake, 1, 100);
            }
            continue;
        }
        SendAtOnce(clientFd);
        // The lock is held until the iteration ends, so the new relay thread's ConnectUpstream
        // waits for it. A failed allocation or thread start drops only this client.
        std::lock_guard<std::mutex> lock(mutex_);
        try {
            auto connection = std::make_unique<TConnection>();
            connection->clientFd = clientFd;
            connections_.push_back(std::move(connection));
        } catch (...) {
            ::close(clientFd);
            continue;
        }
        TConnection &added = *connections_.back();
        try {
            added.thread = std::thread([this, &added] { Relay(added); });
        } catch (...) {
            // No thread for it: the connection is dropped, the front stays up.
            connections_.pop_back();
            ::close(clientFd);
        }
    }
}

// Connections are moved out under the lock and joined outside it, because a relay thread takes the
// same mutex in its last steps and joining under it could deadlock. With all set, unfinished
// connections are taken too, which Stop relies on after shutting their sockets down.
void TDirectoryFront::ReapFinished(bool all)
{
    std::list<std::unique_ptr<TConnection>> finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto &connection : finished) {
        if (connection->thread.joinable())
            connection->thread.join();
        ::close(connection->clientFd);
        if (connection->upstreamFd >= 0)
            ::close(connection->upstreamFd);
    }
}

// Returns the connected descriptor in blocking mode, or -1. The descriptor is stored under the
// lock before connecting, so Stop can shut it down and ReapFinished closes it even on failure.
// Checking stopping_ under that same lock keeps a connect from starting after Stop has shut the
// sockets down.
int TDirectoryFront::ConnectUpstream(TConnection &connection)
{
    const auto *address = reinterpret_cast<const sockaddr *>(upstreamAddress_.data());
    const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connection.upstreamFd = fd; // closed by the reaper from now on
        if (stopping_)
            return -1;
    }
    if (::connect(fd, address, socklen_t(upstreamAddress_.size())) != 0) {
        if (errno != EINPROGRESS)
            return -1;
        // Waits up to ten seconds for the connect to finish and gives up early on the wake event;
        // SO_ERROR then tells whether it succeeded.
        pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, 10000) <= 0 || fds[1].revents)
            return -1;
        int failure = 0;
        socklen_t size = sizeof failure;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0 || failure != 0)
            return -1;
    }
    SendAtOnce(fd);
    // Back to blocking mode, so SendAll waits for buffer room instead of failing with EAGAIN.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return -1;
    return fd;
}

// Runs on its own thread until either side closes, garbage arrives, a send fails or the wake event
// fires. It never closes the descriptors; it only shuts them down and sets done for ReapFinished.
void TDirectoryFront::Relay(TConnection &connection)
{
    try {
        const int upstreamFd = ConnectUpstream(connection);
        if (upstreamFd >= 0) {
            std::string fromClient, fromServer;
            char buffer[64 * 1024];
            // Hands the whole messages at the front of `pending` on; false when the connection
            // must be closed (garbage or a failed send).
            auto pass = [&](std::string &pending, bool toServer) {
                // used counts the bytes already handed on; an unfinished message stays at the
                // front of pending for the next recv.
                std::size_t used = 0;
                for (;;) {
                    std::size_t length = 0;
                    const std::string_view rest = std::string_view(pending).substr(used);
                    const ldapwire::TFrame frame = ldapwire::FrameMessage(rest, length);
                    if (frame == ldapwire::TFrame::Malformed)
                        return false;
                    if (frame == ldapwire::TFrame::Incomplete)
                        break;
                    const std::string_view message = rest.substr(0, length);
                    used += length;
                    const ldapwire::TMessageInfo info = ldapwire::Inspect(message);
                    if (!info.valid)
                        return false;
                    if (toServer) {
                        // BindRequests are remembered by message ID so their answer can be matched
                        // to the name that was tried.
                        if (info.opTag == 0x60) {
                            if (connection.binds.size() >= kMaxRememberedBinds)
                                connection.binds.clear();
                            connection.binds[info.messageId] = info.bindName;
                        }
                        if (!SendAll(upstreamFd, message))
                            return false;
                        continue;
                    }
                    std::string rewritten;
                    if (info.opTag == 0x61) {
                        const auto bind = connection.binds.find(info.messageId);
                        const bool known = bind != connection.binds.end();
                        const std::string name = known ? bind->second : std::string();
                        if (known)
                            connection.binds.erase(bind);
                        // Result 49 (invalidCredentials) gets a new diagnostic: sub-code "52e"
                        // when the bind name is one of the accounts or the request was not
                        // remembered, and "525" otherwise. Example: a refused bind as an unlisted
                        // DN gets the text ending in data 525.
                        if (info.resultCode == 49) {
                            const bool account =
                                !known || accounts_.contains(NormalisedDn(QString::fromUtf8(name)));
                            rewritten = ldapwire::WithDiagnostic(
                                message, DirectoryRefusalText(account ? "52e" : "525"));
                            if (rewritten.empty())
                                return false;
                        }
                    }
                    // Every other server message goes on unchanged.
                    if (!SendAll(connection.clientFd, rewritten.empty() ? message : rewritten))
                        return false;
                }
                pending.erase(0, used);
                return true;
            };
            for (;;) {
                pollfd fds[3] = {
                    {connection.clientFd, POLLIN, 0}, {upstreamFd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
                // No timeout: only data, a closed socket or the wake event end the wait.
                if (::poll(fds, 3, -1) < 0) {
                    if (errno == EINTR)
                        continue;
                    break;
                }
                if (fds[2].revents)
                    break;
                bool open = true;
                // The client side is read first, then the server side. An EINTR on the first moves
                // on to the other side, and the next poll retries.
                for (int side = 0; side < 2 && open; ++side) {
                    if (!fds[side].revents)
                        continue;
                    const ssize_t got = ::recv(fds[side].fd, buffer, sizeof buffer, 0);
                    if (got < 0 && errno == EINTR)
                        continue;
                    // A recv of 0 is an orderly close by that side, and it ends the whole relay.
                    if (got <= 0) {
                        open = false;
                        break;
                    }
                    std::string &pending = side == 0 ? fromClient : fromServer;
                    pending.append(buffer, std::size_t(got));
                    open = pass(pending, side == 0);
                }
                if (!open)
                    break;
            }
        }
    } catch (...) {
        // The connection ends; the front keeps running.
    }
    ::shutdown(connection.clientFd, SHUT_RDWR);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // upstreamFd is read under the lock because ConnectUpstream sets it under the lock.
        if (connection.upstreamFd >= 0)
            ::shutdown(connection.upstreamFd, SHUT_RDWR);
    }
    // Set last: once done is true, the reaper may join this thread and close both descriptors.
    connection.done = true;
}

// Returns the DNs of LDIF entries that have both a dn and a userPassword attribute, in file order.
QStringList LdifAccountNames(const QByteArray &ldif)
{
    // Unfold: a line starting with one space continues the previous line.
    QList<QByteArray> lines;
    bool inComment = false;
    for (QByteArray line : ldif.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Continuation lines of a comment are dropped with it, and one before any entry line is
        // ignored.
        if (line.startsWith(' ')) {
            if (!inComment && !lines.isEmpty())
                lines.last() += line.mid(1);
            continue;
        }
        inComment = line.startsWith('#');
        if (!inComment)
            lines << line;
    }
    lines << QByteArray(); // closes the last entry

    QStringList names;
    QString dn;
    bool hasPassword = false;
    for (const QByteArray &line : lines) {
        if (line.isEmpty()) {
            if (!dn.isEmpty() && hasPassword)
                names << dn;
            dn.clear();
            hasPassword = false;
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or starting with one, are skipped.
        if (colon <= 0)
            continue;
        // Attribute options after ';' are dropped and the name is compared in lower case, so
        // "userPassword;binary" also counts.
        const QByteArray attribute = line.left(colon).split(';').first().trimmed().toLower();
        if (attribute == "dn") {
            // "dn::" marks a base64 value.
            if (line.mid(colon + 1).startsWith(':'))
                dn = QString::fromUtf8(QByteArray::fromBase64(line.mid(colon + 2).trimmed()));
            else
                dn = QString::fromUtf8(line.mid(colon + 1).trimmed());
        } else if (attribute == "userpassword") {
            hasPassword = true;
        }
    }
    return names;
}

QStringList LdifAccountNamesFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return LdifAccountNames(file.readAll());
}

// Lower-cases and trims the whole DN and removes spaces on both sides of ',', '=' and '+', keeping
// escaped characters. Example: " CN=Wang , OU=Users" becomes "cn=wang,ou=users".
QString NormalisedDn(const QString &dn)
{
    QString out;
    const QString lower = dn.trimmed().toLower();
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const QChar c = lower.at(i);
        if (c == QLatin1Char('\\') && i + 1 < lower.size()) { // an escaped character stays as it is
            out += c;
            out += lower.at(++i);
        } else if (c == QLatin1Char(',') || c == QLatin1Char('=') || c == QLatin1Char('+')) {
            // An escaped space just before a separator is kept.
            while (out.endsWith(QLatin1Char(' ')) && !out.endsWith(QLatin1String("\\ ")))
                out.chop(1);
            out += c;
            while (i + 1 < lower.size() && lower.at(i + 1) == QLatin1Char(' '))
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Inserts subCode after "data"; the rest of the text is fixed.
std::string DirectoryRefusalText(std::string_view subCode)
{
    return "80090308: LdapErr: DSID-0C09044E, comment: AcceptSecurityContext error, data " +
           std::string(subCode) + ", v4563";
}

} // namespace sandbox
