// The main window's way into one-click bill creation: the source-file dialog, then the bill window
// on the program's local database with the picked files in its list. The dialog is driven the way
// a user would: its directory set, the file names typed, then accepted or cancelled.
#include "billcreate/BillImageView.h"
#include "billcreate/FileListModel.h"
#include "billcreate/KovamindBillCreateCF.h"
#include "billcreate/RecognitionCache.h"
#include "conversation/KovamindCF.h"
#include "core/ProcessValues.h"
#include "core/Settings.h"
#include "tests/common/TestSupport.h"
#include "tests/conversation/Printers.h"
#include "ui/KMCommonSkinMaterialDataModule.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/common/QtTry.h"

#include <functional>

using namespace kovamind;

namespace {

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// What the bill window held when it was shown; the window is closed right after.
struct TOpenedBillWindow final {
    QString Title;
    bool Modal = false;
    QStringList Names;
    QStringList Paths;
    QList<int> Statuses;
    QString BillType;
    bool PictureShown = false;
};

// Notes every bill window the application shows, and closes it once its loop runs.
class BillWindowCatcher final : public QObject {
public:
    BillWindowCatcher() { qApp->installEventFilter(this); }
    ~BillWindowCatcher() override { qApp->removeEventFilter(this); }
    QList<TOpenedBillWindow> Opened;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *form = qobject_cast<TfrmBillCreate *>(watched);
        if (!form || event->type() != QEvent::Show)
            return false;
        QTimer::singleShot(0, form, [this, form] {
            TOpenedBillWindow seen;
            seen.Title = form->windowTitle();
            seen.Modal = QApplication::activeModalWidget() == form;
            for (int row = 0; row < form->FileList()->Count(); ++row) {
                const TFileEntry &entry = form->FileList()->Entry(row);
                seen.Names << entry.FileName;
                seen.Paths << entry.FullPath;
                seen.Statuses << static_cast<int>(entry.Status);
            }
            seen.BillType = form->cbBillDataList->currentText();
            seen.PictureShown = !form->ivImageView->ShownPicture().isNull();
            Opened << seen;
            form->reject();
        });
        return false;
    }
};

class MainWindowBillCreate : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProcessValues() = TProcessValues();
        ProcessValues().EnableRecognition = QStringLiteral("1");
        WriteSettingAlways(QStringLiteral("Setting"), QStringLiteral("BillCreateType"), QStringLiteral("0"));
        // The data module keeps the connection it opened first; its file is put where it looks.
        database_ = KMCommonSkinMaterialDataModule().LocalDatabase().Path();
        const QString folder = QFileInfo(database_).absolutePath();
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile::remove(database_);
        QString error;
        ASSERT_EQ(testsupport::MakeSeededDatabase(folder, &error), database_) << error.toStdString();
        window_.resize(1120, 760);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }
    void TearDown() override
    {
        KMCommonSkinMaterialDataModule().LocalDatabase().Close();
        QFile::remove(database_);
        ProcessValues() = TProcessValues();
    }

    QString Picture(const QString &name)
    {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor(230, 236, 242));
        const QString path = QDir(files_.path()).filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Clicks the button's handler; `drive` runs on the file dialog once it is the modal window.
    void ClickWithDialog(const std::function<void(QFileDialog *)> &drive)
    {
        bool driven = false;
        QTimer::singleShot(0, &window_, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            driven = true;
            drive(dialog);
        });
        window_.imgBillCreateClick();
        ASSERT_TRUE(driven) << "the source-file dialog was not the modal window";
    }

    testsupport::ProgramFolderScope program_;
    QTemporaryDir files_;
    QString database_;
    TfrmKovamind window_;
};

