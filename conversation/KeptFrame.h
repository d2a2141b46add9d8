#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>

#include <memory>

class QWidget;

namespace kovamind {

struct TBubbleActions;

// The compact form of a conversation page's frame while its block is released: a bubble's message
// (the arguments it was loaded with, compressed), its dynamic properties and the state of its
// rating buttons, or a time separator's text. Empty for a frame that cannot be kept.
QByteArray KeepFrame(QWidget *frame);

// The value of a kept bubble's dynamic property `name` (read without unpacking the message).
QString KeptFrameProperty(const QByteArray &kept, const char *name);

// What a bubble needs to be made again besides its kept form.
struct TKeptFrameContext {
    std::shared_ptr<const TBubbleActions> actions;
    QPixmap assistantPicture;
    QPixmap selfPicture;
};

// Makes the frame again as a child of `parent`: loaded with the same message at the same width, so
// it comes out as it was. Null for an unreadable form.
QWidget *MakeKeptFrame(const QByteArray &kept, QWidget *parent, const TKeptFrameContext &context);

} // namespace kovamind
