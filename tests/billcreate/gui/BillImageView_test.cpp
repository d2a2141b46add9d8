// The bill window's picture viewer on its own: every kind of picture is fitted to the viewer's width,
// turned as its file says, with its colours where they belong, whether it is shown smaller or larger.
#include "billcreate/BillImageView.h"

#include <QDir>
#include <QImage>
#include <QImageIOHandler>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kovamind;

namespace {

struct PictureCase {
    const char *name;
    QSize stored;                          // as written to the file
    QImageIOHandler::Transformations turn; // the orientation the file carries
    QSize expected;                        // the picture as shown, before scaling
    bool leftRedRightBlue;                 // else top red, bottom blue
};

// Left half red, right half blue, as stored in the file.
QImage Halves(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 2, size.height()), Qt::red);
    painter.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), Qt::blue);
    return image;
}

bool Near(QRgb pixel, QColor expected)
{
    return qAbs(qRed(pixel) - expected.red()) < 40 && qAbs(qGreen(pixel) - expected.green()) < 40 &&
           qAbs(qBlue(pixel) - expected.blue()) < 40;
}

class BillImageViewFits : public ::testing::TestWithParam<PictureCase> {};

TEST_P(BillImageViewFits, ToTheViewerWidthTurnedAsTheFileSays)
{
    const PictureCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QString::fromLatin1(c.name));
    QImageWriter writer(path);
    writer.setTransformation(c.turn);
    ASSERT_TRUE(writer.write(Halves(c.stored))) << writer.errorString().toStdString();

    TBillImageView view;
    view.resize(620, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const int viewer = view.viewport()->width();
    ASSERT_TRUE(view.LoadPicture(path));

    EXPECT_EQ(view.PictureSize(), c.expected);
    const double scale = static_cast<double>(viewer) / c.expected.width() - 0.03;
    EXPECT_DOUBLE_EQ(view.Scale(), scale);
    const QImage shown = view.ShownPicture().toImage();
    ASSERT_EQ(shown.size(), QSize(qRound(c.expected.width() * scale), qRound(c.expected.height() * scale)));
    const int w = shown.width(), h = shown.height();
    if (c.leftRedRightBlue) {
        EXPECT_TRUE(Near(shown.pixel(w / 4, h / 2), Qt::red));
        EXPECT_TRUE(Near(shown.pixel(w * 3 / 4, h / 2), Qt::blue));
    } else {
        EXPECT_TRUE(Near(shown.pixel(w / 2, h / 4), Qt::red));
        EXPECT_TRUE(Near(shown.pixel(w / 2, h * 3 / 4), Qt::blue));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, BillImageViewFits,
    ::testing::Values(
        PictureCase{"large.jpg", {2400, 1800}, QImageIOHandler::TransformationNone, {2400, 1800}, true},
        PictureCase{"large.png", {1600, 1200}, QImageIOHandler::TransformationNone, {1600, 1200}, true},
        PictureCase{"turned.jpg", {2400, 1800}, QImageIOHandler::TransformationRotate90, {1800, 2400}, false},
        PictureCase{"small.png", {200, 150}, QImageIOHandler::TransformationNone, {200, 150}, true},
        PictureCase{"small.jpg", {300, 200}, QImageIOHandler::TransformationNone, {300, 200}, true}),
    [](const ::testing::TestParamInfo<PictureCase> &info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

} // namespace
