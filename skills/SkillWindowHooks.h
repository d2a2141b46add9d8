#pragma once

#include "skills/KovamindOneAppInfo.h"

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace kovamind {

// What the skill windows ask of the desktop: a picture file, a web page, the outcome dialog of a
// save. The defaults use the system's dialogs and browser; tests put their own in.
struct TSkillWindowHooks final {
    std::function<QString(QWidget *parent)> PickPictureFile;
    std::function<void(const QUrl &url)> OpenUrl;
    std::function<void(QWidget *parent, const TSaveOutcome &outcome)> ShowSaveOutcome;

    static TSkillWindowHooks Defaults();
};

// The style of the skill windows.
QString SkillWindowStyleSheet();

} // namespace kovamind
