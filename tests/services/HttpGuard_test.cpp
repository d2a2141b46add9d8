// Web calls never run on the UI thread while its event loop runs, and closing the program ends
// the calls in flight at once.
#include "core/UIThreadCalls.h"
#include "services/HttpClient.h"
#include "tests/common/TestSupport.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kovamind;

namespace {

// Accepts one connection and never answers, until destroyed.
class StallingServer final {
public:
    // Binding to port 0 lets the kernel choose a free loopback port, which getsockname then reads.
    // The thread accepts one connection, stores it under the mutex and wakes WaitAccepted, and
    // nothing is ever read from or written to it.
    StallingServer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(listener_, 4);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            const int connection = ::accept(listener_, nullptr, nullptr);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                connection_ = connection;
            }
            accepted_.notify_all();
        });
    }
    // Shutting the listener down first ends a pending accept when no client came, so the join
    // returns.
    ~StallingServer()
    {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
        if (connection_ >= 0)
            ::close(connection_);
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/stall").arg(port_); }
    bool WaitAccepted()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // True once a connection is held, false after 30 seconds without one.
        return accepted_.wait_for(lock, std::chrono::seconds(30), [this] { return connection_ >= 0; });
    }

private:
    int listener_ = -1;
    int port_ = 0;
    int connection_ = -1;
    std::mutex mutex_;
    std::condition_variable accepted_;
    std::thread thread_;
};

// Runs PerformHttp from a zero-delay timer inside a nested QEventLoop on the calling thread. The
// call therefore happens while that thread's event loop is running.
THttpResponse InsideEventLoop(const THttpRequest &request)
{
    THttpResponse response;
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        response = PerformHttp(request);
        loop.quit();
    });
    loop.exec();
    return response;
}

} // namespace

// The refused call must carry kHttpOnUIThreadText and leave the server without any request. The
// same request from a plain std::thread must complete.
TEST(HttpGuard, AWebCallInTheUIThreadsEventLoopIsRefusedBeforeSending)
{
    testsupport::ProgramFolderScope folder; // the refusal is logged here
    testsupport::LoopbackServer server;
    server.Route("GET", "/ping", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("{}", "application/json");
    });
    server.Start();
    THttpRequest request;
    request.url = server.Url(QStringLiteral("/ping"));

    const THttpResponse refused = InsideEventLoop(request);
    EXPECT_FALSE(refused.completed);
    EXPECT_EQ(refused.error, kHttpOnUIThreadText);
    EXPECT_TRUE(server.Requests().empty());

    // The same call from a worker goes out.
    THttpResponse fromWorker;
    std::thread([&] { fromWorker = PerformHttp(request); }).join();
    EXPECT_TRUE(fromWorker.completed);
    EXPECT_EQ(fromWorker.body, QByteArray("{}"));
}

// The long total timeout means only the abort can end the stalled call. WaitAccepted makes sure
// the call is connected before AbortHttpCalls runs. Afterwards new calls are refused with the same
// text until ResumeHttpCalls restores normal calls for later tests.
TEST(HttpGuard, AbortEndsACallInFlightAtOnceAndRefusesNewOnes)
{
    StallingServer server;
    THttpRequest request;
    request.url = server.Url();
    request.totalTimeoutMs = 170000; // far longer than the test may take
    THttpResponse stalled;
    std::thread call([&] { stalled = PerformHttp(request); });
    ASSERT_TRUE(server.WaitAccepted());
    AbortHttpCalls();
    call.join();
    EXPECT_FALSE(stalled.completed);
    EXPECT_EQ(stalled.error, kHttpAbortedText);

    THttpResponse later;
    std::thread([&] { later = PerformHttp(request); }).join();
    EXPECT_EQ(later.error, kHttpAbortedText);
    ResumeHttpCalls();
}
