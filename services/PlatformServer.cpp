/*
 * Calls the platform server's JSON methods and turns their answers into the user record, the skill
 * catalogue and small per-call results. Every call goes through CallPlatformMethod, which posts to
 * <base>/<method>/<segment> and may send the same request once more to the other base. The answer
 * text is parsed, result[0] is checked by FirstResult, and the Fill functions copy its members
 * into the target struct. Any answer in the wrong form is thrown as AnswerError and caught by the
 * public method, which then reports failure. The forms taking TProcessValues write nothing shared;
 * the bool forms at the end use the live process values and PlatformData().
 */
#include "services/PlatformServer.h"

#include "services/CloudTexts.h"

#include "core/Defaults.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "services/HttpClient.h"
#include "services/JsonText.h"
#include "services/SchemeRetry.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace kovamind {
namespace {

// An answer that does not have the expected form; the method fails as a whole.
struct AnswerError final : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The last part of every method address, from the defaults file, with "202401" used when the
// setting gives none.
QString PathSegment()
{
    return DefaultSetting(QStringLiteral("PlatformPathSegment"), QStringLiteral("202401"));
}

QString ClientWord()
{
    return DefaultSetting(QStringLiteral("PlatformClientWord"));
}

// An empty ServerServiceURLBySSL in the process values falls back to the default secure base, so a
// base is always available.
QString SecureBase(const TProcessValues &values)
{
    return values.ServerServiceURLBySSL.isEmpty() ? DefaultServerServiceURLBySSL()
                                                  : values.ServerServiceURLBySSL;
}

QString PlainBase(const TProcessValues &values)
{
    return values.ServerServiceURL.isEmpty() ? DefaultServerServiceURL() : values.ServerServiceURL;
}

THttpResponse SendOnce(const QString &base, const QString &methodName, const QByteArray &body, bool post)
{
    THttpRequest request;
    request.url = base + QLatin1Char('/') + methodName + QLatin1Char('/') + PathSegment();
    request.method = post ? QByteArray("POST") : QByteArray("GET");
    request.headers.append({QByteArray("Accept"), QByteArray("application/json")});
    request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    request.body = body;
    // The body is attached for GET as well as for POST.
    request.hasBody = true;
    return PerformHttp(request);
}

// An incomplete response gives empty text, which callers treat as "no answer"; a completed one
// gives its body whatever the HTTP status.
QString AnswerText(const THttpResponse &response)
{
    return response.completed ? QString::fromUtf8(response.body) : QString();
}

// A member read as text: strings as they are, numbers and booleans as written, null as empty.
QString RequiredText(const ojson &object, const char *name)
{
    // A missing member is fatal to the whole answer, unlike OptionalText, which returns empty text
    // for a missing member or for an object or array.
    const auto it = object.find(name);
    if (it == object.end())
        throw AnswerError(std::string("missing member ") + name);
    if (it->is_object() || it->is_array())
        throw AnswerError(std::string("member is not a text: ") + name);
    return JsonValueText(*it);
}

QString OptionalText(const ojson &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || it->is_object() || it->is_array())
        return {};
    return JsonValueText(*it);
}

// Integers are read through string-to-integer: a member that is not a number takes the default.
int RequiredInt(const ojson &object, const char *name, int fallback)
{
    // Examples: " 42 " trims to 42; "3.0" fails toInt, then reads as the real 3.0 and gives 3;
    // "abc" or "2.5" gives `fallback`. A missing member still throws through RequiredText.
    const QString text = RequiredText(object, name).trimmed();
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok)
        return value;
    const double real = text.toDouble(&ok);
    // A whole number within the integer range ("3.0"); anything else ("1e300", "2.5") is no number.
    if (!ok || real < double(std::numeric_limits<int>::min()) ||
        real > double(std::numeric_limits<int>::max()) || real != std::trunc(real))
        return fallback;
    return int(real);
}

