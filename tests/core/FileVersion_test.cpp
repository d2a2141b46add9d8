/*
 * Tests the four-part version text kept after a marker inside program files: it is read from the
 * running test program and from a copy of it, and rewritten only in the copy. A second test writes
 * small files with no marker, a cut-short marker, or a marker followed by bad version text, and
 * checks that none of them yields a version. Rewriting succeeds only for the two cases whose
 * marker is followed by thirty zero bytes.
 */
#include "core/FileVersion.h"
#include "core/ProgramFolder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kovamind;

TEST(FileVersion, EmbeddedMarkerReadsFromAnyCopyAndCanBeRewritten)
{
    // This test program carries the marker like every program built here.
    EXPECT_EQ(GetProgramVersion(), BuiltVersionText());
    EXPECT_TRUE(IsFourPartVersion(BuiltVersionText()));

    QTemporaryDir dir;
    const QString copy = dir.path() + QStringLiteral("/copy");
    // The copy is made from the test program itself, so it carries the same marker and version
    // text as the running file.
    ASSERT_TRUE(QFile::copy(ProgramFilePath(), copy));
    EXPECT_EQ(GetFileVersionText(copy), BuiltVersionText());
    ASSERT_TRUE(WriteFileVersionText(copy, QStringLiteral("12.0.345.67890")));
    EXPECT_EQ(GetFileVersionText(copy), QStringLiteral("12.0.345.67890"));
    ASSERT_TRUE(WriteFileVersionText(copy, QStringLiteral("1.2.3.4"))); // shorter text: no leftovers
    EXPECT_EQ(GetFileVersionText(copy), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(GetProgramVersion(), BuiltVersionText()); // the original is untouched

    QString error;
    // A three-part version and parts of six digits are both refused; the error text is passed but
    // not checked.
    EXPECT_FALSE(WriteFileVersionText(copy, QStringLiteral("1.2.3"), &error));
    EXPECT_FALSE(WriteFileVersionText(copy, QStringLiteral("123456.123456.123456.123456"), &error));
}

TEST(FileVersion, FilesWithoutAValidMarkerHaveNoVersion)
{
    QTemporaryDir dir;
    // Built at run time: a literal would put a second marker into this test program.
    const QByteArray key = QByteArray("@@Kovamind") + QByteArray("FileVersion@@");
    const struct {
        const char *name;
        QByteArray content;
        bool writable;
    } cases[] = {{"text", "just text", false},
                 {"empty", "", false},
                 {"truncated", "xx" + key + "1.0", false},
                 {"garbage", key + "abc.def" + QByteArray(30, '\0'), true},
                 {"three parts", key + "1.2.3" + QByteArray(30, '\0'), true}};
    for (const auto &c : cases) {
        const QString path = dir.path() + QLatin1Char('/') + QString::fromLatin1(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        EXPECT_TRUE(GetFileVersionText(path).isEmpty()) << c.name;
        // Only "garbage" and "three parts" can be rewritten, although neither reads as a version
        // before the write.
        EXPECT_EQ(WriteFileVersionText(path, QStringLiteral("1.0.0.0")), c.writable) << c.name;
        if (c.writable)
            EXPECT_EQ(GetFileVersionText(path), QStringLiteral("1.0.0.0")) << c.name;
    }
    // A path that does not exist reads as empty text, the same as a file without a marker.
    EXPECT_TRUE(GetFileVersionText(dir.path() + QStringLiteral("/missing")).isEmpty());
}
