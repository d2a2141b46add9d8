#include "core/SharedLibrary.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>

using namespace kovamind;

namespace {

// Runs this test program again, for this test only, and returns what the copy printed.
QString RunCopy(const QString &preload)
{
    QProcess copy;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KOVAMIND_REPORT_ALLOCATOR"), QStringLiteral("1"));
    if (!preload.isEmpty())
        environment.insert(QStringLiteral("LD_PRELOAD"), preload);
    copy.setProcessEnvironment(environment);
    copy.start(QStringLiteral("/proc/self/exe"),
               {QStringLiteral("--gtest_filter=SharedLibrary.OwnFirstOnlyWithTheCLibraryAllocator")});
    copy.waitForFinished(60000);
    const QString out = QString::fromLocal8Bit(copy.readAllStandardOutput());
    const qsizetype at = out.indexOf(QStringLiteral("allocator="));
    return at < 0 ? out : out.mid(at, out.indexOf(QLatin1Char('\n'), at) - at);
}

} // namespace

// A library opened with its own references first must not bypass an allocator the program was
// given (a preloaded one, or a sanitizer's): the C library would allocate with one and the library
// free with the other. Such a program gets the usual order, and the library still opens.
TEST(SharedLibrary, OwnFirstOnlyWithTheCLibraryAllocator)
{
    if (qEnvironmentVariableIsSet("KOVAMIND_REPORT_ALLOCATOR")) {
        void *curl = OpenSharedLibrary("libcurl.so.4", TSymbolOrder::OwnFirst);
        const auto version =
            reinterpret_cast<const char *(*)()>(curl ? SharedLibraryFunction(curl, "curl_version") : nullptr);
        std::printf("allocator=%s curl=%s\n", ProgramUsesTheCLibraryAllocator() ? "c" : "other",
                    version && version()[0] ? "ok" : "missing");
        std::fflush(stdout);
        return;
    }
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(RunCopy(QString()), QStringLiteral("allocator=other curl=ok"));
#else
    EXPECT_EQ(RunCopy(QString()), QStringLiteral("allocator=c curl=ok"));
    EXPECT_EQ(RunCopy(QStringLiteral("libc_malloc_debug.so.0")), QStringLiteral("allocator=other curl=ok"));
#endif
}
