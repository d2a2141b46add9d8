/*
 * Turns a message bubble or a time separator into bytes and builds a new widget from those bytes.
 * The layout is a kind byte, the list of dynamic properties, and then the kind's own data; for a
 * bubble, its message fields and rating states are compressed as one block. KeptFrameProperty
 * reads only the kind and properties, without building anything. MakeKeptFrame must read each
 * field in exactly the order KeepFrame writes it.
 */
#include "conversation/KeptFrame.h"

#include "conversation/BubbleActions.h"
#include "conversation/TalkMsgContentFrame.h"
#include "conversation/TalkMsgTimeFrame.h"

#include <QDataStream>
#include <QIODevice>
#include <QVariant>

namespace kovamind {
namespace {

// Form: kind, dynamic properties, then the kind's own data (a bubble's compressed).
constexpr quint8 kBubble = 1;
constexpr quint8 kSeparator = 2;
constexpr int kCompression = 1; // fast: whole blocks are kept while the user scrolls

using TProperties = QList<QPair<QByteArray, QVariant>>;

// Collects the properties that were set at run time by name. MakeKeptFrame sets them again, so
// they survive the round trip.
TProperties DynamicProperties(const QWidget *frame)
{
    TProperties properties;
    for (const QByteArray &name : frame->dynamicPropertyNames())
        properties.append({name, frame->property(name.constData())});
    return properties;
}

// A rating button's state: 0 absent, 1 not chosen, 2 chosen.
quint8 ButtonState(const TFrameTalkMsgContent *bubble, const QString &name)
{
    const auto *button = bubble->btnContent->findChild<TFeedbackButton *>(name, Qt::FindDirectChildrenOnly);
    if (!button)
        return 0;
    // Only a button that is both checkable and checked counts as chosen; any other button found
    // gives 1.
    return button->isCheckable() && button->isChecked() ? 2 : 1;
}

void RestoreButton(TFrameTalkMsgContent *bubble, const QString &name, quint8 state)
{
    auto *button = bubble->btnContent->findChild<TFeedbackButton *>(name, Qt::FindDirectChildrenOnly);
    // Only state 2 changes anything. A missing button, or state 0 or 1, leaves the button as the
    // new bubble built it.
    if (!button || state != 2)
        return;
    // QAbstractButton ignores setChecked on a button that is not checkable, so this must come
    // first.
    button->setCheckable(true);
    button->setChecked(true);
}

} // namespace

QByteArray KeepFrame(QWidget *frame)
{
    QByteArray kept;
    QDataStream out(&kept, QIODevice::WriteOnly);
    if (auto *bubble = qobject_cast<TFrameTalkMsgContent *>(frame)) {
        const TMessageItem &item = *bubble->FMessageItem;
        QByteArray message;
        QDataStream body(&message, QIODevice::WriteOnly);
        // The integers are cast to qint32 so their width in the stream is fixed. The order must
        // match the read in MakeKeptFrame field for field.
        body << qint32(item.TalkWindow) << qint32(item.Sender_UserId) << item.EMail << item.MsgId
             << item.Content << bubble->FSourceFile << item.Font << item.SuperObjects << item.SendTime
             << qint32(bubble->width()) << ButtonState(bubble, QStringLiteral("Like"))
             << ButtonState(bubble, QStringLiteral("Dislike"));
        // The kind and properties stay uncompressed, so KeptFrameProperty can read them without
        // qUncompress.
        out << kBubble << DynamicProperties(bubble) << qCompress(message, kCompression);
    } else if (auto *separator = qobject_cast<TFrameTalkMsgTime *>(frame)) {
        out << kSeparator << DynamicProperties(separator) << separator->lblTime->text()
            << qint32(separator->width()) << qint32(separator->height());
    } else {
        // Any other widget type gives an empty array.
        return QByteArray();
    }
    // A stream error gives an empty array rather than partial bytes.
    return out.status() == QDataStream::Ok ? kept : QByteArray();
}

QString KeptFrameProperty(const QByteArray &kept, const char *name)
{
    QDataStream in(kept);
    quint8 kind = 0;
    TProperties properties;
    in >> kind >> properties;
    // Gives an empty string when the name is absent or the header could not be read.
    for (const auto &[key, value] : properties)
        if (key == name)
            return value.toString();
    return QString();
}

QWidget *MakeKeptFrame(const QByteArray &kept, QWidget *parent, const TKeptFrameContext &context)
{
    QDataStream in(kept);
    quint8 kind = 0;
    TProperties properties;
    in >> kind >> properties;
    QWidget *frame = nullptr;
    if (kind == kBubble) {
        QByteArray compressed;
        in >> compressed;
        // qUncompress returns an empty array for damaged data. The reads from body then fail, and
        // the status check returns null.
        const QByteArray message = qUncompress(compressed);
        QDataStream body(message);
        qint32 talkWindow = 0, sender = 0, width = 0;
        QString email, msgId, content, sources, font, superObjects;
        double sendTime = 0;
        quint8 like = 0, dislike = 0;
        body >> talkWindow >> sender >> email >> msgId >> content >> sources >> font >> superObjects >>
            sendTime >> width >> like >> dislike;
        // Both streams are checked, so a short or damaged record yields null before any widget is
        // created.
        if (in.status() != QDataStream::Ok || body.status() != QDataStream::Ok)
            return nullptr;
        auto *bubble = new TFrameTalkMsgContent(parent);
        bubble->resize(width, bubble->height());
        bubble->SetBubbleActions(context.actions);
        bubble->LoadContactMessage(talkWindow, sender, email, msgId, content, sources, font, superObjects,
                                   FromSendTime(sendTime), width, context.assistantPicture,
                                   context.selfPicture);
        RestoreButton(bubble, QStringLiteral("Like"), like);
        RestoreButton(bubble, QStringLiteral("Dislike"), dislike);
        frame = bubble;
    } else if (kind == kSeparator) {
        QString text;
        qint32 width = 0, height = 0;
        in >> text >> width >> height;
        if (in.status() != QDataStream::Ok)
            return nullptr;
        auto *separator = new TFrameTalkMsgTime(parent);
        separator->lblTime->setText(text);
        separator->resize(width, height);
        frame = separator;
    } else {
        return nullptr;
    }
    // Applied last, so a kept value replaces any property of the same name set while the frame was
    // built.
    for (const auto &[key, value] : properties)
        frame->setProperty(key.constData(), value);
    return frame;
}

} // namespace kovamind
