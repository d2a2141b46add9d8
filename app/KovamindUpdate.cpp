/*
 * Runs the program's self-update through a patch service: it asks for the program file's version,
 * downloads and checks a newer file, starts that file, and lets the started copy replace the
 * regular program file. RequestPatchService posts a JSON body built by PatchRequestBody or
 * DownloadRequestBody and reduces the reply to a TPatchAnswer. AcceptPatchData then decodes and
 * verifies the reply's Base64 data before WriteWholeFile or InstallNewProgramFile writes it.
 * CheckNeedToUpdateKovamind gates the download on IsNewerVersion and on the version that
 * RememberFailedUpdate stored in the user settings, so a version that failed once is skipped until
 * a newer one appears. CallKovamind starts the new file with the marker argument, and SelfUpdate,
 * running in that copy, waits for or ends the old instance before copying the new file over the
 * regular one.
 */
#include "app/KovamindUpdate.h"

#include "app/StartArguments.h"
#include "core/Defaults.h"
#include "core/FileVersion.h"
#include "core/Log.h"
#include "core/ProgramFolder.h"
#include "core/Settings.h"
#include "core/Signature.h"
#include "platform/ExecutableFormat.h"
#include "platform/SingleInstance.h"
#include "services/HttpClient.h"
#include "services/JsonText.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QThread>
#include <QUrl>
#include <QtEndian>

#include <filesystem>
#include <system_error>

namespace kovamind {
namespace {

// This is the first argument of a program started for the hand-off. CallKovamindArguments puts it
// in front for which 1 and strips it from the arguments passed on, so it never appears twice.
const QString kUpdateMarker = QStringLiteral("SelfUpdate");

// Every update message is logged under the same source name and level, so the update's messages
// can be found together.
void LogUpdate(const QString &text)
{
    WriteLog(QStringLiteral("Kovamind"), text, QStringLiteral("D"));
}

// The program file can be read and run by everyone but written only by its owner.
constexpr QFileDevice::Permissions kProgramPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
    QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
// A fetched side file (the local database holds the scrambled service keys) is the user's alone,
// also when it replaces a file that others could read.
constexpr QFileDevice::Permissions kSideFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Writes the whole file through a temporary file in the same folder, so a failed write never
// leaves half a file under the real name.
bool WriteWholeFile(const QString &path, const QByteArray &data, bool executable, QString *error)
{
    // QSaveFile writes into a temporary file and renames it over `path` only in commit(). Until
    // then any existing file stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    file.setPermissions(executable ? kProgramPermissions : kSideFilePermissions);
    // A short write and a failed commit both count as failure. cancelWriting then drops the
    // temporary file, so nothing is renamed.
    if (file.write(data) != data.size() || !file.commit()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

// Removes a file, clearing a missing write permission first (the read-only attribute).
bool RemoveFile(const QString &path)
{
    // A missing file counts as removed, so callers can clear a name before writing without
    // checking first.
    if (!QFileInfo::exists(path))
        return true;
    if (QFile::remove(path))
        return true;
    // Only the second removal's result is returned; the result of the permission change itself is
    // not checked.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    return QFile::remove(path);
}

// Copies `from` to `to` through a temporary name beside `to`, checks the copy, then renames it
// into place. `to` is untouched when anything fails.
bool CopyIntoPlace(const QString &from, const QString &to, QString *error)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        *error = from + QStringLiteral(": ") + source.errorString();
        return false;
    }
    const QByteArray data = source.readAll();
    // readAll can return fewer bytes than the file holds when a read fails. Comparing with the
    // file size stops a truncated copy from being written.
    if (data.size() != source.size()) {
        *error = from + QStringLiteral(": cannot be read in full");
        return false;
    }
    // The temporary name sits in the same folder as `to`, so the final rename stays within that
    // folder. Any leftover from an earlier attempt is removed first.
    const QString temp = to + QStringLiteral(".part");
    RemoveFile(temp);
    {
        QFile out(temp);
        // flush pushes the buffered bytes to the file, so a write that fails shows up here and not
        // unnoticed at close.
        if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.flush()) {
            *error = temp + QStringLiteral(": ") + out.errorString();
            out.close();
            QFile::remove(temp);
            return false;
        }
        // The copy keeps the source's permissions plus owner write, so a later update can again
        // remove or replace it.
        out.setPermissions(source.permissions() | QFileDevice::WriteOwner);
        out.close();
    }
    // Reading the copy back and comparing it byte for byte with `data` catches a copy that was not
    // stored as written, before it replaces anything.
    QFile check(temp);
    if (!check.open(QIODevice::ReadOnly) || check.readAll() != data) {
        *error = temp + QStringLiteral(": the copy differs from ") + from;
        check.close();
        QFile::remove(temp);
        return false;
    }
    check.close();
    // Making `to` writable first lets the rename replace a read-only target. The result of this
    // call is not checked.
    QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::WriteOwner);
    std::error_code ec;
    // std::filesystem::rename replaces an existing `to` by the verified temporary file. On failure
    // the temporary file is removed and `to` is left as it was.
    std::filesystem::rename(std::filesystem::path(temp.toStdString()),
                            std::filesystem::path(to.toStdString()), ec);
    if (ec) {
        *error = to + QStringLiteral(": ") + QString::fromLocal8Bit(ec.message().c_str());
        QFile::remove(temp);
        return false;
    }
    return true;
}

