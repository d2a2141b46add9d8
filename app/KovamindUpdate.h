#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace kovamind {

// ---- The patch service -------------------------------------------------------------------------

// Base address ("PatchServiceBaseURL" of the site configuration) + the GetFileVersion path.
QString GetPatchServiceURL();
// The request body of a version or file request (byte-exact, trailing blank included).
QByteArray PatchRequestBody(const QString &fileName, const QString &localVersion, const QString &onlyVersion);
// The fixed body of DownloadPatchFile.
QByteArray DownloadRequestBody(const QString &fileName);

// One answer of the patch service: the first element of "result" (missing members read empty).
struct TPatchAnswer final {
    bool ok = false; // a JSON object with a "result" array arrived
    QString error;   // why not, when !ok
    bool transportError = false;
    long status = 0;
    QString statusText;
    bool secure = false; // it came over verified TLS
    QString patchVersion;
    QString filePathName;
    QString dataText;  // "Data" as sent (Base64)
    QString signature; // "Signature" (Base64), when the service signs
};
TPatchAnswer RequestPatchService(const QString &fileName, const QByteArray &body);

// Checks the data of an answer before it is written: it must have come over verified TLS, be
// valid Base64, and, when a signing key is configured ("PatchSigningPublicKey"), carry a
// signature that verifies; without a key the data is taken unverified and the log says so, at
// every update. False with `reason` set otherwise.
bool AcceptPatchData(const TPatchAnswer &answer, QByteArray &data, QString *reason);

// ---- Versions and the update gate -------------------------------------------------------------

// True when `remote` is a later four-part version than `local` (numeric, part by part).
bool IsNewerVersion(const QString &remote, const QString &local);

// Asks for the program file's version. With onlyVersion "1": true when a newer one is offered.
// Otherwise also downloads it: true only when Kovamind_New was written, is an executable of this
// platform whose embedded version equals the announced one, and the backup Kovamind_Old was made.
// `version` receives the announced version (empty on any error).
bool CheckNeedToUpdateKovamind(QString &version, const QString &onlyVersion);
bool DownloadUpdateKovamind();
// The version whose program file could not be put in place (setting "FailedUpdateVersion"): it is
// not fetched again; only a newer one is.
QString FailedUpdateVersion();
void RememberFailedUpdate(const QString &version);

// The side files the program needs beside it (on Linux the database file only).
QStringList SideFileNames();
// The side files missing from the folder of the program's own files (LocalFilesFolder).
QStringList MissingSideFiles();
// Fetches every side file missing from the folder of the program's own files (LocalFilesFolder:
// the program folder unless it is read-only). Start-up ignores the result.
bool CheckDownloadFile();
// Fetches one side file into that folder; true when it exists afterwards.
bool DirectDownloadFile(const QString &fileName);

// The arguments a started program file gets: every current argument except "SelfUpdate", and for
// which 1 the marker "SelfUpdate" in front.
QStringList CallKovamindArguments(const QStringList &currentArguments, int which);
// The same list as one command-line text: each argument in double quotes followed by one blank.
QString QuotedArgumentText(const QStringList &arguments);
// Starts Kovamind_New (which 1) or Kovamind (which 0) from the program folder with those
// arguments, as a program with an argument list (never through a shell). True when it started.
bool CallKovamind(int which, const QStringList &currentArguments);

// What SelfUpdate needs from the system (tests replace them).
struct TSelfUpdateHooks final {
    std::function<bool()> oldInstanceRunning;
    std::function<qint64()> oldInstanceProcessId;
    std::function<bool(qint64, QString *)> terminate;
    std::function<void(int)> sleepMs;
    std::function<void(const QString &)> showMessage;
    // Replaces the program file by the new one; false with the reason when it did not happen.
    std::function<bool(QString *)> replaceProgramFile;
};
// The system's hooks; a program file that cannot be replaced remembers the new version as failed
// (FailedUpdateVersion), so the old program does not fetch it and hand off again at every start.
TSelfUpdateHooks SystemSelfUpdateHooks(std::function<void(const QString &)> showMessage);
// Waits for the old instance to end (30 polls 200 ms apart), stops it when it does not, then
// replaces Kovamind by Kovamind_New. False (after telling the user) when the old version stays.
bool SelfUpdate(const TSelfUpdateHooks &hooks);
// Copies Kovamind_New over Kovamind in `folder` through a temporary file, checking the copy;
// the old file stays when anything fails.
bool ReplaceProgramFile(const QString &folder, QString *error);

// Fetches any file of the patch service into `targetPath`; true when content was written.
bool DownloadPatchFile(const QString &fileName, const QString &targetPath);

// 32 or 64 for a Windows PE file (.BPL, .DLL, .EXE, or a path with "(X86)"/"(X64)"), else -1.
int GetExecutableBitness(const QString &path);

} // namespace kovamind
