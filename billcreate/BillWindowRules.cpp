/*
 * Small decision functions for the bill window that map settings, statuses, mouse events and paths
 * to what the window shows or does. PictureFilePath is the only one that looks at the file system.
 * They keep these choices out of the widget code.
 */
#include "billcreate/BillWindowRules.h"

#include <QFileInfo>
#include <QStringList>

namespace kovamind {

QString UnverifiedLeftOutHint(int count)
{
    // Zero or a negative count gives empty text, so the caller shows nothing.
    if (count <= 0)
        return {};
    return QStringLiteral("另有 %1 個勾選的檔案尚待校驗，這次不生單").arg(count);
}

int BillCreateTypeIndex(const QString &setting, int count)
{
    if (setting.isEmpty())
        return 0;
    bool ok = false;
    const int index = setting.toInt(&ok);
    // Examples with count 3: "2" gives 2, while "3", "-1" and "abc" give 0.
    if (!ok || index < 0 || index >= count)
        return 0;
    return index;
}

int ChosenBillTypeIndex(const QString &nameSetting, const QString &indexSetting, const QStringList &names)
{
    const qsizetype named = nameSetting.isEmpty() ? -1 : names.indexOf(nameSetting);
    // A found name wins over the number: names A, B, C with name "B" and number "0" give 1.
    return named >= 0 ? int(named) : BillCreateTypeIndex(indexSetting, int(names.size()));
}

QString SelectAllCaption(bool ticked)
{
    return ticked ? QStringLiteral("全選") : QStringLiteral("全不選");
}

QString MoveBoxCaption(bool ticked)
{
    return ticked ? QStringLiteral("移除已生單資料") : QStringLiteral("保留已生單資料");
}

QString MoveTypeSetting(bool ticked)
{
    return ticked ? QStringLiteral("1") : QStringLiteral("0");
}

TVerifyButtonState VerifyButtonFor(TEntryStatus status)
{
    TVerifyButtonState state;
    state.Visible = status == TEntryStatus::PendingVerification || status == TEntryStatus::PendingBill;
    state.Pushed = status == TEntryStatus::PendingBill;
    return state;
}

TEntryStatus StatusAfterVerifyClick(bool pushed)
{
    return pushed ? TEntryStatus::PendingBill : TEntryStatus::PendingVerification;
}

std::optional<TEntryStatus> LoweredStatus(TEntryStatus status)
{
    const int value = static_cast<int>(status);
    if (value < 12)
        return std::nullopt;
    // The result is the status whose value is one lower, so 12 becomes 11.
    return static_cast<TEntryStatus>(value - 1);
}

TEntryStatus StatusAfterEdit(TEntryStatus status)
{
    return status == TEntryStatus::Problem ? TEntryStatus::PendingBill : status;
}

TListMouseAction FileListMouseAction(TListMouse kind, TRowPart part, bool hasMessage)
{
    switch (part) {
    case TRowPart::Tick:
        // The tick box changes on release; its press and double-click must not make the row
        // current, or the entry shown and the current row part.
        return kind == TListMouse::Release ? TListMouseAction::ToggleTick : TListMouseAction::Swallow;
    case TRowPart::Status:
        // Only a double-click on the status picture acts; its press and release go on to the list.
        return kind == TListMouse::DoubleClick ? TListMouseAction::LowerStatus : TListMouseAction::PassOn;
    case TRowPart::Message:
        return kind == TListMouse::Release && hasMessage ? TListMouseAction::MessageClick
                                                         : TListMouseAction::PassOn;
    case TRowPart::Elsewhere:
        break;
    }
    return TListMouseAction::PassOn;
}

TMessageAction MessageLabelAction(TEntryStatus status, const QString &message)
{
    if (status == TEntryStatus::Problem)
        return TMessageAction::ShowMessage;
    if (status == TEntryStatus::Completed && message.contains(QLatin1Char('-')))
        return TMessageAction::CallBack;
    return TMessageAction::None;
}

QString PictureFilePath(const QString &fullPath)
{
    if (fullPath.isEmpty())
        return QString();
    QString path = fullPath;
    const QFileInfo file(fullPath);
    if (!file.exists()) {
        // Example: a missing in/a.jpg is looked for as in/Backup/a.jpg.
        path = file.path() + QStringLiteral("/Backup/") + file.fileName();
        if (!QFileInfo::exists(path))
            return QString();
    }
    // Only the last suffix counts and it is upper-cased, so a.Jpg and a.tar.png both match.
    const QString extension = QFileInfo(path).suffix().toUpper();
    static const QStringList pictures{QStringLiteral("JPG"), QStringLiteral("JPEG"), QStringLiteral("PNG"),
                                      QStringLiteral("BMP")};
    return pictures.contains(extension) ? path : QString();
}

double ViewerScale(int viewerWidth, int pictureWidth, double currentScale)
{
    if (pictureWidth <= 0 || viewerWidth == pictureWidth)
        return currentScale;
    // Example: viewer 1000 and picture 2000 give 0.47; a viewer narrower than 3% of the picture
    // gives zero or less, which LoadPicture replaces with 1.0.
    return static_cast<double>(viewerWidth) / pictureWidth - 0.03;
}

QString QtFileDialogFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in pairs, so a trailing caption without patterns is dropped and an empty
    // filter gives empty text.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString caption = parts.at(i);
        const qsizetype bracket = caption.indexOf(QLatin1Char('('));
        if (bracket >= 0)
            caption = caption.left(bracket);
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &pattern : patterns)
            pattern = pattern.trimmed();
        // Example: "Pictures (*.jpg)|*.jpg;*.png|All|*.*" gives "Pictures (*.jpg *.png);;All
        // (*.*)".
        filters.append(caption.trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace kovamind