// Every program-file name (regular, _New, _Old) is resolved against ProgramFolder(), never against
// the working folder.
QString ProgramFolderFile(const QString &name)
{
    return ProgramFileIn(ProgramFolder(), name);
}

// Writes Kovamind_New from an answer, checks it and backs up the running program as
// Kovamind_Old. A file that fails a check is deleted and never started.
bool InstallNewProgramFile(const TPatchAnswer &answer)
{
    QByteArray data;
    QString reason;
    // The checks run in order: the answer's data, then the written file's format, then its
    // embedded version. Each failure deletes what was written before it.
    if (!AcceptPatchData(answer, data, &reason)) {
        LogUpdate(QStringLiteral("新版程式未採用：") + reason);
        return false;
    }
    const QString newPath = ProgramFolderFile(NewProgramFileName());
    // An earlier leftover is removed first. If the leftover cannot be removed, the install stops.
    if (!RemoveFile(newPath) || !WriteWholeFile(newPath, data, true, &reason)) {
        LogUpdate(QStringLiteral("新版程式無法寫入：") + newPath + QStringLiteral(" ") + reason);
        return false;
    }
    // The format check needs the file on disk, so it runs after the write and deletes the file
    // when it fails.
    if (!IsExecutableForThisPlatform(newPath, &reason)) {
        RemoveFile(newPath);
        LogUpdate(QStringLiteral("新版程式未採用：") + reason);
        return false;
    }
    const QString embedded = GetFileVersionText(newPath);
    if (embedded != answer.patchVersion) {
        RemoveFile(newPath);
        LogUpdate(QStringLiteral("新版程式未採用：檔案版本 ") + embedded + QStringLiteral(" 與公告版本 ") +
                  answer.patchVersion + QStringLiteral(" 不符"));
        return false;
    }
    // Any earlier backup is removed first. The running program is backed up only after the new
    // file has passed every check.
    const QString oldPath = ProgramFolderFile(OldProgramFileName());
    RemoveFile(oldPath);
    // ProgramFilePath() is the running program's file. When it cannot be copied, the new file is
    // removed too, so no hand-off happens without a backup.
    if (!CopyIntoPlace(ProgramFilePath(), oldPath, &reason)) {
        RemoveFile(newPath);
        LogUpdate(QStringLiteral("舊版程式無法備份：") + reason);
        return false;
    }
    // The result depends on the new file still being present after all the steps.
    return QFileInfo::exists(newPath);
}

} // namespace

// ---- The patch service -------------------------------------------------------------------------

QString GetPatchServiceURL()
{
    QString base = DefaultSetting(QStringLiteral("PatchServiceBaseURL")).trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral(
                      "/PatchFileService/PatchFileService.dll/datasnap/rest/TServerMethods1/GetFileVersion/");
}

QByteArray PatchRequestBody(const QString &fileName, const QString &localVersion, const QString &onlyVersion)
{
    QString body = QStringLiteral(
        R"({ "PatchFileName":"%%PatchFileName%%", "WhichFile":"%%WhichFile%%", "LocalVersion":"%%LocalVersion%%", "OnlyGetVersion":"%%OnlyGetVersion%%" } )");
    body.replace(QStringLiteral("%%PatchFileName%%"), JsonEscape(fileName));
    body.replace(QStringLiteral("%%WhichFile%%"), QString());
    body.replace(QStringLiteral("%%LocalVersion%%"), JsonEscape(localVersion));
    body.replace(QStringLiteral("%%OnlyGetVersion%%"), JsonEscape(onlyVersion));
    return body.toUtf8();
}

