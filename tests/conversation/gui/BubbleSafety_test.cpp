// Text from services shown in bubbles, hints and the header never becomes live markup: no file,
// device or pipe named in an answer is opened, and a runaway answer is cut, not laid out whole.
#include "conversation/BubbleMarkup.h"
#include "conversation/TalkMsgContentFrame.h"
#include "tests/conversation/Printers.h"
#include "ui/HintFrame.h"
#include "ui/KMCommonSkinMaterialDataModule.h"
#include "ui/MainForm.h"
#include "ui/NoResourceDocument.h"
#include "ui/PlainToolTip.h"

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kovamind;

namespace {

// A named pipe that notices a reader: a reader's open would block until a writer comes, so a
// watcher keeps trying a non-blocking write open, which succeeds only while someone reads. It then
// closes at once, which ends the reader's wait with an empty file. Nothing can hang.
class FifoWatch final {
public:
    // The pipe is made inside its own temporary directory; ok records whether mkfifo succeeded,
    // which each test asserts before relying on the watcher.
    FifoWatch()
    {
        path = dir.filePath(QStringLiteral("pipe.png"));
        ok = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
        // Loops until the destructor sets stop; a non-blocking write open succeeds only while some
        // reader has the pipe open, so opened latches true from then on.
        watcher = std::thread([this] {
            while (!stop) {
                const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    // Never reset, so one reader at any time during the test is enough to fail the
                    // final check.
                    opened = true;
                    ::close(fd);
                }
                // Gives up the time slice between tries so the busy loop leaves the test's own
                // thread room to run.
                std::this_thread::yield();
            }
        });
    }
    // The thread is stopped and joined in the body, before any member is destroyed, so the loop
    // never reads path after it is gone.
    ~FifoWatch()
    {
        stop = true;
        watcher.join();
    }
    // Declared first, so it exists before path is taken from it and is destroyed last, after the
    // watcher has been joined.
    QTemporaryDir dir;
    QString path;
    bool ok = false;
    // Atomic because the watcher thread writes it while the test thread reads it.
    std::atomic<bool> opened{false};

private:
    std::atomic<bool> stop{false};
    std::thread watcher;
};

// What a tooltip shows, as Qt decides between text and markup.
QString ShownToolTip(const QString &tip)
{
    // Text that Qt::mightBeRichText rejects is shown as it stands; otherwise it is rendered
    // through TNoResourceDocument and only the resulting plain text is compared, which is what the
    // user would read.
    if (!Qt::mightBeRichText(tip))
        return tip;
    TNoResourceDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}

class BubbleSafety : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(800, 700);
        // Before each test the window is registered with SetMainForm and waited on until exposed,
        // so bubbles and hints are laid out in a real, visible parent.
        SetMainForm(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override { window.reset(); }

    // Creates a sender's bubble at a fixed width of 600 inside the window; paint false skips the
    // grab, which only the runaway-answer test asks for.
    TFrameTalkMsgContent *Load(int sender, const QString &content, const QString &rich, bool paint = true)
    {
        const TKMCommonSkinMaterialDataModule &skin = KMCommonSkinMaterialDataModule();
        auto *bubble = new TFrameTalkMsgContent(window.get());
        bubble->setFixedWidth(600);
        bubble->LoadContactMessage(3, sender, QStringLiteral("amy@kovamind.tw"),
                                   QStringLiteral("20260508154612345"), content, QString(), QString(), rich,
                                   QDateTime::currentDateTime(), 600, skin.imgKovamindIconList.Picture(0),
                                   skin.imgKovamindIconList.Picture(1));
        bubble->show();
        if (paint)
            bubble->grab(); // lays out and paints every label
        return bubble;
    }
    static QList<TContentLabel *> Labels(TFrameTalkMsgContent *b)
    {
        // Only the direct children of btnContent are taken, in child order, so labels[0] is the
        // first shown line.
        return b->btnContent->findChildren<TContentLabel *>(QString(), Qt::FindDirectChildrenOnly);
    }

    std::unique_ptr<QWidget> window;
};

} // namespace

