#pragma once

#include "core/Settings.h"

#include "core/ProcessValues.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace kovamind {

// The signed-in user as the platform server keeps it.
struct TUserInfo final {
    QString EMail;  // empty: no user data loaded
    QString Name;
    QString Password;
    QString Phone;
    QString Subscription;
    QString CreateTime;
    QString UseLastTime;
    QString Icon;  // Base64 of an image file
    int Status = 1;
    QString Memo;
    QString Lang;
    QString CostAccount;
    int SuperUser = 0;
};

// One skill of the cloud catalogue with its answer-service configuration.
struct TAppStore final {
    QString ID;  // empty: end of the list
    QString Name;
    QString ShortDescription;
    QString FullDescription;
    QString Icon;
    QString AppType;
    QString ApiUseType;
    QString Token;
    QString TavMiddlewareAuthApp;
    QString TavKaiApiKey;
    QString URL;
    QString AppURL;
    QString HelpURL;
    QString ManagerURL;
    QString ManagerPassword;
    int RootDirectory = 1;
    QString OneDirectory;
    QString TwoDirectory;
    QString ThreeDirectory;
    QString FileNo;
    QString ContentType;
    QString AcceptLanguage;
    QString TavArea;
    int Status = 3;
    QString Version;
    QString LastUpdateTime;
    int Enterprise = 0;
    QString EntryID;
    QString Params;
    QString Headers;
    QString Body;
    QString AnswerTagName;
    QString EMail;
    int Subcribed = 0;
};

// The catalogue: always AppStoreCapacity elements; the first element with an empty ID ends it.
constexpr int AppStoreCapacity = 1001;
using TAppStoreList = std::vector<TAppStore>;
TAppStoreList NewAppStoreList();
// Number of elements before the first empty ID.
int AppStoreCount(const TAppStoreList &list);

// The process-wide user record and catalogue. UI thread only: a worker fills its own copies,
// which the UI thread then swaps in.
struct TPlatformData final {
    TUserInfo UserInfo;
    TAppStoreList AppStoreList = NewAppStoreList();
};
TPlatformData &PlatformData();

// Base addresses used when the settings give none (configurable in the defaults file:
// "PlatformServerSecureBase", "PlatformServerPlainBase"; the method path is appended).

// The transport of every platform server method: POST (or GET) of `body`, sent as given, to
// <base>/<method>/<fixed segment>. When the first attempt gives no answer and no HTTP 200, the same
// request goes once to the other scheme (not after a TLS failure; see RetriesOnOtherAddress).
// Returns the answer text, empty on any failure. Any thread: it reads only `values`.
QString CallPlatformMethod(const TProcessValues &values, const QString &methodName, const QString &body,
                           bool post = true, bool secure = true);

// The request envelope of GetUserInfo and GetAppStore: the client word, then `data` JSON-escaped.
QString PlatformEnvelope(const QString &data);

struct TPlatformResult final {
    bool success = false;
    QString message;     // the server's Message (callers show it on failure)
    QString otherInfo;   // OtherInfo of the conversation methods
    // Why no result could be read (no answer, or an answer not in the method's form); empty when
    // the server answered with a result.
    QString error;
};

// Fills `user` from the server's record of `email`. On any failure user.EMail is left empty.
TPlatformResult GetUserInfo(const TProcessValues &values, const QString &email, TUserInfo &user);

struct TAppStoreResult final {
    bool success = false;
    QString message;
    int count = 0;                  // elements of APPInfo in the answer, before filtering
    bool subscriptionsToWrite = false; // a first run: appStoreSubcribed goes to the settings file
    QString appStoreSubcribed;      // the subscription list in force after the call
};

// Fills `list` (resized to AppStoreCapacity) from the catalogue. Uses values.RegType for the
// directory-only skill filter and the two subscription lists for the subscription flags. On a
// first run (both lists empty) every kept skill is subscribed and result.subscriptionsToWrite is
// set; the caller, on the UI thread, copies result.appStoreSubcribed into the process values and
// writes it with StoreFirstRunSubscriptions. Writes nothing itself (any thread).
TAppStoreResult GetAppStore(const TProcessValues &values, const QString &email, TAppStoreList &list);
// Writes a first run's subscription list when the settings file exists. UI thread only.
bool StoreFirstRunSubscriptions(const QString &list);

// The EventTime text of a conversation record: plain local date and time without a zone, in the
// form of the site setting "EventTimeFormat" (default "yyyy/MM/dd HH:mm:ss").
QString EventTimeText(const QDateTime &localTime);

// EventTime: the current local date and time (EventTimeText).
TPlatformResult RecordConversation(const TProcessValues &values, const QString &question,
                                   const QString &answer, int durationSeconds, const QString &timeTag);
TPlatformResult UpdateConversation(const TProcessValues &values, const QString &timeTag,
                                   const QString &feedback);
TPlatformResult UpdateOneAppData(const TProcessValues &values, const TAppStore &app);
// Skill picture: skillId set, email empty. User picture: skillId empty, email = account e-mail.
// The id and e-mail are JSON-escaped into the template; the Base64 text (MIME form, CR LF after
// every 76 characters) goes in as it is.
TPlatformResult UpdateIconData(const TProcessValues &values, const QString &skillId, const QString &email,
                               const QString &base64Picture);
TPlatformResult UpdateUserInfoData(const TProcessValues &values, const TUserInfo &user);

// Convenience forms on the live process values and PlatformData(). UI thread only.
bool GetUserInfo(const QString &email, QString &message);
bool GetAppStore(const QString &email, QString &message, int &count);
bool RecordConversation(const QString &question, const QString &answer, int durationSeconds,
                        const QString &timeTag, QString &message);

}  // namespace kovamind
