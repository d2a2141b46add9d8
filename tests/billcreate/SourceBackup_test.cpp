// Moving the files of finished entries into "Backup" when entries may be pages of one file.
#include "billcreate/SourceBackup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

// QString::fromUtf8 reads the literal's bytes as UTF-8, so the Chinese page captions below reach
// the code as those characters.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(SourceBackup, AFileMovesOnceWhenAllItsPagesAreFinished)
{
    // These paths are never created: SourcesToBackup decides from the entries alone, so this test
    // needs no files on disk.
    const QString pdf = U("/d/PO-1234.pdf"), other = U("/d/PO-9.pdf"), png = U("/d/a.png");
    // In the third case PO-9.pdf is expected before a.png, though a.png comes first in the
    // entries. In the fourth case the unfinished merged entry carries the PDF's path yet does not
    // hold it back, and the finished one with an empty path adds nothing.
    const struct {
        const char *what;
        QList<TFinishedFile> entries;
        QStringList moved;
    } cases[] = {
        {"one page still waiting",
         {{U("PO-1234.pdf 第 1 頁"), pdf, true}, {U("PO-1234.pdf 第 2 頁"), pdf, false}},
         {}},
        {"every page finished",
         {{U("PO-1234.pdf 第 1 頁"), pdf, true}, {U("PO-1234.pdf 第 2 頁"), pdf, true}},
         {pdf}},
        {"pictures and documents, last first",
         {{U("a.png"), png, true},
          {U("PO-9.pdf 第 1 頁"), other, true},
          {U("PO-1234.pdf 第 1 頁"), pdf, true},
          {U("PO-9.pdf 第 2 頁"), other, true},
          {U("PO-1234.pdf 第 2 頁"), pdf, false}},
         {other, png}},
        {"a merged entry is no file",
         {{U("合併生單-08/15 10:00:00"), QString(), true},
          {U("PO-1234.pdf 第 1 頁"), pdf, true},
          {U("合併生單-08/15 10:00:01"), pdf, false}},
         {pdf}},
    };
    // Each failure is tagged with its case name.
    for (const auto &c : cases)
        EXPECT_EQ(SourcesToBackup(c.entries), c.moved) << c.what;
}

// Unlike the first test, this one works on a real file and checks that its bytes arrive unchanged
// in a Backup folder beside it.
TEST(SourceBackup, MovesTheFileItselfOnlyOnce)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(U("PO-1234.pdf"));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 pages");
    file.close();
    const QList<TFinishedFile> waiting{{U("PO-1234.pdf 第 1 頁"), pdf, true},
                                       {U("PO-1234.pdf 第 2 頁"), pdf, false}};
    // Page 2 is still waiting, so the file must stay where it is.
    MoveFinishedSourcesToBackup(waiting);
    EXPECT_TRUE(QFile::exists(pdf));
    const QList<TFinishedFile> done{{U("PO-1234.pdf 第 1 頁"), pdf, true},
                                    {U("PO-1234.pdf 第 2 頁"), pdf, true}};
    MoveFinishedSourcesToBackup(done);
    EXPECT_FALSE(QFile::exists(pdf));
    // Backup is a subfolder of the source file's own directory.
    QFile moved(dir.filePath(U("Backup/PO-1234.pdf")));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), QByteArray("%PDF-1.4 pages"));
}
