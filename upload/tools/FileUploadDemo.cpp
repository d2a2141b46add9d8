// Opens the knowledge upload picker straight against a sandbox, without the skill details window:
//   file-upload-demo [--local-only] [--classification NO] [--folder PATH] [--data FOLDER]
// It starts its own sandbox (data in a temporary folder unless --data is given), points the
// client's defaults, CA and ERP registry at it, and opens "選擇檔案上傳" for the classification
// (default SALES-QUOTE of base KB001). --local-only opens it as on a machine without the ERP.
#include "core/Defaults.h"
#include "core/ProcessValues.h"
#include "platform/Registry.h"
#include "sandbox/Sandbox.h"
#include "services/HttpClient.h"
#include "ui/MainForm.h"
#include "upload/KovamindFileUploadCF.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

using namespace kovamind;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption localOnly(QStringLiteral("local-only"),
                                       QStringLiteral("No ERP on this machine."));
    const QCommandLineOption classification(QStringLiteral("classification"),
                                            QStringLiteral("Classification number."), QStringLiteral("no"),
                                            QStringLiteral("SALES-QUOTE"));
    const QCommandLineOption folder(QStringLiteral("folder"),
                                    QStringLiteral("Folder to show on the computer tab."),
                                    QStringLiteral("path"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Sandbox data folder."),
                                  QStringLiteral("folder"));
    parser.addOptions({localOnly, classification, folder, data});
    parser.process(app);

    // The temporary folder is removed when main returns, and it is used only when --data is not
    // given.
    QTemporaryDir temporary;
    sandbox::TSandbox box;
    QString error;
    const QString dataFolder = parser.isSet(data) ? parser.value(data) : temporary.path();
    // If the sandbox cannot start, its error goes to stderr and the program exits with 1.
    if (!box.Start({dataFolder, 0, 0}, &error)) {
        std::fprintf(stderr, "sandbox: %s\n", qPrintable(error));
        return 1;
    }
    SetDefaultsForTests(box.Context().clientDefaults);
    SetHttpCAFile(box.CaFile());
    SetRegistryFilePath(QString());
    const auto &settings = box.Context().clientSettings;
    TProcessValues &values = ProcessValues();
    // With --local-only, the process values report no ERP installed, so the picker opens as it
    // would on such a machine.
    values.ERPInstalled = !parser.isSet(localOnly);
    values.ERPUserID = QStringLiteral("DS");
    values.CompanyID = QStringLiteral("KOVA01");
    // The URL is flushed at once, so a program reading this output gets it before the window
    // opens.
    std::printf("SANDBOX_HTTPS=%s\n", qPrintable(box.Context().HttpsUrl()));
    std::fflush(stdout);

    QWidget opener;
    opener.setWindowTitle(QStringLiteral("Kovamind"));
    auto *layout = new QVBoxLayout(&opener);
    layout->addWidget(new QLabel(QStringLiteral("知識分類：") + parser.value(classification), &opener));
    opener.resize(1000, 680);
    opener.show();
    // The opener is registered with SetMainForm, and the picker below is created as its child.
    SetMainForm(&opener);

    TFileUploadContext context;
    context.FileUploadURL = settings.value(QStringLiteral("FiloraKMOFileUpload"));
    // The token and auth app are kept base64-encoded in the sandbox's client settings and are
    // decoded to Latin-1 text here.
    context.Token =
        QString::fromLatin1(QByteArray::fromBase64(settings.value(QStringLiteral("Token")).toLatin1()));
    context.TavMiddlewareAuthApp =
        QString::fromLatin1(QByteArray::fromBase64(settings.value(QStringLiteral("KBSAuthApp")).toLatin1()));
    context.AppID = QStringLiteral("KOVA-SANDBOX");
    context.BaseNo = QStringLiteral("KB001");
    context.ClassificationNo = parser.value(classification);
    // Only a number is given on the command line, so it also serves as the classification name.
    context.ClassificationName = parser.value(classification);
    context.TavKaiApiKey = box.Context().clientDefaults.value(QStringLiteral("KnowledgeApiKey"));

    const QString startFolder = parser.value(folder);
    // A zero-delay timer opens the picker once app.exec has started the event loop; the opener is
    // captured by reference because main stays in app.exec while the lambda runs.
    QTimer::singleShot(0, &opener, [&opener, context, startFolder] {
        auto picker = std::make_unique<TfrmFileUpload>(&opener);
        picker->SetContext(context);
        // When Init fails, the program prints that no attachments to upload were found and quits
        // without showing the picker.
        if (!picker->Init()) {
            std::printf("目前找不到可上傳的附件資料\n");
            QApplication::quit();
            return;
        }
        // With --folder, the picker switches to the local file tab and lists that folder.
        if (!startFolder.isEmpty()) {
            picker->tcFileSource->setCurrentWidget(picker->tsLocalFile);
            picker->ShowFolder(startFolder);
        }
        // exec blocks until the picker closes; the quit after it ends app.exec and so ends the
        // program.
        picker->exec();
        QApplication::quit();
    });
    return app.exec();
}
