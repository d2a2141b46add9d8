/*
 * Tests the directory front, a relay placed between an LDAP client and a directory, and its
 * ldapwire helpers. The wire tests build BER messages by hand with Element, then check framing,
 * inspection, diagnostic replacement and LDIF account parsing. For the relay tests, the fixture
 * starts the front toward an EchoServer. Whatever a client sends then comes back through the front
 * as if the directory had answered. A bind request goes out first and is echoed unchanged, and the
 * echoed bind response is rewritten on its way back to the client.
 */
#include "sandbox/DirectoryFront.h"
#include "tests/common/Slapd.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace sandbox;
using namespace std::string_literals;
using ldapwire::Element;

namespace {

// kKnown is the only account the fixture passes to Start; kUnknown is not passed.
const std::string kKnown = "uid=wang.xiaoming,ou=people,dc=tavrel,dc=test";
const std::string kUnknown = "uid=nobody,ou=people,dc=tavrel,dc=test";

// A single byte, used as INTEGER or ENUMERATED content, so values stay within 0 to 127 to read as
// positive.
std::string Byte(int value)
{
    return std::string(1, static_cast<char>(value));
}

// An LDAPMessage SEQUENCE holding the message id and a bind request (tag 0x60). The request
// carries version 3, the name, and a simple password "pw" under context tag 0x80.
std::string BindRequest(int id, const std::string &name)
{
    return Element(0x30,
                   Element(0x02, Byte(id)) +
                       Element(0x60, Element(0x02, Byte(3)) + Element(0x04, name) + Element(0x80, "pw")));
}

// A bind response (tag 0x61) holding result code, matched DN and diagnostic. extra goes inside the
// operation after the diagnostic, and controls go after the operation.
std::string BindResponse(int id, int code, const std::string &matched, const std::string &diagnostic,
                         const std::string &extra = {}, const std::string &controls = {})
{
    return Element(0x30, Element(0x02, Byte(id)) +
                             Element(0x61, Element(0x0A, Byte(code)) + Element(0x04, matched) +
                                               Element(0x04, diagnostic) + extra) +
                             controls);
}

// A loopback server that sends every byte back: through the front, what the test sends comes back
// as if the directory had answered it.
class EchoServer final {
public:
    EchoServer()
    {
        // Binding to loopback port 0 lets the system pick a port, which getsockname reads back. On
        // any failure port_ stays 0, which the fixture's SetUp asserts against.
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        // Accepts until accept fails, as it does after the destructor's shutdown. Each client gets
        // a worker that echoes until recv returns 0 or an error. MSG_NOSIGNAL keeps a closed peer
        // from raising SIGPIPE.
        acceptor_ = std::thread([this] {
            for (int client; (client = ::accept(fd_, nullptr, nullptr)) >= 0;) {
                std::lock_guard<std::mutex> lock(mutex_);
                clients_.push_back(client);
                workers_.emplace_back([client] {
                    char buffer[4096];
                    for (ssize_t got; (got = ::recv(client, buffer, sizeof buffer, 0)) > 0;)
                        ::send(client, buffer, std::size_t(got), MSG_NOSIGNAL);
                });
            }
        });
    }
    ~EchoServer()
    {
        ::shutdown(fd_, SHUT_RDWR); // wakes accept()
        // The acceptor is joined first, so no client is added while the loop below walks the list.
        // Client sockets are shut down to wake the workers' recv, and closed only after the joins.
        if (acceptor_.joinable())
            acceptor_.join();
        for (int client : clients_)
            ::shutdown(client, SHUT_RDWR);
        for (std::thread &worker : workers_)
            worker.join();
        for (int client : clients_)
            ::close(client);
        ::close(fd_);
    }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> clients_;
    std::vector<std::thread> workers_;
};

class TestClient final {
public:
    explicit TestClient(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const int yes = 1; // the pieces of a message go out at once
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~TestClient() { ::close(fd_); }
    bool Connected() const { return connected_; }
    bool Send(const std::string &data)
    {
        return ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL) == ssize_t(data.size());
    }
    // Up to `count` bytes; fewer when the front closes the connection (or nothing comes for long).
    std::string Receive(std::size_t count)
    {
        std::string out;
        char buffer[4096];
        while (out.size() < count) {
            pollfd fd{fd_, POLLIN, 0};
            if (::poll(&fd, 1, 10000) <= 0)
                break;
            const ssize_t got = ::recv(fd_, buffer, std::min(sizeof buffer, count - out.size()), 0);
            if (got <= 0)
                break;
            out.append(buffer, std::size_t(got));
        }
        return out;
    }
    // True when the front has closed the connection.
    bool Closed()
    {
        char c;
        pollfd fd{fd_, POLLIN, 0};
        // True only when the socket turns readable and recv reports end or error. A timeout, or a
        // data byte arriving, gives false, and that byte is consumed.
        return ::poll(&fd, 1, 10000) > 0 && ::recv(fd_, &c, 1, 0) <= 0;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// The front is declared after the echo server, so it is destroyed first and never relays to a
// server already gone.
class DirectoryFrontRelay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(echo_.Port(), 0);
        QString error;
        ASSERT_TRUE(
            front_.Start(QStringLiteral("127.0.0.1"), echo_.Port(), {QString::fromStdString(kKnown)}, &error))
            << error.toStdString();
        ASSERT_GT(front_.Port(), 0);
    }
    EchoServer echo_;
    TDirectoryFront front_;
};

} // namespace

