#pragma once

#include <QString>

namespace kovamind {

// What stopping an edit of a grid cell asks of the window.
struct TEditOutcome final {
    bool Changed = false; // the value changed: rebuild the entry's result text
    bool Learn = false;   // learn before → after as a correction
};

// The edit state of the bill window's two grids: the grid being edited and the cell's value when
// editing started and stopped.
class TCellEditState final {
public:
    void StartEditing(const QString &fieldKind, const QString &value);
    TEditOutcome StopEditing(const QString &value);

    const QString &FieldName() const { return FFieldName; }
    const QString &BeforeEditData() const { return FBeforeEditData; }
    const QString &AfterEditData() const { return FAfterEditData; }

private:
    QString FFieldName;
    QString FBeforeEditData;
    QString FAfterEditData;
};

} // namespace kovamind
