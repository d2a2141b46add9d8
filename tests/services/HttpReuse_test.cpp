#include "services/HttpClient.h"
#include "tests/common/TestSupport.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace kovamind;
using testsupport::LoopbackServer;

namespace {

// An HTTPS server whose answers name the client port each request came from: one port, one
// connection.
class PortEchoServer final {
public:
    PortEchoServer() : server_(true)
    {
        server_.Route("GET", "/port", [this](const httplib::Request &req, httplib::Response &res) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ports_.push_back(req.remote_port);
            }
            res.set_content(std::to_string(req.remote_port), "text/plain");
        });
        server_.KeepIdleConnections(2);
        server_.Start();
    }
    THttpRequest Request(const QString &caFile = LoopbackServer::CaFile()) const
    {
        THttpRequest request;
        request.url = server_.Url(QStringLiteral("/port"))
                          .replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
        request.caFile = caFile;
        return request;
    }
    std::vector<int> Ports() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return ports_;
    }

private:
    LoopbackServer server_;
    mutable std::mutex mutex_;
    std::vector<int> ports_;
};

} // namespace

TEST(HttpReuse, CallsOneAfterAnotherToTheSameHostShareOneConnection)
{
    PortEchoServer server;
    for (int i = 0; i < 3; ++i) {
        const THttpResponse response = PerformHttp(server.Request());
        ASSERT_TRUE(response.completed) << response.error.toStdString();
        EXPECT_EQ(response.status, 200);
    }
    const std::vector<int> ports = server.Ports();
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[1], ports[0]);
    EXPECT_EQ(ports[2], ports[0]);

    // Calls on several threads at once each take a connection of their own and all complete.
    constexpr int kThreads = 4;
    constexpr int kCalls = 5;
    std::atomic<int> completed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kCalls; ++i) {
                const THttpResponse response = PerformHttp(server.Request());
                if (response.completed && response.status == 200 && !response.body.isEmpty())
                    ++completed;
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(completed.load(), kThreads * kCalls);
    EXPECT_EQ(server.Ports().size(), size_t(3 + kThreads * kCalls));
}

TEST(HttpReuse, AConnectionIsNotReusedForACallThatTrustsAnotherCA)
{
    PortEchoServer server;
    const THttpResponse first = PerformHttp(server.Request());
    ASSERT_TRUE(first.completed) << first.error.toStdString();
    // The open connection was verified against the server's CA; a call that trusts only another
    // CA must make its own handshake and fail it, not ride on the verified connection.
    const THttpResponse other = PerformHttp(server.Request(LoopbackServer::OtherCaFile()));
    EXPECT_FALSE(other.completed);
    EXPECT_TRUE(other.tlsFailed) << other.error.toStdString();
    EXPECT_EQ(other.status, 0);
    EXPECT_EQ(server.Ports().size(), 1u);
}
