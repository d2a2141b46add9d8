// A label in a place of fixed width shortens a long text instead of running under its neighbour,
// and shows the whole text, never taken for markup, as its tooltip.
#include "ui/ElidedLabel.h"
#include "ui/PlainToolTip.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include "tests/common/QtTry.h"

using namespace kovamind;

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

class ElidedLabelRow : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *row = new QHBoxLayout(&window);
        label = new TElidedLabel(QString(), &window, Qt::ElideMiddle);
        button = new QPushButton(U("技能庫"), &window);
        row->addWidget(label);
        row->addWidget(button);
        window.resize(260, 40);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override { QToolTip::hideText(); }

    // The tooltip shown when the pointer rests on the label; empty when none shows.
    QString RestPointer()
    {
        QToolTip::hideText();
        (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000);
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), label->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(label, &help);
        (void)QTest::qWaitFor([] { return QToolTip::isVisible(); }, 1000);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    QWidget window;
    TElidedLabel *label = nullptr;
    QPushButton *button = nullptr;
};

TEST_F(ElidedLabelRow, ALongNameIsShortenedBesideItsNeighbourAndWholeInTheTooltip)
{
    const QString name = U("<b>供應商</b>對帳單與採購發票核對的掃描檔案第二版最終定稿.pdf");
    label->setText(name);
    QApplication::processEvents();
    EXPECT_EQ(label->text(), name);
    // The neighbour keeps its room; the label ends where it begins.
    EXPECT_GE(button->width(), button->sizeHint().width());
    EXPECT_LE(label->geometry().right(), button->geometry().left());
    const QString shown = label->ShownText();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(U(".pdf"))) << shown.toStdString(); // shortened in the middle
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
    EXPECT_EQ(RestPointer(), PlainToolTip(name));
    EXPECT_NE(PlainToolTip(name), name) << "the markup-like name is escaped";
}

TEST_F(ElidedLabelRow, AShortNameIsShownWholeWithoutATooltip)
{
    label->setText(U("報告.txt"));
    QApplication::processEvents();
    EXPECT_EQ(label->ShownText(), U("報告.txt"));
    EXPECT_EQ(RestPointer(), QString());
}

TEST_F(ElidedLabelRow, ALineBreakStaysOnOneLine)
{
    label->setText(U("甲\n乙"));
    QApplication::processEvents();
    EXPECT_EQ(label->ShownText(), U("甲 乙"));
}

} // namespace