// Lengths below 128 take one byte. Longer ones take 0x80 plus the count of big-endian bytes that
// follow, so 256 becomes 82 01 00 and 65536 becomes 83 01 00 00.
TEST(DirectoryFrontWire, ElementLengthsUseTheShortestForm)
{
    const struct {
        std::size_t length;
        std::string header;
    } cases[] = {
        {0, "\x04\x00"s},       {127, "\x04\x7F"s},         {128, "\x04\x81\x80"s},
        {255, "\x04\x81\xFF"s}, {256, "\x04\x82\x01\x00"s}, {65536, "\x04\x83\x01\x00\x00"s},
    };
    for (const auto &c : cases) {
        const std::string &header = c.header;
        const std::string element = Element(0x04, std::string(c.length, 'x'));
        EXPECT_EQ(element.substr(0, header.size()), header) << c.length;
        EXPECT_EQ(element.size(), header.size() + c.length) << c.length;
    }
}

// A message stays Incomplete until its header and all its content have arrived. Bytes after a
// whole message still give Complete, with length covering the first message only. The indefinite
// form, more than four length bytes and an oversized length are Malformed, and so is data not
// starting with 0x30.
TEST(DirectoryFrontWire, FramesOnlyWholeWellFormedMessages)
{
    const std::string whole = BindResponse(1, 0, "", "");
    const struct {
        std::string data;
        ldapwire::TFrame frame;
    } cases[] = {
        {"", ldapwire::TFrame::Incomplete},
        {whole.substr(0, 1), ldapwire::TFrame::Incomplete},
        {whole.substr(0, whole.size() - 1), ldapwire::TFrame::Incomplete},
        {whole, ldapwire::TFrame::Complete},
        {whole + "\x30", ldapwire::TFrame::Complete},
        {"\x30\x84\x00\x00"s, ldapwire::TFrame::Incomplete},
        {"GET / HTTP/1.1\r\n", ldapwire::TFrame::Malformed},
        {"\x30\x80\x02\x01\x01\x00\x00"s, ldapwire::TFrame::Malformed}, // indefinite
        {"\x30\x85\x01\x01\x01\x01\x01", ldapwire::TFrame::Malformed},  // 5 length bytes
        {"\x30\x84\x7F\xFF\xFF\xFF", ldapwire::TFrame::Malformed},      // far too long
    };
    for (const auto &c : cases) {
        std::size_t length = 0;
        EXPECT_EQ(ldapwire::FrameMessage(c.data, length), c.frame) << testing::PrintToString(c.data);
        if (c.frame == ldapwire::TFrame::Complete) {
            EXPECT_EQ(length, whole.size());
        }
    }
}

TEST(DirectoryFrontWire, InspectsBindsAndRefusesBrokenInsides)
{
    // For a bind request, Inspect reports the message id, the op tag and the bind name. For a
    // response, it reports the result code.
    ldapwire::TMessageInfo info = ldapwire::Inspect(BindRequest(7, kKnown));
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.messageId, 7);
    EXPECT_EQ(info.opTag, 0x60);
    EXPECT_EQ(info.bindName, kKnown);

    info = ldapwire::Inspect(BindResponse(7, 49, "", ""));
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.resultCode, 49);

    const std::string broken[] = {
        Element(0x30, Element(0x02, Byte(1)) + "\x61\x05\x0A\x01"),                    // op overruns
        Element(0x30, Element(0x04, "x") + Element(0x42, "")),                         // no messageID
        Element(0x30, Element(0x02, "")),                                              // empty integer, no op
        Element(0x30, Element(0x02, Byte(1)) + Element(0x60, Element(0x02, Byte(3)))), // bind without name
        BindResponse(1, 0, "", "") + "x",                                              // trailing byte
    };
    for (const std::string &message : broken)
        EXPECT_FALSE(ldapwire::Inspect(message).valid) << testing::PrintToString(message);
}

