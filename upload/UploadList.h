#pragma once

#include <QList>
#include <QString>

namespace kovamind {

// One document the file picker hands to the upload runner. A local file has a name and a full
// path; an ERP attachment has its file name, document id, revision and company id, each a field
// of its own (no separators inside texts, so any file name or id passes unchanged).
struct TUploadEntry final {
    QString fileName;
    QString path;       // local file
    QString documentId; // ERP attachment
    QString revision;   // ERP attachment
    QString companyId;  // ERP attachment

    static TUploadEntry Local(const QString &fileName, const QString &path)
    {
        return {fileName, path, {}, {}, {}};
    }
    static TUploadEntry Attachment(const QString &documentId, const QString &revision,
                                   const QString &fileName, const QString &companyId)
    {
        return {fileName, {}, documentId, revision, companyId};
    }
    bool IsEmpty() const
    {
        return fileName.isEmpty() && path.isEmpty() && documentId.isEmpty() && revision.isEmpty() &&
               companyId.isEmpty();
    }
    bool operator==(const TUploadEntry &) const = default;
};

using TUploadList = QList<TUploadEntry>;

} // namespace kovamind