QByteArray DownloadRequestBody(const QString &fileName)
{
    QString body = QStringLiteral(
        R"({ "PatchFileName":"%%PatchFileName%%", "WhichFile":"", "LocalVersion":"0.0.0.0", "OnlyGetVersion":"0" } )");
    body.replace(QStringLiteral("%%PatchFileName%%"), JsonEscape(fileName));
    return body.toUtf8();
}

TPatchAnswer RequestPatchService(const QString &fileName, const QByteArray &body)
{
    TPatchAnswer answer;
    THttpRequest request;
    // The file name is percent-encoded into the path. GetPatchServiceURL ends with a slash, so the
    // name becomes the last path segment.
    request.url = GetPatchServiceURL() + QString::fromLatin1(QUrl::toPercentEncoding(fileName));
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    request.body = body;
    request.hasBody = true;
    request.maxAnswerBytes = 512LL * 1024 * 1024; // a program file travels as Base64
    request.followRedirects = false;              // a program file comes from the patch service alone
    // secure is set from the scheme of the request address alone. Redirects are off, so the answer
    // cannot come from another address.
    answer.secure = request.url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);

    const THttpResponse response = PerformHttp(request);
    answer.status = response.status;
    answer.statusText = response.statusText;
    // A transport failure is kept apart from a malformed answer, so DownloadPatchFile can log them
    // separately. Status and status text are copied before either case.
    if (!response.completed) {
        answer.transportError = true;
        answer.error = response.error;
        return answer;
    }
    const std::optional<ojson> json = ParseJson(response.body);
    // ok stays false for anything other than a JSON object holding a "result" array.
    if (!json || !json->is_object()) {
        answer.error = QStringLiteral("回應不是 JSON 物件");
        return answer;
    }
    const auto result = json->find("result");
    if (result == json->end() || !result->is_array()) {
        answer.error = QStringLiteral("回應沒有 result 陣列");
        return answer;
    }
    // From here on the answer is ok, even when "result" is empty or its first element is not an
    // object. Callers then see an empty version and empty data.
    answer.ok = true;
    if (!result->empty() && result->front().is_object()) {
        const ojson &first = result->front();
        // Missing members read as empty text instead of failing the answer. Elements after the
        // first are ignored.
        auto member = [&first](const char *name) {
            const auto it = first.find(name);
            return it == first.end() ? QString() : JsonValueText(*it);
        };
        // Only the version is trimmed. The comparison with the embedded file version in
        // InstallNewProgramFile is exact, so surrounding blanks would break it.
        answer.patchVersion = member("PatchVersion").trimmed();
        answer.filePathName = member("FilePathName");
        answer.dataText = member("Data");
        answer.signature = member("Signature");
    }
    return answer;
}

bool AcceptPatchData(const TPatchAnswer &answer, QByteArray &data, QString *reason)
{
    // reason may be null. Every refusal goes through fail, so the text is stored only when a place
    // for it was given.
    auto fail = [reason](const QString &text) {
        if (reason)
            *reason = text;
        return false;
    };
    // Plain http is refused before any decoding, whatever the signature.
    if (!answer.secure)
        return fail(QStringLiteral("修補服務位址不是 https"));
    QByteArray compact = answer.dataText.toLatin1();
    // Line breaks that a service inserts into long Base64 are removed, because
    // AbortOnBase64DecodingErrors would reject them.
    compact.replace("\r", "").replace("\n", "");
    const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    // Empty data is refused as well as bad Base64, so a blank "Data" never replaces a file.
    if (!decoded || decoded.decoded.isEmpty())
        return fail(QStringLiteral("檔案內容不是有效的 Base64"));
    // When a key is configured, the signature is checked over the decoded bytes, not over the
    // Base64 text.
    const QString key = DefaultSetting(QStringLiteral("PatchSigningPublicKey")).trimmed();
    if (!key.isEmpty()) {
        QString error;
        if (!VerifyDetachedSignature(key, decoded.decoded, answer.signature, &error))
            return fail(QStringLiteral("簽章無效：") + error);
    } else {
        // Taken on the strength of TLS alone: said at every update, so the site notices.
        LogUpdate(QStringLiteral("未設定修補檔驗章金鑰（PatchSigningPublicKey），檔案未驗證簽章即採用"));
    }
    // data is assigned only on success; on failure the caller's buffer is left unchanged.
    data = decoded.decoded;
    return true;
}