// The rebuilt response must equal one freshly built with the new diagnostic. The 300-byte matched
// DN forces long-form lengths at both levels.
TEST(DirectoryFrontWire, ReplacesTheDiagnosticAndReencodesEveryLength)
{
    // A long matched DN puts the response over 127 bytes; referral, SASL credentials and controls
    // must come through byte for byte.
    const std::string matched(300, 'm');
    const std::string extra = Element(0xA3, Element(0x04, "ldap://elsewhere")) + Element(0x87, "creds");
    const std::string controls = Element(0xA0, Element(0x30, Element(0x04, "1.2.3")));
    const std::string diagnostic = DirectoryRefusalText("52e");
    EXPECT_EQ(ldapwire::WithDiagnostic(BindResponse(9, 49, matched, "old text", extra, controls), diagnostic),
              BindResponse(9, 49, matched, diagnostic, extra, controls));

    // Lengths sent in a longer form than needed come back in the shortest one.
    const std::string padded = "\x30\x84\x00\x00\x00\x10"s + Element(0x02, Byte(2)) +
                               "\x61\x84\x00\x00\x00\x07\x0A\x01\x31\x04\x00\x04\x00"s;
    ASSERT_TRUE(ldapwire::Inspect(padded).valid);
    EXPECT_EQ(ldapwire::WithDiagnostic(padded, "data 52e"), BindResponse(2, 49, "", "data 52e"));

    // A request, or a response lacking matched DN and diagnostic, gives an empty string, not a
    // rewritten message.
    EXPECT_TRUE(ldapwire::WithDiagnostic(BindRequest(1, kKnown), "x").empty());
    EXPECT_TRUE(ldapwire::WithDiagnostic(
                    Element(0x30, Element(0x02, Byte(1)) + Element(0x61, Element(0x0A, Byte(49)))), "x")
                    .empty());
}

TEST(DirectoryFrontWire, AccountsAreTheEntriesWithAPassword)
{
    // The cases covered: a comment with a folded continuation, a dn folded across CRLF lines, a
    // base64 dn, and a userPassword with an option and a base64 value. Only entries with a
    // password count, so the ou=people entry is left out.
    const QByteArray ldif = "version: 1\n"
                            "# a comment\n"
                            "#  folded on\n"
                            "dn: ou=people,dc=tavrel,dc=test\n"
                            "ou: people\n"
                            "\n"
                            "dn: uid=wang.xiaoming,ou=peo\r\n"
                            " ple,dc=tavrel,dc=test\r\n"
                            "userPassword: {SSHA}x\r\n"
                            "\r\n"
                            "dn:: dWlkPWxpbixvdT1wZW9wbGU=\n" // uid=lin,ou=people
                            "userPassword;binary:: eA==\n";
    EXPECT_EQ(LdifAccountNames(ldif),
              QStringList({QString::fromStdString(kKnown), QStringLiteral("uid=lin,ou=people")}));

    // The seed file is read from the source tree, and a path that does not exist gives an empty
    // list.
    const QStringList seed =
        LdifAccountNamesFromFile(testsupport::SourceDir() + QStringLiteral("/sandbox/ldap/seed.ldif"));
    EXPECT_TRUE(seed.contains(QString::fromStdString(kKnown))) << seed.join(QLatin1Char(';')).toStdString();
    EXPECT_TRUE(LdifAccountNamesFromFile(QStringLiteral("/nonexistent/seed.ldif")).isEmpty());

    // Attribute types and values are lower-cased, and spaces around "," and "=" are dropped. The
    // escaped comma, and the space after it, stay as part of the value.
    EXPECT_EQ(NormalisedDn(QStringLiteral(" UID=Wang.Xiaoming , ou = people,DC=tavrel,dc=test")),
              QString::fromStdString(kKnown));
    EXPECT_EQ(NormalisedDn(QStringLiteral("cn=a\\, b,dc=x")), QStringLiteral("cn=a\\, b,dc=x"));
}

