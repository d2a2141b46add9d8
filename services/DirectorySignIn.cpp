/*
 * Signs a user in to a directory with a simple LDAP bind. DirectoryConfigFromDefaults reads the
 * servers, port, domains, bind template, security and CA file from the settings. DirectorySignIn
 * checks the input, builds the bind name, and tries the primary server, then the secondary. When
 * the client reports no connection, DirectoryConnectionProblem connects again to say why. Each
 * failure yields a code, a message, a dialog text and a log line. IsCompanyNetworkAddress matches
 * an address against the comma-separated prefixes from CompanyNetworkPrefixes.
 */
#include "services/DirectorySignIn.h"

#include "core/Defaults.h"
#include "core/Log.h"
#include "services/DirectoryConnectionCheck.h"

#include <QStringList>

#include "services/LdapLibrary.h"

#include <exception>
#include <memory>

namespace kovamind {
namespace {

struct LdapDeleter final {
    // ldap_unbind_ext_s closes the connection and frees the handle, so a TLdap owns the handle
    // from ldap_initialize to the end of the attempt, whichever return is taken.
    void operator()(LDAP *ld) const { ldap_unbind_ext_s(ld, nullptr, nullptr); }
};
using TLdap = std::unique_ptr<LDAP, LdapDeleter>;

// One connect-and-bind attempt; `code` and `text` are the client's result code and text.
void BindOnce(const QString &host, const QString &bindName, const QString &password,
              const TDirectoryConfig &config, int &code, QString &text)
{
    const bool ldaps = config.security.trimmed().compare(QLatin1String("ldaps"), Qt::CaseInsensitive) == 0;
    const bool startTls =
        config.security.trimmed().compare(QLatin1String("starttls"), Qt::CaseInsensitive) == 0;
    const QString uri = (ldaps ? QStringLiteral("ldaps://") : QStringLiteral("ldap://")) + host +
                        QLatin1Char(':') + QString::number(config.port);
    if (!LdapLibrary()) {
        code = LDAP_LOCAL_ERROR;
        text = QStringLiteral("無法載入目錄連線元件");
        return;
    }
    LDAP *raw = nullptr;
    code = ldap_initialize(&raw, uri.toUtf8().constData());
    TLdap ld(raw);
    // A success code with a null handle is turned into LDAP_LOCAL_ERROR, so the caller never reads
    // success without a connection.
    if (code != LDAP_SUCCESS || !ld) {
        text = QString::fromUtf8(ldap_err2string(code));
        if (code == LDAP_SUCCESS)
            code = LDAP_LOCAL_ERROR;
        return;
    }
    int version = LDAP_VERSION3;
    ldap_set_option(ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
    ldap_set_option(ld.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    // The same timeout in whole seconds bounds both the network connect and each operation's wait.
    timeval timeout{config.timeoutSeconds, 0};
    ldap_set_option(ld.get(), LDAP_OPT_NETWORK_TIMEOUT, &timeout);
    ldap_set_option(ld.get(), LDAP_OPT_TIMEOUT, &timeout);
    if (ldaps || startTls) {
        // With DEMAND, a certificate that cannot be verified ends the handshake. NEWCTX comes
        // after the other TLS options so the new context is built with them; 0 makes it a client
        // context.
        int demand = LDAP_OPT_X_TLS_DEMAND;
        ldap_set_option(ld.get(), LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
        if (!config.caFile.isEmpty())
            ldap_set_option(ld.get(), LDAP_OPT_X_TLS_CACERTFILE, config.caFile.toLocal8Bit().constData());
        int newContext = 0;
        ldap_set_option(ld.get(), LDAP_OPT_X_TLS_NEWCTX, &newContext);
    }
    if (startTls) {
        // A failed StartTLS ends the attempt with its own code; a connection-type code then leads
        // the caller to the connection check.
        code = ldap_start_tls_s(ld.get(), nullptr, nullptr);
        if (code != LDAP_SUCCESS) {
            text = QString::fromUtf8(ldap_err2string(code));
            return;
        }
    }
    // The password's UTF-8 bytes are overwritten with zeros once the bind has returned.
    QByteArray secret = password.toUtf8();
    berval credentials{ber_len_t(secret.size()), secret.data()};
    code = ldap_sasl_bind_s(ld.get(), bindName.toUtf8().constData(), LDAP_SASL_SIMPLE, &credentials, nullptr,
                            nullptr, nullptr);
    secret.fill('\0');
    char *diagnostic = nullptr;
    // The server's diagnostic text, when there is one, is kept in preference to the generic text,
    // since DirectoryErrorText looks in it for its "data" codes.
    ldap_get_option(ld.get(), LDAP_OPT_DIAGNOSTIC_MESSAGE, &diagnostic);
    text = diagnostic && *diagnostic ? QString::fromUtf8(diagnostic) : QString();
    if (diagnostic)
        ldap_memfree(diagnostic);
    if (text.isEmpty() && code != LDAP_SUCCESS)
        text = QString::fromUtf8(ldap_err2string(code));
}

TDirectoryTransport Transport(const TDirectoryConfig &config)
{
    // Same reading of the setting as BindOnce; any other value, including "none" or empty, maps to
    // Plain.
    const QString security = config.security.trimmed().toLower();
    if (security == QLatin1String("ldaps"))
        return TDirectoryTransport::Ldaps;
    if (security == QLatin1String("starttls"))
        return TDirectoryTransport::StartTls;
    return TDirectoryTransport::Plain;
}

// RFC 4514 escaping of a value inside a distinguished name.
QString EscapeDnValue(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // For example "a,b" gives "a\,b", "#x" gives "\#x", a trailing space is escaped, and a NUL
        // becomes "\00".
        const QChar c = value.at(i);
        const bool special = QStringLiteral(",+\"\\<>;=").contains(c) ||
                             (i == 0 && (c == QLatin1Char(' ') || c == QLatin1Char('#'))) ||
                             (i == value.size() - 1 && c == QLatin1Char(' '));
        if (c.unicode() == 0)
            out += QStringLiteral("\\00");
        else if (special)
            out += QLatin1Char('\\') + QString(c);
        else
            out += c;
    }
    return out;
}

} // namespace

TDirectoryConfig DirectoryConfigFromDefaults()
{
    TDirectoryConfig config;
    config.primaryServer =
        DefaultSetting(QStringLiteral("DirectoryPrimaryServer"), QStringLiteral("10.10.1.11"));
    config.secondaryServer =
        DefaultSetting(QStringLiteral("DirectorySecondaryServer"), QStringLiteral("10.10.1.12"));
    bool ok = false;
    // A port that is not a number or lies outside 1 to 65535 falls back to 389; "636x" gives 389.
    const int port = DefaultSetting(QStringLiteral("DirectoryPort"), QStringLiteral("389")).toInt(&ok);
    config.port = ok && port > 0 && port < 65536 ? port : 389;
    config.domain = DefaultSetting(QStringLiteral("DirectoryDomain"), QStringLiteral("TAVREL"));
    config.mailDomain =
        DefaultSetting(QStringLiteral("DirectoryMailDomain"), QStringLiteral("tavrel.com.tw"));
    config.bindTemplate =
        DefaultSetting(QStringLiteral("DirectoryBindName"), QStringLiteral("%%Domain%%\\%%User%%"));
    config.security = DefaultSetting(QStringLiteral("DirectorySecurity"), QStringLiteral("none"));
    config.caFile = DefaultSetting(QStringLiteral("DirectoryCAFile"));
    return config;
}

QString DirectoryUserWithDomain(const QString &user, const QString &mailDomain)
{
    // A user that already holds an "@" is kept as typed.
    if (user.contains(QLatin1Char('@')))
        return user;
    return user + QLatin1Char('@') + mailDomain;
}

QString DirectoryBindName(const QString &user, const TDirectoryConfig &config)
{
    const QString account = user.section(QLatin1Char('@'), 0, 0);
    const bool dn = config.bindTemplate.contains(QLatin1Char('='));
    QString name = config.bindTemplate;
    name.replace(QStringLiteral("%%Domain%%"), config.domain);
    name.replace(QStringLiteral("%%User%%"), dn ? EscapeDnValue(account) : account);
    return name;
}

TDirectoryResult DirectorySignIn(const QString &user, const QString &password, const TDirectoryConfig &config)
{
    TDirectoryResult result;
    // The emptiness check comes before the mail domain is added, so an empty user stays empty.
    const QString security = config.security.trimmed().toLower();
    // The codes set here are negative: -3 for empty input, -5 for an unknown security value and -4
    // for an exception.
    if (user.trimmed().isEmpty() || password.isEmpty()) {
        result.code = -3;
        result.message = QStringLiteral("帳號或密碼不可為空白");
    } else if (!security.isEmpty() && security != QLatin1String("none") &&
               security != QLatin1String("ldaps") && security != QLatin1String("starttls")) {
        // A protection the site asked for but this program does not know: never bind in clear.
        result.code = -5;
        result.message = QStringLiteral("目錄連線的安全設定DirectorySecurity「") + config.security +
                         QStringLiteral("」無法辨識（可用none、ldaps、starttls），未送出密碼");
    } else {
        try {
            const QString fullUser = DirectoryUserWithDomain(user, config.mailDomain);
            const QString bindName = DirectoryBindName(fullUser, config);
            int code = 0;
            QString text;
            QString host = config.primaryServer;
            BindOnce(host, bindName, password, config, code, text);
            // Any failure on the primary server, a rejected password included, sends the same bind
            // to the secondary. The secondary's code and text are the ones reported, and host
            // names the server last tried.
            if (code != LDAP_SUCCESS) {
                host = config.secondaryServer;
                BindOnce(host, bindName, password, config, code, text);
            }
            // No connection: the LDAP client says only that ("Can't contact LDAP server", or
            // nothing useful after a failed StartTLS); the connection made again says why.
            if (code == LDAP_SERVER_DOWN || code == LDAP_CONNECT_ERROR) {
                const QString problem = DirectoryConnectionProblem(host, config.port, Transport(config),
                                                                   config.caFile, config.timeoutSeconds);
                // An empty problem means the connection made again succeeded, so the client's own
                // text stands.
                if (!problem.isEmpty())
                    text = problem;
            }
            result.code = code;
            result.message = text;
        } catch (const std::exception &e) {
            result.code = -4;
            result.message = QString::fromUtf8(e.what());
        }
    }
    // Code 0 is success, and no message or dialog text is returned.
    if (result.code == 0) {
        result.success = true;
        result.message.clear();
        return result;
    }
    // Negative codes keep their text behind the prefix. Every other code's text is replaced by
    // DirectoryErrorText's message, so a connection problem found above is not shown for positive
    // codes.
    if (result.code < 0)
        result.message = QStringLiteral("【訊息】") + result.message;
    else
        result.message = DirectoryErrorText(result.message);
    // For example code 49 with "data 52e" gives "【提醒】無法通過驗證[49]", a CR LF, and the message about
    // an invalid account or password.
    result.dialogText =
        QStringLiteral("【提醒】無法通過驗證[") + QString::number(result.code) + QLatin1Char(']');
    if (!result.message.isEmpty())
        result.dialogText += QStringLiteral("\r\n") + result.message;
    WriteLog(QStringLiteral("Kovamind"),
             QStringLiteral("[720]目錄驗證失敗[") + QString::number(result.code) + QStringLiteral("]") +
                 result.message,
             QStringLiteral("D"));
    return result;
}

QString DirectoryErrorText(const QString &text)
{
    static const struct {
        const char *key;
        const char16_t *message;
    } table[] = {
        {"data 525", u"【訊息】未找到用戶，提供的用戶名無效(Code：525)"},
        {"data 52e", u"【訊息】無效的帳號或密碼，可能是帳號或密碼不對，可檢查Caps "
                     u"Lock鍵是否亮燈或是密碼是否打錯(Code：52e)"},
        {"data 530", u"【訊息】此時不允許登入，登入受限期間不允許登入(Code：530)"},
        {"data 531", u"【訊息】不允許從此工作站登入，使用者被限制使用嘗試登入的工作站(Code：531)"},
        {"data 532", u"【訊息】密碼已過期，提供的密碼有效但已過期(Code：532)"},
        {"data 533", u"【訊息】帳戶已停用，有效的使用者名稱和密碼但帳戶已停用(Code：533)"},
        {"data 701", u"【訊息】帳戶已過期，有效的使用者名稱和密碼但帳戶已過期(Code：701)"},
        {"data 773", u"【訊息】使用者必須重置密碼，使用者必須立即更改其密碼(Code：773)"},
        {"data 775", u"【訊息】帳戶被鎖定，使用者帳戶被鎖定(Code：775)"},
    };
    // The first key found anywhere in the text wins; with no match, every code reads as a mistyped
    // account or password.
    for (const auto &entry : table)
        if (text.contains(QLatin1String(entry.key)))
            return QString::fromUtf16(entry.message);
    return QStringLiteral("【訊息】帳號或密碼輸入錯誤，可檢查Caps Lock鍵是否亮燈或是密碼是否打錯");
}

bool IsCompanyNetworkAddress(const QString &address, const QString &prefixes)
{
    const QStringList list = prefixes.split(QLatin1Char(','), Qt::SkipEmptyParts);
    bool any = false;
    for (const QString &raw : list) {
        const QString prefix = raw.trimmed();
        if (prefix.isEmpty())
            continue;
        any = true;
        if (address.startsWith(prefix))
            return true;
    }
    return !any;
}

QString CompanyNetworkPrefixes()
{
    // With the setting absent, only addresses beginning "10." match.
    return DefaultSetting(QStringLiteral("CompanyNetworkPrefix"), QStringLiteral("10."));
}

} // namespace kovamind
