#pragma once

#include "skills/SkillsData.h"

#include <QDateTime>
#include <QString>

namespace kovamind {

// What the details window shows for one skill.
struct TOneAppView final {
    bool found = false;          // false: the window keeps its design texts
    bool showViewSwitch = false; // "資訊"/"管理": administrators, cloud assistants only
    bool showUpload = false;     // the upload picture: knowledge-base classifications only
    QString subscribeCaption;
    int subscribeTag = 0;

    QString iconTip;    // the skill id
    QString iconBase64; // empty: the knowledge picture of the icon list
    QString name;
    QString shortDescription;
    QString fullDescription;
    QString helpURL; // target of "更多說明"
    int appTypeIndex = 0;
    int apiTypeIndex = 0;
    QString token;
    QString authApp;
    QString url;    // document service address
    QString appURL; // service address
    QString managerURL;
    int rootDirectoryIndex = 1;
    QString oneDirectory;
    QString twoDirectory;
    QString threeDirectory;
    QString fileNo;
    QString version;        // "版本" CR LF version
    QString lastUpdateTime; // "更新時間" CR LF time
    int enterpriseIndex = 0;
    QString entryID;
    bool cloud = false; // the maintenance values above are set only for cloud assistants
};

TOneAppView OneAppView(TSkillsData &data, const QString &xID, const QString &xAppStoreType,
                       const QString &xSubcribed);

// The root directory's combo index for a stored value: 1, 2, 3, 5 -> 0..3; any other value -> 1.
int RootDirectoryIndex(int rootDirectory);
// The stored value for a combo index: 0..3 -> 1, 2, 3, 5; no selection -> 1.
int RootDirectoryValue(int index);
// A combo index from a stored text: 0 when it is not a number.
int IndexFromText(const QString &text);

// The values of the maintenance page as the user left them.
struct TOneAppEdits final {
    QString shortDescription;
    QString fullDescription;
    int appTypeIndex = -1; // -1: no selection
    int apiTypeIndex = -1;
    QString token;
    QString authApp;
    QString url;
    QString appURL;
    QString helpURL;
    QString managerURL;
    int rootDirectoryIndex = -1;
    QString oneDirectory;
    QString twoDirectory;
    QString threeDirectory;
    QString fileNo;
    int enterpriseIndex = -1;
    QString entryID;
};

// Copies the edits into the entry and stamps LastUpdateTime with `now`. A combo box without a
// selection keeps the entry's type, call kind and knowledge-base flag; the root directory becomes 1.
void ApplyOneAppEdits(TAppStore &app, const TOneAppEdits &edits, const QDateTime &now);
// The local date-and-time text of a save.
QString LastUpdateTimeText(const QDateTime &now);
QString VersionLabelText(const QString &version);
QString LastUpdateLabelText(const QString &time);

// The outcome dialog of a save (skill and profile): `text` is the fixed message, `detail` the
// explanation under it (empty on success).
struct TSaveOutcome final {
    bool success = false;
    QString text;
    QString detail;
};
TSaveOutcome SaveOutcome(const TPlatformResult &result);
// Why the details or profile window stays open while a save or picture change waits for the
// platform server: its answer is shown in that window.
QString BusyCloseHint();

// "更多說明" opens only web addresses (http or https with a host).
bool IsWebAddress(const QString &address);

// The ERP account a double-click on the version label switches to, for tests on a site: the site
// default "TestERPUserID", empty (switching off) unless a site sets it.
QString TestERPUserID();

} // namespace kovamind
