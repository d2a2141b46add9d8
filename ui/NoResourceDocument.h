#pragma once

#include <QTextDocument>

namespace kovamind {

// A text document that never loads a resource: an image or style sheet named in its markup is
// neither read from a local file nor fetched, so text from outside cannot make the window read
// a device, a pipe or a private picture.
class TNoResourceDocument final : public QTextDocument {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TNoResourceDocument)
public:
    explicit TNoResourceDocument(QObject *parent = nullptr);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

} // namespace kovamind