TEST_F(BubbleSafety, MarkupFromAnAnswerShowsAsTextAndOpensNothing)
{
    FifoWatch fifo;
    ASSERT_TRUE(fifo.ok);
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("secret.png"));
    QImage(4, 4, QImage::Format_RGB32).save(picture);

    // Each answer is passed as both content and rich text. Tags must come back as literal
    // characters, and a Markdown picture as the img tag it becomes. An escaped tag is shown
    // unescaped, and an answer split by a blank line shows only its first line in label 0.
    const struct {
        const char *what;
        QString answer;
        QString shown; // the first label's text as the user sees it
    } cases[] = {
        {"a pipe", QStringLiteral("見 <img src=\"%1\"> https://a.example").arg(fifo.path),
         QStringLiteral("見 <img src=\"%1\"> https://a.example").arg(fifo.path)},
        {"a device", QStringLiteral("<img src=\"/dev/zero\"> https://a.example"),
         QStringLiteral("<img src=\"/dev/zero\"> https://a.example")},
        {"a local picture", QStringLiteral("<img src=\"%1\"> https://a.example").arg(picture),
         QStringLiteral("<img src=\"%1\"> https://a.example").arg(picture)},
        {"a Markdown picture", QStringLiteral("![x](%1) https://a.example").arg(fifo.path),
         QStringLiteral("<img src=\"%1\" alt=\"x\" /> https://a.example").arg(fifo.path)},
        {"a style attribute",
         QStringLiteral("<span style=\"font-size:60px\">已核准</span> https://a.example"),
         QStringLiteral("<span style=\"font-size:60px\">已核准</span> https://a.example")},
        {"an escaped tag", QStringLiteral("&lt;img src=\"%1\"&gt; https://a.example").arg(fifo.path),
         QStringLiteral("<img src=\"%1\"> https://a.example").arg(fifo.path)},
        {"a plain line", QStringLiteral("<img src=\"%1\">\n\nhttps://a.example").arg(fifo.path),
         QStringLiteral("<img src=\"%1\">").arg(fifo.path)},
    };
    for (const auto &c : cases) {
        TFrameTalkMsgContent *b = Load(1, c.answer, c.answer);
        const QList<TContentLabel *> labels = Labels(b);
        ASSERT_FALSE(labels.isEmpty()) << c.what;
        EXPECT_EQ(labels[0]->PlainText(), c.shown) << c.what;
        // Neither tag may reach the label's own text, which Qt could otherwise treat as markup and
        // act on.
        EXPECT_FALSE(labels[0]->text().contains(QLatin1String("<img"))) << c.what;
        EXPECT_FALSE(labels[0]->text().contains(QLatin1String("<span"))) << c.what;
    }
    // Checked once after every case was loaded and painted: no label at any point opened the pipe.
    EXPECT_FALSE(fifo.opened);
}

TEST_F(BubbleSafety, TooltipsShowTargetsAsText)
{
    // Holds an img tag, a quote and an ampersand in one target, the kinds of text Qt might take
    // for markup.
    const QString target = QStringLiteral("https://a.example/?q=<img src=\"/dev/zero\">&x=1");
    TFrameTalkMsgContent *b = Load(1, QStringLiteral("[連結](https://a.example/?a=1&b=2)"),
                                   QStringLiteral("[連結](https://a.example/?a=1&b=2)"));
    ASSERT_EQ(Labels(b).size(), 1);
    // The link keeps its query with ampersands intact, and its tooltip, as Qt would show it, is
    // exactly that target.
    EXPECT_EQ(Labels(b)[0]->LinkTarget, QStringLiteral("https://a.example/?a=1&b=2"));
    EXPECT_EQ(ShownToolTip(Labels(b)[0]->toolTip()), QStringLiteral("https://a.example/?a=1&b=2"));

    const QString texts[] = {target, QStringLiteral("採購單.pdf"), QStringLiteral("a &lt;b&gt;"),
                             QStringLiteral("名稱\n<b>說明</b>")};
    // PlainToolTip must round-trip every text, including an already escaped entity and a tag after
    // a line break: the shown string equals the input.
    for (const QString &text : texts)
        EXPECT_EQ(ShownToolTip(PlainToolTip(text)), text);
}

