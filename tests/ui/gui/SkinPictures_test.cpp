// The skin's picture lists draw each picture when it is first asked for, once, and hand every
// caller the same icon; the skin's face is the application's font.

#include "ui/KMCommonSkinMaterialDataModule.h"

#include <QApplication>
#include <QFontInfo>
#include <QGlyphRun>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

// True when some pixel of the picture is not fully transparent.
bool HasInk(const QPixmap &picture)
{
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

} // namespace

TEST(SkinPictures, DrawnOnFirstUseOnceAndShared)
{
    TImageList list;
    int drawn = 0;
    list.AddLater([&drawn] {
        ++drawn;
        QPixmap picture(8, 6);
        picture.fill(Qt::red);
        return picture;
    });
    list.Put(3, QPixmap(2, 2));
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(drawn, 0);

    const QIcon first = list.Icon(0);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(list.Picture(0).size(), QSize(8, 6));
    EXPECT_EQ(list.Icon(0).cacheKey(), first.cacheKey());
    EXPECT_EQ(drawn, 1);

    EXPECT_TRUE(list.Picture(1).isNull()); // filled in by Put
    EXPECT_EQ(list.Picture(3).size(), QSize(2, 2));
    EXPECT_TRUE(list.Picture(4).isNull());
    EXPECT_TRUE(list.Icon(-1).isNull());
}

// The lists of the program's skin: every picture a window asks for is there at its size.
TEST(SkinPictures, ProgramListsDrawAtTheirSizes)
{
    TKMCommonSkinMaterialDataModule &skin = KMCommonSkinMaterialDataModule();
    const struct {
        const TImageList *list;
        int index;
        QSize pixels;
    } cases[] = {
        {&skin.imgKovamindIconList, 0, {180, 180}},  {&skin.imgKovamindIconList, 4, {180, 180}},
        {&skin.imgSystemIcon, 0, {32, 32}},          {&skin.imgSystemIcon, 5, {48, 48}},
        {&skin.imgSystemIcon, 11, {40, 40}},         {&skin.imgSystemIcon, 15, {40, 40}},
        {&skin.imglistDownloadState, 2, {200, 150}}, {&skin.imglistWaiting, 0, {96, 96}},
        {&skin.imglistWaiting, 11, {96, 96}},
    };
    for (const auto &c : cases) {
        const QPixmap picture = c.list->Picture(c.index);
        EXPECT_EQ(picture.size(), c.pixels) << c.index;
        EXPECT_TRUE(HasInk(picture)) << "nothing drawn at " << c.index;
    }
    // The bubbles' nine-part pictures, drawn once when a bubble first asks.
    for (const TBubbleMaterial *bubble :
         {&skin.bdmTalkMsg_Content_MyTextMsg, &skin.bdmTalkMsg_Content_YourTextMsg}) {
        EXPECT_EQ(bubble->Picture().size(), QSize(120, 120));
        EXPECT_TRUE(HasInk(bubble->Picture()));
        EXPECT_EQ(bubble->Picture().cacheKey(), bubble->Picture().cacheKey());
    }
    EXPECT_EQ(skin.imgSystemIcon.Count(), 16);
    EXPECT_EQ(skin.imglistWaiting.Count(), 12);
    EXPECT_TRUE(skin.imgSystemIcon.Picture(8).isNull());
}

// The program's widgets that set no font draw with the skin's Traditional Chinese face at the
// platform's size: its Chinese text, its full-width punctuation and its Latin letters alike come
// from that one face, never from a fallback chosen by the locale.
TEST(SkinFont, ApplicationTextUsesTheTraditionalChineseFaceAtThePlatformSize)
{
    const QFont platform = QApplication::font();
    UseSkinFontForApplication();
    const QLabel label(QStringLiteral("拍照上傳單據，一鍵生單到ERP"));
    EXPECT_EQ(label.font().pointSizeF(), platform.pointSizeF());
    EXPECT_EQ(QFontInfo(label.font()).family().toStdString(), "Noto Sans CJK TC");

    QTextLayout layout(label.text(), label.font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty());
    qsizetype glyphs = 0;
    for (const QGlyphRun &run : runs) {
        EXPECT_EQ(run.rawFont().familyName().toStdString(), "Noto Sans CJK TC");
        glyphs += run.glyphIndexes().size();
    }
    EXPECT_EQ(glyphs, label.text().size());
    QApplication::setFont(platform);
}