// Result code 49 for the known account, matched even when spelled another way, gets one refusal
// text; an unknown account gets another. Code 0, other codes, and a response to a message that was
// not a bind pass through unchanged.
TEST_F(DirectoryFrontRelay, RewritesRefusedBindsOnTheWayBack)
{
    TestClient client(front_.Port());
    ASSERT_TRUE(client.Connected());
    const std::string matched(200, 'm');
    const struct {
        const char *what;
        std::string request;  // what the client sends first (comes back unchanged)
        std::string response; // the "directory's" answer
        std::string expected; // what the client gets for it
    } cases[] = {
        {"known account, wrong password", BindRequest(1, kKnown), BindResponse(1, 49, "", ""),
         BindResponse(1, 49, "", DirectoryRefusalText("52e"))},
        {"same account, other spelling", BindRequest(2, "UID=wang.xiaoming, ou=people,dc=tavrel,dc=test"),
         BindResponse(2, 49, matched, "x"), BindResponse(2, 49, matched, DirectoryRefusalText("52e"))},
        {"unknown account", BindRequest(3, kUnknown), BindResponse(3, 49, "", ""),
         BindResponse(3, 49, "", DirectoryRefusalText("525"))},
        {"accepted bind", BindRequest(4, kUnknown), BindResponse(4, 0, "", ""), BindResponse(4, 0, "", "")},
        {"other refusal", BindRequest(5, kUnknown), BindResponse(5, 53, "", "no"),
         BindResponse(5, 53, "", "no")},
        {"not a bind", Element(0x30, Element(0x02, Byte(6)) + Element(0x42, "")),
         Element(0x30, Element(0x02, Byte(6)) +
                           Element(0x65, Element(0x0A, Byte(49)) + Element(0x04, "") + Element(0x04, ""))),
         Element(0x30, Element(0x02, Byte(6)) +
                           Element(0x65, Element(0x0A, Byte(49)) + Element(0x04, "") + Element(0x04, "")))},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(client.Send(c.request)) << c.what;
        EXPECT_EQ(client.Receive(c.request.size()), c.request) << c.what;
        // Sent in two pieces: the front waits for the whole message.
        ASSERT_TRUE(client.Send(c.response.substr(0, 3)) && client.Send(c.response.substr(3))) << c.what;
        EXPECT_EQ(client.Receive(c.expected.size()), c.expected) << c.what;
    }
}

// A stream that is not LDAP, and a message whose operation overruns, each close only their own
// connection. A later client is still relayed.
TEST_F(DirectoryFrontRelay, ClosesAConnectionThatSendsGarbageAndKeepsServing)
{
    {
        TestClient garbage(front_.Port());
        ASSERT_TRUE(garbage.Connected());
        ASSERT_TRUE(garbage.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
        EXPECT_TRUE(garbage.Closed());
    }
    {
        TestClient broken(front_.Port());
        ASSERT_TRUE(broken.Connected());
        ASSERT_TRUE(broken.Send(Element(0x30, Element(0x02, Byte(1)) + "\x61\x05\x0A\x01")));
        EXPECT_TRUE(broken.Closed());
    }
    TestClient client(front_.Port());
    ASSERT_TRUE(client.Connected());
    const std::string request = BindRequest(1, kKnown);
    ASSERT_TRUE(client.Send(request));
    EXPECT_EQ(client.Receive(request.size()), request);
}

// One connection is idle and the other holds half a message. Stop must close both and set Port
// back to 0.
TEST_F(DirectoryFrontRelay, StopsWithConnectionsOpen)
{
    TestClient idle(front_.Port());
    TestClient halfway(front_.Port());
    ASSERT_TRUE(idle.Connected() && halfway.Connected());
    ASSERT_TRUE(halfway.Send(BindRequest(1, kKnown).substr(0, 5)));
    const std::string request = BindRequest(2, kKnown);
    ASSERT_TRUE(idle.Send(request));
    ASSERT_EQ(idle.Receive(request.size()), request); // both relays are running
    front_.Stop();
    EXPECT_EQ(front_.Port(), 0);
    EXPECT_TRUE(idle.Closed());
    EXPECT_TRUE(halfway.Closed());
}

// An echo port of 0 is refused with an error text. With 70000 as the last argument Start also
// fails, and Port stays 0.
TEST(DirectoryFrontStart, RefusesWhatItCannotUse)
{
    TDirectoryFront front;
    QString error;
    EXPECT_FALSE(front.Start(QStringLiteral("127.0.0.1"), 0, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(front.Start(QStringLiteral("127.0.0.1"), 389, {}, &error, 70000));
    EXPECT_EQ(front.Port(), 0);
}