// ---- Versions and the update gate -------------------------------------------------------------

bool IsNewerVersion(const QString &remote, const QString &local)
{
    const QStringList r = remote.split(QLatin1Char('.'));
    const QStringList l = local.split(QLatin1Char('.'));
    if (r.size() != 4 || l.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        qlonglong a = r[i].trimmed().toLongLong(&ok);
        if (!ok)
            a = 0;
        qlonglong b = l[i].trimmed().toLongLong(&ok);
        if (!ok)
            b = 0;
        if (a != b)
            return a > b;
    }
    return false;
}

bool CheckNeedToUpdateKovamind(QString &version, const QString &onlyVersion)
{
    // version is cleared first, so a failed request leaves it empty.
    version.clear();
    const QString local = GetProgramVersion();
    const TPatchAnswer answer =
        RequestPatchService(ProgramFileName(), PatchRequestBody(ProgramFileName(), local, onlyVersion));
    if (!answer.ok) {
        LogUpdate(QStringLiteral("版本檢查失敗：") + answer.error);
        return false;
    }
    const bool newer = IsNewerVersion(answer.patchVersion, local);
    version = answer.patchVersion;
    const QString failed = FailedUpdateVersion();
    if (newer && !failed.isEmpty() && !IsNewerVersion(answer.patchVersion, failed)) {
        // This version could not be put in place before: start normally until a newer one comes.
        LogUpdate(QStringLiteral("版本") + answer.patchVersion + QStringLiteral("先前無法更新，不再下載"));
        return false;
    }
    // A version-only question stops here and downloads nothing.
    if (onlyVersion == QLatin1String("1"))
        return newer;
    // Only a newer program file that arrived with its data counts as an update taken.
    if (!newer)
        return false;
    // A newer version that arrives without data, or whose file is rejected, is remembered as
    // failed, so later starts do not keep fetching it.
    if (answer.dataText.isEmpty()) {
        LogUpdate(QStringLiteral("新版程式未採用：修補服務沒有傳回檔案內容"));
        RememberFailedUpdate(answer.patchVersion);
        return false;
    }
    if (!InstallNewProgramFile(answer)) {
        RememberFailedUpdate(answer.patchVersion);
        return false;
    }
    return true;
}

QString FailedUpdateVersion()
{
    return ReadSetting(QStringLiteral("Setting"), QStringLiteral("FailedUpdateVersion")).trimmed();
}

void RememberFailedUpdate(const QString &version)
{
    if (!version.isEmpty())
        WriteSettingAlways(QStringLiteral("Setting"), QStringLiteral("FailedUpdateVersion"), version);
}

// Passing "0" asks for the data as well, so this both checks and installs. The announced version
// is discarded.
bool DownloadUpdateKovamind()
{
    QString version;
    return CheckNeedToUpdateKovamind(version, QStringLiteral("0"));
}

QStringList SideFileNames()
{
#ifdef Q_OS_WIN
    // On Windows the names are one string split at "$$". The database is a side file on every
    // platform.
    return QStringLiteral("libcrypto-1_1.dll$$Kovamind.db$$libeay32.dll$$ssleay32.dll")
        .split(QStringLiteral("$$"));
#else
    return {QStringLiteral("Kovamind.db")};
#endif
}

QStringList MissingSideFiles()
{
    QStringList missing;
    for (const QString &name : SideFileNames()) {
        // Looked up where DirectDownloadFile writes it: the folder of the program's own files
        // (the program folder unless that is read-only), whatever the working folder is.
        if (!QFileInfo::exists(LocalFilesFolder() + QLatin1Char('/') + name))
            missing.append(name);
    }
    return missing;
}

bool CheckDownloadFile()
{
    // The result is true when nothing is missing; otherwise it is the value returned by the last
    // fetch.
    bool result = true;
    for (const QString &name : MissingSideFiles())
        result = DirectDownloadFile(name);
    return result;
}

bool DirectDownloadFile(const QString &fileName)
{
    const TPatchAnswer answer = RequestPatchService(
        fileName, PatchRequestBody(fileName, QStringLiteral("0.0.0.0"), QStringLiteral("0")));
    // A failed request or an answer without data returns false without a log line; only refused or
    // unwritable data is logged.
    if (!answer.ok || answer.dataText.isEmpty())
        return false;
    QByteArray data;
    QString reason;
    if (!AcceptPatchData(answer, data, &reason)) {
        LogUpdate(fileName + QStringLiteral(" 未採用：") + reason);
        return false;
    }
    const QString target = LocalFilesFolder() + QLatin1Char('/') + fileName;
    // The file is written with owner-only, non-executable permissions into LocalFilesFolder, where
    // MissingSideFiles looks for it.
    if (!WriteWholeFile(target, data, false, &reason)) {
        LogUpdate(target + QStringLiteral(" 無法寫入：") + reason);
        return false;
    }
    return QFileInfo::exists(target);
}

