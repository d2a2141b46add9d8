/*
 * Converts between the store data and the skill details window. OneAppView fills a TOneAppView
 * from either a cloud assistant entry or a knowledge-base classification. ApplyOneAppEdits writes
 * the management page's values back into an entry, and SaveOutcome words the platform's answer to
 * a save. The root-directory and text-to-index helpers convert stored values to combo indices and
 * back, so OneAppView and ApplyOneAppEdits must change together.
 */
#include "skills/KovamindOneAppInfo.h"

#include "core/Defaults.h"

#include <QUrl>

namespace kovamind {

// This is the inverse of RootDirectoryValue for the four listed values. An unlisted stored value
// such as 4 lands on index 1, which a later save writes back as 2.
int RootDirectoryIndex(int rootDirectory)
{
    switch (rootDirectory) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 2;
    case 5:
        return 3;
    default:
        return 1;
    }
}

// Index -1 (a combo without a selection) and any index above 3 fall to the default, so saving with
// an empty combo stores 1.
int RootDirectoryValue(int index)
{
    switch (index) {
    case 1:
        return 2;
    case 2:
        return 3;
    case 3:
        return 5;
    default:
        return 1;
    }
}

// Surrounding spaces are ignored, so " 2 " gives 2, while "" or "abc" gives 0, which selects the
// first combo item.
int IndexFromText(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString VersionLabelText(const QString &version)
{
    return QStringLiteral("版本\r\n") + version;
}

QString LastUpdateLabelText(const QString &time)
{
    return QStringLiteral("更新時間\r\n") + time;
}

// The store type text "0" selects a knowledge-base classification and any other text a cloud
// assistant. The subscribe caption, its tag and the visibility flags are set before the lookup, so
// they hold even when the id is not found and found stays false. Only the exact text "0" reads as
// not subscribed.
TOneAppView OneAppView(TSkillsData &data, const QString &xID, const QString &xAppStoreType,
                       const QString &xSubcribed)
{
    TOneAppView v;
    const bool superUser = data.UserInfo && data.UserInfo->SuperUser == 1;
    v.subscribeCaption =
        xSubcribed != QLatin1String("0") ? QStringLiteral("取消訂閱") : QStringLiteral("訂閱");
    v.subscribeTag = xSubcribed.toInt();
    if (xAppStoreType != QLatin1String("0")) {
        v.cloud = true;
        v.showViewSwitch = superUser;
        v.showUpload = false;
        const TAppStore *app = FindAppStore(data, xID);
        if (!app)
            return v;
        v.found = true;
        v.iconTip = app->ID;
        v.iconBase64 = app->Icon;
        v.name = app->Name;
        v.shortDescription = app->ShortDescription;
        v.fullDescription = app->FullDescription;
        v.helpURL = app->HelpURL;
        v.appTypeIndex = IndexFromText(app->AppType);
        v.apiTypeIndex = IndexFromText(app->ApiUseType);
        v.token = app->Token;
        v.authApp = app->TavMiddlewareAuthApp;
        v.url = app->URL;
        v.appURL = app->AppURL;
        v.managerURL = app->ManagerURL;
        v.rootDirectoryIndex = RootDirectoryIndex(app->RootDirectory);
        v.oneDirectory = app->OneDirectory;
        v.twoDirectory = app->TwoDirectory;
        v.threeDirectory = app->ThreeDirectory;
        v.fileNo = app->FileNo;
        v.version = VersionLabelText(app->Version);
        v.lastUpdateTime = LastUpdateLabelText(app->LastUpdateTime);
        v.enterpriseIndex = app->Enterprise;
        v.entryID = app->EntryID;
        return v;
    }
    v.showViewSwitch = false;
    v.showUpload = true;
    const TFiloraBaseContent *c = FindClassification(data, xID);
    if (!c)
        return v;
    v.found = true;
    v.iconTip = xID;
    v.name = c->ClassificationName;
    v.shortDescription = c->ClassificationNo;
    v.fullDescription = c->ClassificationDescription;
    if (data.Values) {
        v.token = data.Values->Token;
        v.authApp = data.Values->AuthApp;
        v.url = data.Values->FiloraQAURL;
        v.appURL = data.Values->FiloraKMOFileUpload;
    }
    v.version = VersionLabelText(QStringLiteral("未知"));
    v.lastUpdateTime = LastUpdateLabelText(QStringLiteral("未知"));
    return v;
}

QString LastUpdateTimeText(const QDateTime &now)
{
    return now.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

// Every text field is overwritten, even with empty text. Only the three guarded combos keep the
// stored value when the index is -1. For example, rootDirectoryIndex 3 stores 5.
void ApplyOneAppEdits(TAppStore &app, const TOneAppEdits &e, const QDateTime &now)
{
    app.ShortDescription = e.shortDescription;
    app.FullDescription = e.fullDescription;
    if (e.appTypeIndex >= 0)
        app.AppType = QString::number(e.appTypeIndex);
    if (e.apiTypeIndex >= 0)
        app.ApiUseType = QString::number(e.apiTypeIndex);
    app.Token = e.token;
    app.TavMiddlewareAuthApp = e.authApp;
    app.URL = e.url;
    app.AppURL = e.appURL;
    app.HelpURL = e.helpURL;
    app.ManagerURL = e.managerURL;
    app.RootDirectory = RootDirectoryValue(e.rootDirectoryIndex);
    app.OneDirectory = e.oneDirectory;
    app.TwoDirectory = e.twoDirectory;
    app.ThreeDirectory = e.threeDirectory;
    app.FileNo = e.fileNo;
    app.LastUpdateTime = LastUpdateTimeText(now);
    if (e.enterpriseIndex >= 0)
        app.Enterprise = e.enterpriseIndex;
    app.EntryID = e.entryID;
}

// There are three cases. No error text and success set gives the success message. Any error text
// wins even when success is set, and it is shown in brackets. Otherwise the failure adds the
// server message, if there is one, on a new line of the detail.
TSaveOutcome SaveOutcome(const TPlatformResult &result)
{
    TSaveOutcome out;
    if (result.error.isEmpty() && result.success) {
        out.success = true;
        out.text = QStringLiteral("資料已更新");
        return out;
    }
    if (!result.error.isEmpty()) {
        out.text = QStringLiteral("資料更新失敗(") + result.error + QStringLiteral(")");
        out.detail = QStringLiteral("本機的修改已保留，但尚未存到雲端。");
        return out;
    }
    out.text = QStringLiteral("資料更新失敗");
    out.detail = QStringLiteral("本機的修改已保留，但尚未存到雲端。");
    if (!result.message.isEmpty())
        out.detail += QStringLiteral("\n伺服器訊息：") + result.message;
    return out;
}

bool IsWebAddress(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

QString TestERPUserID()
{
    return DefaultSetting(QStringLiteral("TestERPUserID")).trimmed();
}

QString BusyCloseHint()
{
    return QStringLiteral("資料儲存中，請等雲端服務回覆後再關閉視窗");
}

} // namespace kovamind