// result[0] of an answer, with ResultCode and Message read into `out`.
const ojson &FirstResult(const ojson &answer, TPlatformResult &out)
{
    // Each check throws, so a caller's catch sees one failure for any malformed shape.
    if (!answer.is_object())
        throw AnswerError("answer is not an object");
    const auto result = answer.find("result");
    if (result == answer.end() || !result->is_array())
        throw AnswerError("answer has no result array");
    if (result->empty())
        throw AnswerError("result is empty");
    const ojson &first = result->front();
    if (!first.is_object())
        throw AnswerError("result element is not an object");
    // ResultCode is read before Message, so a missing ResultCode leaves out.message empty, and
    // GetUserInfo then reports its own text.
    const QString code = RequiredText(first, "ResultCode");
    out.message = RequiredText(first, "Message");
    // Success needs the text "0" exactly; a numeric 0 also reads as "0", but "00" or " 0" does
    // not.
    out.success = code == QLatin1String("0");
    return first;
}

// Shared by the record and update methods: sends `body` as POST to the secure base, fills
// `message` and `success` from result[0], and reads OtherInfo only when asked.
TPlatformResult SimpleMethod(const TProcessValues &values, const QString &methodName, const QString &body,
                             bool readOtherInfo)
{
    TPlatformResult out;
    const QString answer = CallPlatformMethod(values, methodName, body, true, true);
    // No answer is reported in `error`; `success` keeps its default of false.
    if (answer.isEmpty()) {
        out.error = kNoCloudAnswerText;
        return out;
    }
    try {
        const auto parsed = ParseJson(answer);
        if (!parsed)
            throw AnswerError("answer is not JSON");
        const ojson &first = FirstResult(*parsed, out);
        if (readOtherInfo)
            out.otherInfo = RequiredText(first, "OtherInfo");
    } catch (const std::exception &) {
        // A parse failure overrides any success already read from ResultCode, while a Message read
        // before the failure stays in out.message.
        out.success = false;
        out.error = QStringLiteral("無法解讀雲端服務的回覆");
    }
    return out;
}

void FillUserInfo(const ojson &u, TUserInfo &user)
{
    // Every member except Status and SuperUser must be present; those two take 1 and 0 when their
    // text is not a whole number.
    if (!u.is_object())
        throw AnswerError("UserInfo element is not an object");
    user.EMail = RequiredText(u, "EMail");
    user.Name = RequiredText(u, "Name");
    user.Password = RequiredText(u, "Password");
    user.Phone = RequiredText(u, "Phone");
    user.Subscription = RequiredText(u, "Subscription");
    user.CreateTime = RequiredText(u, "CreateTime");
    user.UseLastTime = RequiredText(u, "UseLastTime");
    user.Icon = RequiredText(u, "Icon");
    user.Status = RequiredInt(u, "Status", 1);
    user.Memo = RequiredText(u, "Memo");
    user.Lang = RequiredText(u, "Lang");
    user.CostAccount = RequiredText(u, "CostAccount");
    user.SuperUser = RequiredInt(u, "SuperUser", 0);
}

