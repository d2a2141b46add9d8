// What the user reads when the desktop has no program for an address or a file: the kind of
// program missing, and the address or path itself, whole, to open it by hand.
#include "ui/DesktopOpen.h"

#include <gtest/gtest.h>

using namespace kovamind;

TEST(DesktopOpenFailure, NamesTheMissingProgramAndGivesTheWholeAddress)
{
    const struct {
        QUrl url;
        QString text;
    } cases[] = {
        {QUrl(QStringLiteral("https://market.example/search/good?type=app&q=%E7%94%9F%E5%96%AE")),
         QStringLiteral("這部電腦沒有設定開啟網頁的瀏覽器，請將網址複製到瀏覽器開啟：\n"
                        "https://market.example/search/good?type=app&q=%E7%94%9F%E5%96%AE")},
        {QUrl(QStringLiteral("mailto:help@kovamind.example")),
         QStringLiteral("這部電腦沒有設定收發郵件的程式，請自行寄信到：\nhelp@kovamind.example")},
        {QUrl::fromLocalFile(QStringLiteral("/home/user/單據/採購單 01.pdf")),
         QStringLiteral("這部電腦沒有可開啟這個檔案的程式：\n/home/user/單據/採購單 01.pdf")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DesktopOpenFailureText(c.url), c.text) << c.url.toString().toStdString();
}
