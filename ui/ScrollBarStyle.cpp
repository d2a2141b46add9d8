/*
 * Returns the slim scroll-bar rules as one constant string built by QStringLiteral, so nothing is
 * computed on each call.
 */
#include "ui/ScrollBarStyle.h"

namespace kovamind {

QString SlimScrollBarStyleSheet()
{
    // The add-line and sub-line rules shrink the arrow buttons to nothing, and the page rules keep
    // the track clear on both sides of the handle, so only the handle shows.
    return QStringLiteral("QScrollBar:vertical{background:transparent;width:8px;margin:2px;}"
                          "QScrollBar:horizontal{background:transparent;height:8px;margin:2px;}"
                          "QScrollBar::handle{background:#C9D0D8;border-radius:3px;}"
                          "QScrollBar::handle:hover{background:#AEB7C1;}"
                          "QScrollBar::handle:vertical{min-height:28px;}"
                          "QScrollBar::handle:horizontal{min-width:28px;}"
                          "QScrollBar::add-line,QScrollBar::sub-line{width:0px;height:0px;}"
                          "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}");
}

} // namespace kovamind