void FillAppStore(const ojson &e, TAppStore &app)
{
    // Only Params, Headers, Body and AnswerTagName may be missing; every other member throws when
    // absent.
    if (!e.is_object())
        throw AnswerError("APPInfo element is not an object");
    app.ID = RequiredText(e, "ID");
    app.Name = RequiredText(e, "Name");
    app.ShortDescription = RequiredText(e, "ShortDescription");
    app.FullDescription = RequiredText(e, "FullDescription");
    app.Icon = RequiredText(e, "Icon");
    app.AppType = RequiredText(e, "AppType");
    app.ApiUseType = RequiredText(e, "ApiUseType");
    app.Token = RequiredText(e, "Token");
    app.TavMiddlewareAuthApp = RequiredText(e, "TavMiddlewareAuthApp");
    app.TavKaiApiKey = RequiredText(e, "TavKaiApiKey");
    app.URL = RequiredText(e, "URL");
    app.AppURL = RequiredText(e, "AppURL");
    app.HelpURL = RequiredText(e, "HelpURL");
    app.ManagerURL = RequiredText(e, "ManagerURL");
    app.ManagerPassword = RequiredText(e, "ManagerPassword");
    app.RootDirectory = RequiredInt(e, "RootDirectory", 1);
    app.OneDirectory = RequiredText(e, "OneDirectory");
    app.TwoDirectory = RequiredText(e, "TwoDirectory");
    app.ThreeDirectory = RequiredText(e, "ThreeDirectory");
    app.FileNo = RequiredText(e, "FileNo");
    app.ContentType = RequiredText(e, "ContentType");
    app.AcceptLanguage = RequiredText(e, "AcceptLanguage");
    app.TavArea = RequiredText(e, "TavArea");
    app.Status = RequiredInt(e, "Status", 3);
    app.Version = RequiredText(e, "Version");
    app.LastUpdateTime = RequiredText(e, "LastUpdateTime");
    app.Enterprise = RequiredInt(e, "Enterprise", 0);
    app.EntryID = RequiredText(e, "EntryID");
    app.Params = OptionalText(e, "Params");
    app.Headers = OptionalText(e, "Headers");
    app.Body = OptionalText(e, "Body");
    app.AnswerTagName = OptionalText(e, "AnswerTagName");
    app.EMail = RequiredText(e, "EMail");
    app.Subcribed = RequiredInt(e, "Subcribed", 0);
}

// The ids of a "$$"-terminated list; whole ids are compared, never substrings.
QSet<QString> SubscribedIds(const QString &list)
{
    // "a$$b$$" gives {"a","b"}, and SkipEmptyParts drops the empty part after the last "$$". A set
    // lookup of "ab" never matches "a".
    QSet<QString> ids;
    for (const QString &id : list.split(QStringLiteral("$$"), Qt::SkipEmptyParts))
        ids.insert(id);
    return ids;
}

QString CompactJson(const ojson &object)
{
    // Indent -1 gives a single-line dump, `false` keeps non-ASCII characters as UTF-8, and invalid
    // UTF-8 is replaced rather than thrown.
    return ToQString(object.dump(-1, ' ', false, ojson::error_handler_t::replace));
}

} // namespace