// For example, current arguments {"SelfUpdate", "u1", "c1"} give {"SelfUpdate", "u1", "c1"} for
// which 1 and {"u1", "c1"} for which 0. A marker anywhere in the list is dropped before the new
// one is put in front.
QStringList CallKovamindArguments(const QStringList &currentArguments, int which)
{
    QStringList arguments;
    if (which == 1)
        arguments.append(kUpdateMarker);
    for (const QString &argument : currentArguments)
        if (argument != kUpdateMarker)
            arguments.append(argument);
    return arguments;
}

// For {"a", "b c"} the text is "a" "b c" with a trailing blank, each argument in double quotes.
QString QuotedArgumentText(const QStringList &arguments)
{
    QString text;
    for (const QString &argument : arguments)
        text += QLatin1Char('"') + argument + QStringLiteral("\" ");
    return text;
}

bool CallKovamind(int which, const QStringList &currentArguments)
{
    // which 1 starts the downloaded new file for the hand-off; any other value starts the regular
    // program file.
    const QString file = ProgramFolderFile(which == 1 ? NewProgramFileName() : ProgramFileName());
    if (!QFileInfo::exists(file))
        return false;
    // The started program outlives this one: it must not write into this process's output
    // pipes, which close when it ends (the first line written would kill it).
    QProcess process;
    process.setProgram(file);
    process.setArguments(CallKovamindArguments(currentArguments, which));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    // pid is reset to 0 on failure, so the single check below covers both a failed start and a
    // missing process id.
    if (!process.startDetached(&pid))
        pid = 0;
    if (pid == 0)
        LogUpdate(file + QStringLiteral(" 無法啟動"));
    return pid != 0;
}

TSelfUpdateHooks SystemSelfUpdateHooks(std::function<void(const QString &)> showMessage)
{
    TSelfUpdateHooks hooks;
    // Each hook wraps one system call, so SelfUpdate itself holds no platform code.
    hooks.oldInstanceRunning = [] { return IsInstanceRunning(); };
    hooks.oldInstanceProcessId = [] {
        // Only this program is ever ended: a lock held by anything else is left alone.
        const qint64 pid = RunningInstanceProcessId();
        if (pid != 0 && !IsThisProgramProcess(pid)) {
            LogUpdate(QStringLiteral("鎖定檔的持有者不是本程式，不結束它：") + QString::number(pid));
            return qint64(0);
        }
        // Returning 0 for a foreign lock holder makes SelfUpdate skip termination and end with its
        // "still running" message.
        return pid;
    };
    hooks.terminate = [](qint64 pid, QString *error) { return TerminateProcessById(pid, error); };
    hooks.sleepMs = [](int ms) { QThread::msleep(ulong(ms)); };
    hooks.showMessage = std::move(showMessage);
    // The failed version is read from the new file itself, which is the version
    // CheckNeedToUpdateKovamind compares with FailedUpdateVersion.
    hooks.replaceProgramFile = [](QString *error) {
        if (ReplaceProgramFile(ProgramFolder(), error))
            return true;
        // The regular program stays the old version; without this, every start of it would
        // download this version again and hand off to it again.
        RememberFailedUpdate(GetFileVersionText(ProgramFolderFile(NewProgramFileName())));
        return false;
    };
    return hooks;
}

