#pragma once

#include <QIcon>
#include <QPixmap>

namespace kovamind {

// The pictures of the file picker's lists by index (see FileUploadRules.h): a page with its type's
// colour and short name for documents, an application window for programs. Empty for other indexes.
QPixmap FileTypePicture(int index, int size = 32);
QIcon FileTypeIcon(int index);

} // namespace kovamind
