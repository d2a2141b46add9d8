/*
 * Finds entries by id in the lists a TSkillsData points at, returning a pointer into that list, or
 * nullptr.
 */
#include "skills/SkillsData.h"

namespace kovamind {

TAppStore *FindAppStore(TSkillsData &data, const QString &id)
{
    if (!data.AppStoreList || id.isEmpty())
        return nullptr;
    for (TAppStore &app : *data.AppStoreList) {
        // An empty ID ends the search, so entries after it are never compared.
        if (app.ID.isEmpty())
            break;
        if (app.ID == id)
            return &app;
    }
    return nullptr;
}

TFiloraBaseContent *FindClassification(TSkillsData &data, const QString &id)
{
    if (!data.FiloraBaseList || id.isEmpty())
        return nullptr;
    int bases = 0;
    for (TFiloraBaseInfo &base : *data.FiloraBaseList) {
        if (++bases > kMaxListEntries)
            break;
        int n = 0;
        for (TFiloraBaseContent &content : base.BaseContent) {
            // An empty classification id, or more than kMaxListEntries items, ends only this base;
            // the next base is still searched.
            if (content.ClassificationID.isEmpty() || ++n > kMaxListEntries)
                break;
            if (content.ClassificationID == id)
                return &content;
        }
    }
    return nullptr;
}

} // namespace kovamind