bool SelfUpdate(const TSelfUpdateHooks &hooks)
{
    // Up to 30 polls 200 ms apart give the old instance about 6 seconds to end on its own after
    // the hand-off.
    for (int poll = 0; poll < 30 && hooks.oldInstanceRunning(); ++poll)
        hooks.sleepMs(200);
    if (hooks.oldInstanceRunning()) {
        // A process id of 0 (none known, or not this program) skips termination, and the check
        // that follows then fails the update.
        const qint64 pid = hooks.oldInstanceProcessId();
        if (pid != 0) {
            QString error;
            if (!hooks.terminate(pid, &error)) {
                hooks.showMessage(QStringLiteral("無法更新程式：") + error);
                return false;
            }
            // A process ends shortly after it is killed; give the system a moment.
            for (int wait = 0; wait < 10 && hooks.oldInstanceRunning(); ++wait)
                hooks.sleepMs(100);
        }
        // This is checked again after termination. While an old instance is still seen running,
        // the program file is left untouched.
        if (hooks.oldInstanceRunning()) {
            hooks.showMessage(QStringLiteral("無法做版本更新，保持舊版本執行"));
            return false;
        }
    }
    QString error;
    // The replacement happens only after no old instance is seen running.
    if (!hooks.replaceProgramFile(&error)) {
        LogUpdate(QStringLiteral("程式檔無法更新：") + error);
        hooks.showMessage(QStringLiteral("無法做版本更新，保持舊版本執行"));
        return false;
    }
    return true;
}

bool ReplaceProgramFile(const QString &folder, QString *error)
{
    // Both names are resolved in `folder`, so tests can pass any folder instead of the program's
    // own.
    const QString from = ProgramFileIn(folder, NewProgramFileName());
    if (!QFileInfo::exists(from)) {
        *error = from + QStringLiteral(" does not exist");
        return false;
    }
    // Copying instead of renaming leaves the new file in place. The copy is verified before it
    // replaces the program file.
    return CopyIntoPlace(from, ProgramFileIn(folder, ProgramFileName()), error);
}

bool DownloadPatchFile(const QString &fileName, const QString &targetPath)
{
    const TPatchAnswer answer = RequestPatchService(fileName, DownloadRequestBody(fileName));
    // Failures are logged by cause: transport first, then a status other than 200, then a reply
    // that is not the expected JSON. A JSON reply with another status is therefore refused here,
    // even though RequestPatchService marked it ok.
    if (answer.transportError) {
        LogUpdate(QStringLiteral("[492]：") + answer.error);
        return false;
    }
    if (answer.status != 200) {
        LogUpdate(QStringLiteral("[486]下載檔案有問題：StatusCode--->") + QString::number(answer.status) +
                  QStringLiteral(",StatusText--->") + answer.statusText);
        return false;
    }
    if (!answer.ok) {
        LogUpdate(QStringLiteral("[492]：") + answer.error);
        return false;
    }
    // Empty data returns false without logging.
    if (answer.dataText.isEmpty())
        return false;
    QByteArray data;
    QString reason;
    // targetPath is written with owner-only permissions through a temporary file.
    if (!AcceptPatchData(answer, data, &reason) || !WriteWholeFile(targetPath, data, false, &reason)) {
        LogUpdate(QStringLiteral("[492]：") + fileName + QStringLiteral(" ") + reason);
        return false;
    }
    return true;
}

int GetExecutableBitness(const QString &path)
{
    const QFileInfo info(path);
    // Only existing regular files with one of the listed suffixes, or with "(X86)" or "(X64)"
    // anywhere in the path, are examined. Everything else returns -1 without being opened.
    if (!info.isFile())
        return -1;
    // Suffix and path are upper-cased, so "a.dll" and "A.DLL" are treated alike.
    const QString suffix = QLatin1Char('.') + info.suffix().toUpper();
    const QString upper = path.toUpper();
    if (suffix != QLatin1String(".BPL") && suffix != QLatin1String(".DLL") &&
        suffix != QLatin1String(".EXE") && !upper.contains(QLatin1String("(X86)")) &&
        !upper.contains(QLatin1String("(X64)")))
        return -1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The DOS header is the first 64 bytes. Its first word must be the executable signature, and
    // the 32-bit value at offset 60 gives the position of the PE header.
    const QByteArray dos = file.read(64);
    if (dos.size() != 64)
        return -1;
    const auto *d = reinterpret_cast<const uchar *>(dos.constData());
    if (qFromLittleEndian<quint16>(d) != 0x5A4D)
        return -1;
    const quint32 ntOffset = qFromLittleEndian<quint32>(d + 60);
    if (ntOffset == 0 || !file.seek(qint64(ntOffset)))
        return -1;
    // 248 bytes are required here, although only the signature and the machine field at offset 4
    // are read. A shorter file returns -1.
    const QByteArray nt = file.read(248);
    if (nt.size() != 248 || !nt.startsWith(QByteArray("PE\0\0", 4)))
        return -1;
    switch (qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(nt.constData()) + 4)) {
    case 0x014C:
        return 32;
    case 0x8664:
        return 64;
    default:
        return -1;
    }
}

} // namespace kovamind