QString EventTimeText(const QDateTime &localTime)
{
    const QString format =
        DefaultSetting(QStringLiteral("EventTimeFormat"), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    // The C locale keeps figures and names the same on every machine.
    return QLocale::c().toString(localTime, format);
}

// Every element starts default-constructed with an empty ID, so a new list counts as empty.
TAppStoreList NewAppStoreList()
{
    return TAppStoreList(AppStoreCapacity);
}

// IDs "a", "b", "" give 2. A full list with no empty ID gives its size, since the loop is bounded
// by list.size().
int AppStoreCount(const TAppStoreList &list)
{
    int n = 0;
    while (n < int(list.size()) && !list[size_t(n)].ID.isEmpty())
        ++n;
    return n;
}

// A function-local static, built on first use; the C++ language makes that first construction
// happen once.
TPlatformData &PlatformData()
{
    static TPlatformData data;
    return data;
}

QString CallPlatformMethod(const TProcessValues &values, const QString &methodName, const QString &body,
                           bool post, bool secure)
{
    // The body is sent as given: the client word is already in it (see PlatformEnvelope), so a
    // "%%Token%%" that a user typed into a question or a profile reaches the server as typed.
    const QByteArray bytes = body.toUtf8();
    const THttpResponse first =
        SendOnce(secure ? SecureBase(values) : PlainBase(values), methodName, bytes, post);
    const QString answer = AnswerText(first);
    QString why;
    // When no resend is wanted, a reason it gives is logged with tag "[601]" and level "D", and
    // the first answer, possibly empty, is returned.
    if (!RetriesOnOtherAddress(first, secure, why)) {
        if (!why.isEmpty())
            WriteLog(QStringLiteral("Kovamind"),
                     QStringLiteral("[601]") + methodName + QStringLiteral("：") + why, QStringLiteral("D"));
        return answer;
    }
    // The resend uses the other base with the same bytes, and its answer is returned whether or
    // not it is empty.
    return AnswerText(SendOnce(secure ? PlainBase(values) : SecureBase(values), methodName, bytes, post));
}

QString PlatformEnvelope(const QString &data)
{
    // `data` is placed as a JSON string value through JsonEscape, so quotes or backslashes in an
    // e-mail cannot break the envelope.
    QString envelope = QStringLiteral("{  \"Token\":\"%%Token%%\", \"Data\":\"%%Data%%\" } ");
    // The client word goes into the template before the data, so the data is never searched.
    envelope.replace(QStringLiteral("%%Token%%"), JsonEscape(ClientWord()));
    envelope.replace(QStringLiteral("%%Data%%"), JsonEscape(data));
    return envelope;
}

TPlatformResult GetUserInfo(const TProcessValues &values, const QString &email, TUserInfo &user)
{
    TPlatformResult out;
    const QString answer = CallPlatformMethod(values, QStringLiteral("GetUserInfo"), PlatformEnvelope(email));
    // The start's hint quotes the message: a failure always says why.
    if (answer.isEmpty()) {
        // `out.success` stays false, and `user` keeps its other fields; only EMail marks it as
        // unloaded.
        user.EMail.clear();
        out.message = kNoCloudAnswerText;
        return out;
    }
    try {
        const auto parsed = ParseJson(answer);
        if (!parsed)
            throw AnswerError("answer is not JSON");
        // Cleared before reading result[0], so an answer without a usable UserInfo array never
        // leaves a previous user's e-mail in place.
        user.EMail.clear();
        const ojson &first = FirstResult(*parsed, out);
        const auto info = first.find("UserInfo");
        if (info != first.end() && info->is_array() && !info->empty()) {
            // Filled into a local record first, so a member failing halfway leaves `user` as it
            // was apart from the cleared EMail.
            TUserInfo read;
            FillUserInfo(info->front(), read);
            user = read;
        }
    } catch (const std::exception &) {
        user.EMail.clear();
        out.success = false;
        // A Message already read by FirstResult is kept; the generic text is used only when the
        // answer failed before Message was read.
        if (out.message.isEmpty())
            out.message = kUnreadableCloudAnswerText;
    }
    return out;
}

TAppStoreResult GetAppStore(const TProcessValues &values, const QString &email, TAppStoreList &list)
{
    TAppStoreResult out;
    // Starts as the current list, so every return path carries a list in force, even after a
    // failure.
    out.appStoreSubcribed = values.AppStoreSubcribed;
    if (int(list.size()) != AppStoreCapacity)
        list.resize(AppStoreCapacity);
    const QString answer = CallPlatformMethod(values, QStringLiteral("GetAppStore"), PlatformEnvelope(email));
    if (answer.isEmpty()) {
        out.message = kNoCloudAnswerText;
        return out;
    }
    TPlatformResult head;
    try {
        const auto parsed = ParseJson(answer);
        if (!parsed)
            throw AnswerError("answer is not JSON");
        const ojson &first = FirstResult(*parsed, head);
        out.message = head.message;
        // Every old entry is dropped by clearing its ID, which ends the list for AppStoreCount
        // before any new entry is written.
        for (TAppStore &app : list)
            app.ID.clear();
        const auto apps = first.find("APPInfo");
        const bool firstRun = !values.SubscriptionsChosen && values.AppStoreSubcribed.isEmpty() &&
                              values.FiloraSubcribed.isEmpty();
        const QSet<QString> subscribed = SubscribedIds(values.AppStoreSubcribed);
        QString newList;
        int kept = 0;
        if (apps != first.end() && apps->is_array() && !apps->empty()) {
            const size_t n = apps->size();
            // Counts every APPInfo element, including skipped ones and those past the capacity:
            // 1500 elements give a count of 1500 while at most 1001 are read.
            out.count = int(n);
            const size_t last = std::min<size_t>(n, size_t(AppStoreCapacity));
            for (size_t i = 0; i < last; ++i) {
                const ojson &element = (*apps)[i];
                // The directory-only skill is kept for directory accounts alone.
                if (values.RegType != 2 && element.is_object()) {
                    const auto name = element.find("Name");
                    if (name != element.end() && name->is_string() &&
                        JsonValueText(*name).toUpper() == QLatin1String("ZUVAD"))
                        continue;
                }
                // Filled apart and copied only when complete: an element that fails halfway
                // never shows up in the catalogue.
                TAppStore read;
                FillAppStore(element, read);
                // `kept` only counts stored entries, so skipped elements leave no gap in the list.
                // Because at most AppStoreCapacity elements are examined, `kept` stays below the
                // list size.
                TAppStore &app = list[size_t(kept)];
                app = read;
                ++kept;
                // On a first run each kept ID is appended with "$$", so two skills "a" and "b"
                // give "a$$b$$", the form SubscribedIds reads.
                if (firstRun) {
                    app.Subcribed = 1;
                    newList += app.ID + QStringLiteral("$$");
                } else {
                    app.Subcribed = subscribed.contains(app.ID) ? 1 : 0;
                }
            }
        }
        if (firstRun) {
            // Written by the UI thread (StoreFirstRunSubscriptions): settings are never written
            // from a worker.
            out.appStoreSubcribed = newList;
            out.subscriptionsToWrite = true;
        }
        // The success flag comes from ResultCode only after every element has been read, so a
        // failing element makes the whole call fail.
        out.success = head.success;
    } catch (const std::exception &) {
        // Entries copied before the failing element stay in the list. `message` falls back to
        // whatever FirstResult had read, which may be empty.
        out.message = head.message;
        out.success = false;
    }
    return out;
}

TPlatformResult RecordConversation(const TProcessValues &values, const QString &question,
                                   const QString &answer, int durationSeconds, const QString &timeTag)
{
    ojson body = ojson::object();
    body["EMail"] = ToStd(values.EMail);
    body["TimeTag"] = ToStd(timeTag);
    // The current local time in the site format, without a zone.
    body["EventTime"] = ToStd(EventTimeText(QDateTime::currentDateTime()));
    body["Question"] = ToStd(question);
    body["Answer"] = ToStd(answer);
    // Sent as a JSON number, not as text.
    body["Duration"] = durationSeconds;
    // The one call with OtherInfo read, so an answer without OtherInfo fails as unreadable.
    return SimpleMethod(values, QStringLiteral("RecordConversation"), CompactJson(body), true);
}

TPlatformResult UpdateConversation(const TProcessValues &values, const QString &timeTag,
                                   const QString &feedback)
{
    ojson body = ojson::object();
    body["EMail"] = ToStd(values.EMail);
    body["TimeTag"] = ToStd(timeTag);
    body["Feedback"] = ToStd(feedback);
    return SimpleMethod(values, QStringLiteral("UpdateConversation"), CompactJson(body), true);
}

TPlatformResult UpdateOneAppData(const TProcessValues &values, const TAppStore &app)
{
    ojson body = ojson::object();
    body["ID"] = ToStd(app.ID);
    body["ShortDescription"] = ToStd(app.ShortDescription);
    body["FullDescription"] = ToStd(app.FullDescription);
    body["AppType"] = ToStd(app.AppType);
    body["ApiUseType"] = ToStd(app.ApiUseType);
    body["Token"] = ToStd(app.Token);
    body["TavMiddlewareAuthApp"] = ToStd(app.TavMiddlewareAuthApp);
    body["URL"] = ToStd(app.URL);
    body["AppURL"] = ToStd(app.AppURL);
    body["HelpURL"] = ToStd(app.HelpURL);
    body["ManagerURL"] = ToStd(app.ManagerURL);
    body["RootDirectory"] = app.RootDirectory;
    body["OneDirectory"] = ToStd(app.OneDirectory);
    body["TwoDirectory"] = ToStd(app.TwoDirectory);
    body["ThreeDirectory"] = ToStd(app.ThreeDirectory);
    body["FileNo"] = ToStd(app.FileNo);
    body["Enterprise"] = app.Enterprise;
    body["EntryID"] = ToStd(app.EntryID);
    // The last argument is false, so OtherInfo is not read; the body is still sent as POST to the
    // secure base by SimpleMethod.
    return SimpleMethod(values, QStringLiteral("UpdateOneAppData"), CompactJson(body), false);
}

TPlatformResult UpdateIconData(const TProcessValues &values, const QString &skillId, const QString &email,
                               const QString &base64Picture)
{
    QString body =
        skillId.isEmpty()
            ? QStringLiteral("{  \"ID\":\"%%ID%%\",  \"EMail\":\"%%EMail%%\",  \"Data\":\"%%DATA%%\" }")
            : QStringLiteral("{  \"ID\":\"%%ID%%\",  \"Data\":\"%%DATA%%\" }");
    body.replace(QStringLiteral("%%ID%%"), JsonEscape(skillId));
    body.replace(QStringLiteral("%%EMail%%"), JsonEscape(email));
    body.replace(QStringLiteral("%%DATA%%"), base64Picture);
    return SimpleMethod(values, QStringLiteral("UpdateIconData"), body, false);
}

TPlatformResult UpdateUserInfoData(const TProcessValues &values, const TUserInfo &user)
{
    ojson body = ojson::object();
    body["EMail"] = ToStd(user.EMail);
    body["Name"] = ToStd(user.Name);
    body["Password"] = ToStd(user.Password);
    body["Phone"] = ToStd(user.Phone);
    return SimpleMethod(values, QStringLiteral("UpdateUserInfoData"), CompactJson(body), false);
}

bool GetUserInfo(const QString &email, QString &message)
{
    // Writes straight into the shared PlatformData().UserInfo, which is why this form belongs to
    // the UI thread.
    const TPlatformResult r = GetUserInfo(ProcessValues(), email, PlatformData().UserInfo);
    message = r.message;
    return r.success;
}

bool GetAppStore(const QString &email, QString &message, int &count)
{
    const TAppStoreResult r = GetAppStore(ProcessValues(), email, PlatformData().AppStoreList);
    message = r.message;
    count = r.count;
    // Copied on every call, failed or not, because the result always carries the list in force.
    ProcessValues().AppStoreSubcribed = r.appStoreSubcribed;
    if (r.subscriptionsToWrite) {
        // Marked chosen first, so a later call does not treat the account as a first run again,
        // even when the settings file is absent and nothing is written.
        ProcessValues().SubscriptionsChosen = true;
        StoreFirstRunSubscriptions(r.appStoreSubcribed);
    }
    return r.success;
}

bool StoreFirstRunSubscriptions(const QString &list)
{
    const TIniFile ini(SettingsFilePath());
    // When the settings file does not exist nothing is written and false is returned.
    return ini.Exists() &&
           ini.Write(QStringLiteral("Subscription"), QStringLiteral("AppStoreSubcribed"), list);
}

bool RecordConversation(const QString &question, const QString &answer, int durationSeconds,
                        const QString &timeTag, QString &message)
{
    // Uses the live process values for the e-mail and the server base.
    const TPlatformResult r = RecordConversation(ProcessValues(), question, answer, durationSeconds, timeTag);
    message = r.message;
    return r.success;
}

} // namespace kovamind
