/*
 * Builds file-list entries and the texts tied to them. MakeFileEntry splits a picked path into a
 * file name and a folder, and seeds the entry's detail captions from the built-in template table.
 * StatusCaption and SourceFileName supply the texts shown for an entry.
 */
#include "billcreate/FileEntry.h"

#include <QDir>
#include <QStringList>

#include <array>
#include <utility>

namespace kovamind {

QString StatusCaption(TEntryStatus status)
{
    switch (status) {
    case TEntryStatus::PendingRecognition:
        return QStringLiteral("待辨識");
    case TEntryStatus::PendingVerification:
        return QStringLiteral("待校驗");
    case TEntryStatus::PendingBill:
        return QStringLiteral("待生單");
    case TEntryStatus::Completed:
        return QStringLiteral("已完成");
    case TEntryStatus::Problem:
        return QStringLiteral("有問題");
    }
    // Reached only for a value outside the five statuses.
    return QString();
}

QString BillTemplateColumns(const QString &billTypeName)
{
    // Bill type name and its default detail captions, separated by "、".
    static const std::array<std::pair<const char16_t *, const char16_t *>, 1> table{{
        {u"訂單", u"品號、採購數量、採購單價、採購金額、預交日期"},
    }};
    for (const auto &[name, columns] : table) {
        if (billTypeName == QString::fromUtf16(name))
            return QString::fromUtf16(columns).replace(QStringLiteral("、"), QStringLiteral(";;"));
    }
    return QString();
}

QString SourceFileName(const TFileEntry &entry)
{
    // This relies on Folder being the FullPath prefix up to and including the last separator. An
    // entry whose FullPath and Folder are empty gives an empty name.
    return entry.FullPath.mid(entry.Folder.size());
}

std::optional<TFileEntry> MakeFileEntry(const QString &fullPath, const QString &billTypeName, int index)
{
    // Separators are normalised only to find the last slash. Folder and FullPath keep the native
    // form, and because the conversion keeps the length, the index is valid in both. For example,
    // C:\In\a.pdf gives FileName a.pdf and Folder C:\In\. A path without any separator gives an
    // empty Folder.
    const QString path = QDir::fromNativeSeparators(fullPath);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString fileName = path.mid(slash + 1);
    // A path that ends in a separator has no file name and makes no entry.
    if (fileName.isEmpty())
        return std::nullopt;
    TFileEntry entry;
    entry.FileName = fileName;
    entry.Folder = fullPath.left(slash + 1);
    entry.BillTypeName = billTypeName;
    entry.FullPath = fullPath;
    entry.DetailColumns = BillTemplateColumns(billTypeName);
    entry.Index = index;
    return entry;
}

} // namespace kovamind
