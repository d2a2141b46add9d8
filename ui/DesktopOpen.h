#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace kovamind {

// Opens a web or mail address, or a local file, with the program the desktop has for it. When the
// desktop has none (no browser, mail program or file opener is set up), says so in a message on
// `parent` that shows the address or path for the user to copy, and returns false.
bool OpenWithDesktop(QWidget *parent, const QUrl &url);

// The message for an address or file the desktop could not open.
QString DesktopOpenFailureText(const QUrl &url);

// Replaces the desktop's opener (tests); an empty function puts the desktop's back.
void SetDesktopOpener(std::function<bool(const QUrl &url)> opener);

} // namespace kovamind
