/*
 * Opens an address or file through a replaceable opener kept in a function-local static, or
 * through the desktop's own handler while that opener is empty. When opening fails, it shows a
 * warning box with the address or path as selectable plain text and returns false.
 * SetDesktopOpener swaps the opener for every later call.
 */
#include "ui/DesktopOpen.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QMessageBox>
#include <QWidget>

namespace kovamind {
namespace {

std::function<bool(const QUrl &)> &Opener()
{
    // Empty until SetDesktopOpener stores a function; as a static local it exists on first use.
    static std::function<bool(const QUrl &)> opener;
    return opener;
}

} // namespace

QString DesktopOpenFailureText(const QUrl &url)
{
    if (url.isLocalFile())
        return QStringLiteral("這部電腦沒有可開啟這個檔案的程式：\n") + url.toLocalFile();
    if (url.scheme() == QLatin1String("mailto"))
        return QStringLiteral("這部電腦沒有設定收發郵件的程式，請自行寄信到：\n") + url.path();
    return QStringLiteral("這部電腦沒有設定開啟網頁的瀏覽器，請將網址複製到瀏覽器開啟：\n") +
           url.toString(QUrl::FullyEncoded);
}

bool OpenWithDesktop(QWidget *parent, const QUrl &url)
{
    const auto &opener = Opener();
    // A set opener replaces the desktop call entirely, and its result alone decides whether the
    // warning shows.
    if (opener ? opener(url) : QDesktopServices::openUrl(url))
        return true;
    QMessageBox box(QMessageBox::Warning, parent ? parent->window()->windowTitle() : QString(),
                    DesktopOpenFailureText(url), QMessageBox::Ok, parent);
    // The address or path comes from a service, a file or the user: plain text, to be copied.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("確定"));
    box.exec();
    return false;
}

void SetDesktopOpener(std::function<bool(const QUrl &url)> opener)
{
    Opener() = std::move(opener);
}

} // namespace kovamind
