#include "ui/NoResourceDocument.h"

#include <QVariant>

namespace kovamind {

TNoResourceDocument::TNoResourceDocument(QObject *parent) : QTextDocument(parent)
{
    // Also refuse what a provider would hand over (the default provider is process-wide).
    setResourceProvider([](const QUrl &) { return QVariant(); });
}

QVariant TNoResourceDocument::loadResource(int, const QUrl &)
{
    return QVariant();
}

} // namespace kovamind
