#pragma once

#include <QTest>

#include <gtest/gtest.h>

// QTest's QTRY macros report a timeout to QTest's own logger, which a GoogleTest program never
// reads: the wait returns from the test silently and the case counts as passed. Included after
// <QTest>, this header replaces them with waits whose timeout fails the GoogleTest case.
#undef QTRY_VERIFY_WITH_TIMEOUT
#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                        \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(expr); }, timeout)) << "waited in vain for: " #expr
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 5000)
#undef QTRY_COMPARE_WITH_TIMEOUT
#define QTRY_COMPARE_WITH_TIMEOUT(actual, expected, timeout)                                          \
    do {                                                                                               \
        QTest::qWaitFor([&] { return (actual) == (expected); }, timeout);                             \
        ASSERT_EQ(actual, expected);                                                                   \
    } while (false)
#undef QTRY_COMPARE
#define QTRY_COMPARE(actual, expected) QTRY_COMPARE_WITH_TIMEOUT(actual, expected, 5000)