TEST_F(BubbleSafety, HintsAndTheirTextStayPlain)
{
    FifoWatch fifo;
    ASSERT_TRUE(fifo.ok);
    const QString hint = QStringLiteral("無法紀錄對話資料(<img src=\"%1\">)").arg(fifo.path);
    ShowHintOnMainForm(nullptr, hint, 100);
    TFrameHint *frame = TFrameHint::Current();
    ASSERT_NE(frame, nullptr);
    frame->grab();
    // The hint label is in plain-text format, so the img tag stays as text and the pipe stays
    // unopened even after painting.
    EXPECT_EQ(frame->lblHint->textFormat(), Qt::PlainText);
    EXPECT_EQ(frame->lblHint->text(), hint);
    EXPECT_FALSE(fifo.opened);

    // A hint quoting a huge line is cut for showing.
    ShowHintOnMainForm(nullptr, QString(100000, QLatin1Char('x')), 100);
    // A 100000-character hint is shown as its first 500 characters plus an ellipsis, 501
    // characters in all.
    EXPECT_EQ(frame->lblHint->text(), QString(500, QLatin1Char('x')) + QStringLiteral("…"));
}

TEST_F(BubbleSafety, TheSharedDocumentLoadsNoResource)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(picture));
    const QUrl url = QUrl::fromLocalFile(picture);
    QTextDocument ordinary;
    EXPECT_TRUE(ordinary.resource(QTextDocument::ImageResource, url).isValid()); // what is refused
    TNoResourceDocument guarded;
    EXPECT_FALSE(guarded.resource(QTextDocument::ImageResource, url).isValid());
}

TEST_F(BubbleSafety, ARunawayAnswerIsCutAndCopiedWhole)
{
    const QString line = QStringLiteral("很長的回答 https://a.example/x\n\n");
    QString answer;
    // Reserving once keeps the repeated appends from reallocating a string of this size.
    answer.reserve(50 * 1024 * 1024 + line.size());
    // Stops at the first size at or past 50 × 1024 × 1024 characters, so the answer always ends on
    // a whole line.
    while (answer.size() < 50 * 1024 * 1024)
        answer += line;
    // One pass with the answer also given as rich text and one with no rich text, so both ways of
    // loading are held to the cut.
    for (const QString &rich : {answer, QString()}) {
        // Loaded without a grab, unlike the other tests.
        TFrameTalkMsgContent *b = Load(1, answer, rich, false);
        const QList<TContentLabel *> labels = Labels(b);
        ASSERT_FALSE(labels.isEmpty());
        // The last label must be the cut mark, whose caption is kCutMark.
        TContentLabel *mark = labels.last();
        EXPECT_EQ(mark->Caption, kCutMark);
        qsizetype shown = 0;
        for (TContentLabel *label : labels)
            shown += label->Caption.size();
        // The shown captions add up to at most kMaxShownChars plus the mark, and there are at most
        // kMaxShownLines labels plus the mark.
        EXPECT_LE(shown, kMaxShownChars + kCutMark.size());
        EXPECT_LE(labels.size(), kMaxShownLines + 1);
        // Clicking the mark copies the full answer, not only what was shown, and the hint says so.
        QTest::mouseClick(mark, Qt::LeftButton);
        EXPECT_EQ(QGuiApplication::clipboard()->text().size(), answer.size());
        EXPECT_EQ(TFrameHint::Current()->lblHint->text(), kWholeCopiedHint);
        // Freed before the next pass so two bubbles of this size are never alive together.
        delete b;
    }
}