TEST_F(MainWindowBillCreate, PickedPicturesOpenTheBillWindowWithThemInItsList)
{
    const QString first = Picture(U("進貨單-01.png"));
    const QString second = Picture(U("進貨單-02.jpg"));
    Picture(U("不選的.png"));
    {
        // An earlier answer for the second picture: the window reads the program's own database.
        TLocalDatabase side(database_);
        TRecognitionCache(side).StoreRecognitionResult(
            U("進貨單-02.jpg"), second, U(R"({"master":{"單號":"PO-1"},"detail":[{"品號":"A-1"}]})"));
    }

    QString title;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QStringList filters;
    BillWindowCatcher catcher;
    ClickWithDialog([&](QFileDialog *dialog) {
        title = dialog->windowTitle();
        mode = dialog->fileMode();
        filters = dialog->nameFilters();
        dialog->setDirectory(files_.path());
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(U("\"進貨單-01.png\" \"進貨單-02.jpg\""));
        static_cast<QDialog *>(dialog)->accept(); // as the dialog's open button does
    });

    EXPECT_EQ(title, U("請先選擇來源檔案"));
    EXPECT_EQ(mode, QFileDialog::ExistingFiles);
    EXPECT_EQ(filters,
              QStringList({U("圖檔 (*.jpg *.jpeg *.png *.bmp *.pdf *.tif *.tiff)"), U("所有檔案 (*.*)")}));
    ASSERT_EQ(catcher.Opened.size(), 1);
    const TOpenedBillWindow &seen = catcher.Opened.first();
    EXPECT_EQ(seen.Title, U("一鍵生單"));
    EXPECT_TRUE(seen.Modal);
    EXPECT_EQ(seen.Names, QStringList({U("進貨單-01.png"), U("進貨單-02.jpg")}));
    EXPECT_EQ(seen.Paths, QStringList({first, second}));
    EXPECT_EQ(seen.Statuses, QList<int>({11, 12}));
    EXPECT_EQ(seen.BillType, U("訂單"));
    EXPECT_TRUE(seen.PictureShown);
    // Closing the bill window leaves no modal window behind.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainWindowBillCreate, CancellingTheDialogOpensNothing)
{
    Picture(U("進貨單-01.png"));
    BillWindowCatcher catcher;
    ClickWithDialog([&](QFileDialog *dialog) {
        dialog->setDirectory(files_.path());
        // A typed name does not count once the user cancels.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(U("進貨單-01.png"));
        dialog->reject();
    });
    EXPECT_TRUE(catcher.Opened.isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace

namespace {

// The dialog opens where the user last chose pictures, not in the program's working folder: first
// in the pictures folder, then in the folder of the last pick, and back in the pictures folder
// once that folder is gone.
TEST_F(MainWindowBillCreate, TheDialogOpensWhereThePicturesWereLastChosen)
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    ASSERT_TRUE(QDir().mkpath(pictures));
    const QString working = QDir::currentPath();
    QDir::setCurrent(QDir::rootPath());
    const auto restore = qScopeGuard([&working] { QDir::setCurrent(working); });
    QTemporaryDir picked;
    const QString file = QDir(picked.path()).filePath(U("掃描-01.png"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(file));

    QStringList opened;
    BillWindowCatcher catcher;
    const auto pick = [&](const QString &name) {
        ClickWithDialog([&](QFileDialog *dialog) {
            opened << dialog->directory().absolutePath();
            if (name.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->setDirectory(QFileInfo(name).absolutePath());
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            edit->setText(QFileInfo(name).fileName());
            static_cast<QDialog *>(dialog)->accept();
        });
    };
    pick(file);
    pick(QString()); // cancelled: nothing new to keep
    pick(QString());
    EXPECT_EQ(opened, QStringList({pictures, picked.path(), picked.path()}));
    EXPECT_EQ(ReadSetting(U("Setting"), U("BillSourceFolder")), picked.path());
    EXPECT_EQ(catcher.Opened.size(), 1);

    picked.remove();
    opened.clear();
    pick(QString());
    EXPECT_EQ(opened, QStringList({pictures}));
}

} // namespace
