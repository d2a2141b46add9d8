/*
 * Locates the settings file, reads and writes single keys in it, builds the built-in default
 * values, and loads everything into the live process values. LoadSettings first resets every value
 * the file owns to its site default or to empty, then, only when the file exists, applies the
 * account, subscription lists, language, addresses and Base64-coded credentials in that order.
 * Default addresses are a site-configured base with a fixed service path appended.
 */
#include "core/Settings.h"

#include "core/Crypto.h"
#include "core/Defaults.h"
#include "core/IniFile.h"
#include "core/ProcessValues.h"
#include "core/ProgramFolder.h"

namespace kovamind {

QString SettingsFilePath()
{
    // The file follows LocalFilesFolder, so when the program folder is read-only it lives in the
    // user's own data folder.
    return LocalFilesFolder() + QStringLiteral("/Kovamind.ini");
}

QString ReadSetting(const QString &section, const QString &key)
{
    return TIniFile(SettingsFilePath()).Read(section, key);
}

bool WriteSetting(const QString &section, const QString &key, const QString &value)
{
    const TIniFile ini(SettingsFilePath());
    // Without an existing file nothing is written, so this call never creates the settings file;
    // the returned value does not report the write.
    if (ini.Exists())
        ini.Write(section, key, value);
    return true;
}

bool WriteSettingAlways(const QString &section, const QString &key, const QString &value)
{
    return TIniFile(SettingsFilePath()).Write(section, key, value);
}

QString DefaultToken()
{
    return DefaultSetting(QStringLiteral("ApplicationToken"));
}

QString DefaultAuthApp()
{
    return DefaultSetting(QStringLiteral("AuthApp"));
}

QString DefaultIAMAuthApp()
{
    return DefaultSetting(QStringLiteral("IAMAuthApp"));
}

QString DefaultKBSAuthApp()
{
    return DefaultSetting(QStringLiteral("KBSAuthApp"));
}

QString DefaultFiloraQAURL()
{
    return DefaultSetting(QStringLiteral("FiloraQABaseURL")) +
           QStringLiteral("/restful/standard/vxq/isv/api/v3/qa/filora");
}

QString DefaultFiloraKMOFileUpload()
{
    return DefaultSetting(QStringLiteral("KnowledgeServiceBaseURL")) +
           QStringLiteral("/restful/standard/kmo/isv/v2/file/upload");
}

// The platform server's methods live under a fixed path of its base address.
static const QLatin1StringView
    kPlatformMethodPath("/Kovamind/KovamindServer.dll/datasnap/rest/TServerMethods1");

QString DefaultServerServiceURLBySSL()
{
    // The second argument is the base given as fallback for the site default; the fixed method
    // path is appended in either case.
    return DefaultSetting(QStringLiteral("PlatformServerSecureBase"),
                          QStringLiteral("https://platform.kovamind.tw")) +
           kPlatformMethodPath;
}

QString DefaultServerServiceURL()
{
    return DefaultSetting(QStringLiteral("PlatformServerPlainBase"),
                          QStringLiteral("http://platform.kovamind.tw")) +
           kPlatformMethodPath;
}

namespace {

// The stored value, or `fallback` when the key is absent (a key present with an empty value
// reads as empty).
QString ReadOr(const TIniFile &ini, const QString &section, const QString &key, const QString &fallback)
{
    return ini.HasKey(section, key) ? ini.Read(section, key) : fallback;
}

// A stored credential: Base64 of its text; an empty value keeps the default.
void ReadCredential(const TIniFile &ini, const QString &key, QString &target)
{
    const QString stored = ini.Read(QStringLiteral("Setting"), key);
    // Trimmed first; Qt's default decoding skips characters outside the Base64 alphabet instead of
    // failing, and the bytes are read as UTF-8.
    if (!stored.isEmpty())
        target = QString::fromUtf8(QByteArray::fromBase64(stored.trimmed().toLatin1()));
}

} // namespace

bool LoadSettings()
{
    // Writes straight into the live holder, which is why the loader belongs on the UI thread.
    TProcessValues &v = ProcessValues();
    // 1. Defaults. Values owned by the file start empty, so a second load never keeps stale ones.
    v.AuthApp = DefaultAuthApp();
    v.IAMAuthApp = DefaultIAMAuthApp();
    v.KBSAuthApp = DefaultKBSAuthApp();
    v.Token = DefaultToken();
    v.FiloraQAURL = DefaultFiloraQAURL();
    // Set to "1" here and again as the fallback below, so recognition stays on unless the file
    // holds another value.
    v.EnableRecognition = QStringLiteral("1");
    v.ServerServiceURLBySSL = DefaultServerServiceURLBySSL();
    v.ServerServiceURL = DefaultServerServiceURL();
    v.EMail.clear();
    v.RegType = 2;
    v.StoredPassword.clear();
    v.AcceptLanguage.clear();
    v.FiloraKMOFileUpload.clear();
    v.AppStoreSubcribed.clear();
    v.FiloraSubcribed.clear();
    // False until the file shows a list key, so empty lists read as a first run rather than as
    // nothing subscribed.
    v.SubscriptionsChosen = false;

    // 2.
    const TIniFile ini(SettingsFilePath());
    // A missing file leaves every value as set above and reports false.
    if (!ini.Exists())
        return false;

    // 3. Account.
    const QString setting = QStringLiteral("Setting");
    v.EMail = ini.Read(setting, QStringLiteral("E-Mail"));
    bool isNumber = false;
    const int regType =
        ReadOr(ini, setting, QStringLiteral("RegType"), QStringLiteral("2")).trimmed().toInt(&isNumber);
    // Example: "RegType= 7" trims to 7; "RegType=abc" or a present empty value fails toInt and
    // gives 2; an absent key reads the fallback "2".
    v.RegType = isNumber ? regType : 2;
    const QString pToken = ini.Read(setting, QStringLiteral("PToken")).trimmed();
    if (!pToken.isEmpty()) {
        QString error;
        // On any decryption error the stored password is left empty rather than holding partly
        // decoded text.
        const QString password = DecryptPassword(pToken, PasswordKeyText(), &error);
        // The zero characters that fill a short password are not part of it.
        v.StoredPassword = error.isEmpty() ? StripTrailingZeros(password) : QString();
    }

    // 4. Lists, language and addresses.
    const QString subscription = QStringLiteral("Subscription");
    v.AppStoreSubcribed = ini.Read(subscription, QStringLiteral("AppStoreSubcribed"));
    v.FiloraSubcribed = ini.Read(subscription, QStringLiteral("FiloraSubcribed"));
    // A key present with an empty value still counts, so "FiloraSubcribed=" means nothing
    // subscribed.
    v.SubscriptionsChosen = ini.HasKey(subscription, QStringLiteral("AppStoreSubcribed")) ||
                            ini.HasKey(subscription, QStringLiteral("FiloraSubcribed"));
    v.AcceptLanguage = ReadOr(ini, setting, QStringLiteral("AcceptLanguage"), QStringLiteral("zh-TW"));
    // The fallback is the default set in step 1, so an absent key keeps it.
    v.FiloraQAURL = ReadOr(ini, setting, QStringLiteral("FiloraQAURL"), v.FiloraQAURL);
    // Step 1 cleared this value, so its default is supplied here as the fallback.
    v.FiloraKMOFileUpload =
        ReadOr(ini, setting, QStringLiteral("FiloraKMOFileUpload"), DefaultFiloraKMOFileUpload());
    v.ServerServiceURLBySSL =
        ReadOr(ini, setting, QStringLiteral("ServerServiceURLBySSL"), v.ServerServiceURLBySSL);
    v.ServerServiceURL = ReadOr(ini, setting, QStringLiteral("ServerServiceURL"), v.ServerServiceURL);
    v.EnableRecognition = ReadOr(ini, setting, QStringLiteral("EnableRecognition"), QStringLiteral("1"));

    // 5. Credentials.
    ReadCredential(ini, QStringLiteral("Token"), v.Token);
    // Credentials replace their defaults only when the stored value is not empty; for example an
    // empty Token entry keeps DefaultToken().
    ReadCredential(ini, QStringLiteral("AuthApp"), v.AuthApp);
    ReadCredential(ini, QStringLiteral("IAMAuthApp"), v.IAMAuthApp);
    ReadCredential(ini, QStringLiteral("KBSAuthApp"), v.KBSAuthApp);
    // True means only that the file existed; keys it lacked keep their defaults.
    return true;
}

} // namespace kovamind
