#pragma once

// The set-up the bill window's end-to-end tests share: the user signed in to the sandbox's site
// (its ERP open API and engines), a copy of the seeded database whose services point at the
// sandbox, the purchase documents rendered into the test's own folder, the window opened over
// that database, and a service that holds its requests until the test lets them go.
#include "billcreate/FileListDelegate.h"
#include "billcreate/FileListModel.h"
#include "billcreate/KovamindBillCreateCF.h"
#include "billcreate/RecognitionCache.h"
#include "core/ProcessValues.h"
#include "core/Settings.h"
#include "sandbox/PurchaseDocuments.h"
#include "tests/billcreate/BillCreateDatabase.h"
#include "tests/billcreate/gui/BillWindowSteps.h"
#include "tests/services/ServiceSandbox.h"
#include "ui/WaitingFrame.h"

#include <httplib.h>

#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace billwindowtest {

// A service that holds every request until the test lets it go, then answers with `answer` of
// the request's body.
class HeldServer final {
public:
    explicit HeldServer(std::function<std::string(const std::string &body)> answer)
        : answer_(std::move(answer))
    {
        server_.Route("POST", "/held", [this](const httplib::Request &req, httplib::Response &res) {
            std::unique_lock<std::mutex> lock(mutex_);
            bodies_.push_back(req.body);
            release_.wait(lock, [this] { return released_; });
            res.set_content(answer_(req.body), "application/json");
        });
        server_.Start();
    }
    // Answers every request with the same text.
    explicit HeldServer(std::string answer)
        : HeldServer([answer = std::move(answer)](const std::string &) { return answer; })
    {
    }
    ~HeldServer() { Release(); }
    HeldServer(const HeldServer &) = delete;
    HeldServer &operator=(const HeldServer &) = delete;

    QString Url() const { return server_.Url(QStringLiteral("/held")); }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        release_.notify_all();
    }
    // The bodies of the requests that arrived, in order of arrival.
    std::vector<std::string> Bodies()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return bodies_;
    }
    int Arrived() { return static_cast<int>(Bodies().size()); }

private:
    std::function<std::string(const std::string &)> answer_;
    std::mutex mutex_;
    std::condition_variable release_;
    std::vector<std::string> bodies_;
    bool released_ = false;
    testsupport::LoopbackServer server_;
};

// Signed in to the sandbox's site as "DS" of company "KOVA01" with recognition on, the bill window
// set to its first bill type and to leave finished files where they are; no message box or
// waiting overlay outlives a test.
class SandboxSession : public ::testing::Test {
protected:
    // The site values the end-to-end tests add to the sandbox's: a bill type's prompt unlocks
    // with "KM".
    static QMap<QString, QString> PromptUnlocked()
    {
        return {{QStringLiteral("PromptUnlockWord"), QStringLiteral("KM")}};
    }
    // `site` is added to the sandbox's site defaults.
    void SignIn(const QMap<QString, QString> &site)
    {
        kovamind::ProcessValues() = box_.Apply(site);
        kovamind::ProcessValues().ERPUserID = QStringLiteral("DS");
        kovamind::ProcessValues().CompanyID = QStringLiteral("KOVA01");
        kovamind::ProcessValues().EnableRecognition = QStringLiteral("1");
        kovamind::WriteSettingAlways(QStringLiteral("Setting"), QStringLiteral("BillCreateType"),
                                     QStringLiteral("0"));
        kovamind::WriteSettingAlways(QStringLiteral("Setting"), QStringLiteral("BillMoveType"),
                                     QStringLiteral("0"));
    }
    void TearDown() override
    {
        CloseMessageBoxes();
        while (kovamind::WaitingShowCount() > 0)
            kovamind::HideWaitingOverlay();
    }

    // The sandbox's views, read on a worker: the user-interface thread makes no web call.
    kovamind::ojson View(const char *path)
    {
        kovamind::ojson out;
        std::thread worker([&] { out = box_.View(QString::fromUtf8(path)); });
        worker.join();
        return out;
    }
    static int Status(const kovamind::TfrmBillCreate &w, int row)
    {
        return static_cast<int>(w.FileList()->Entry(row).Status);
    }
    // The run button is idle again (its tag back at 0).
    static bool Idle(const QPushButton *button) { return button->property("tag").toInt() == 0; }

    // A click as the window system delivers it: to whatever lies at that point of the window.
    static void Click(QWidget *widget, const QPoint &at, Qt::MouseButton button = Qt::LeftButton)
    {
        QWidget *top = widget->window();
        QTest::mouseClick(top->windowHandle(), button, {}, widget->mapTo(top, at));
    }
    static void DoubleClick(QWidget *widget, const QPoint &at)
    {
        QWidget *top = widget->window();
        QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, at));
    }
    // Where the parts of a row of the file list lie.
    static kovamind::TFileListDelegate::TRowParts Row(kovamind::TfrmBillCreate &w, int row)
    {
        const QModelIndex index = w.FileList()->index(row);
        auto *delegate = static_cast<kovamind::TFileListDelegate *>(w.lbFileList->itemDelegate());
        return delegate->RowParts(w.lbFileList->visualRect(index), w.FileList()->Entry(row).FileName);
    }

    servicetest::SharedSandbox &box_ = servicetest::SharedSandbox::Get();
    testsupport::ProgramFolderScope program_;
    QTemporaryDir files_;
};

// The session over a fresh copy of the seeded database (its services at the sandbox), with the
// first batch of purchase documents at hand.
class SeededBillWindow : public SandboxSession {
protected:
    explicit SeededBillWindow(QMap<QString, QString> site = PromptUnlocked()) : site_(std::move(site)) {}

    void SetUp() override
    {
        SignIn(site_);
        QString error;
        path_ = testsupport::MakeSeededDatabase(dir_.path(), &error, box_.Ctx().HttpsUrl());
        ASSERT_FALSE(path_.isEmpty()) << error.toStdString();
        db_ = std::make_unique<kovamind::TLocalDatabase>(path_);
        documents_ = sandbox::PurchaseDocuments(1);
    }

    // Writes document `index` of the first batch into the test's folder.
    QString Document(int index)
    {
        const sandbox::TPurchaseDocument &doc = documents_.at(index);
        QFile file(files_.filePath(doc.fileName));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(sandbox::RenderPurchaseDocument(doc));
        return file.fileName();
    }
    // Stores `answer` in the recognition cache as the file's answer.
    void Cache(const QString &path, const QString &answer)
    {
        kovamind::TRecognitionCache cache(*db_);
        cache.StoreRecognitionResult(QFileInfo(path).fileName(), path, answer);
    }

    // How the test waits for the window it opens: shown on the screen, or also made active.
    enum class TShown { Exposed, Active };
    std::unique_ptr<kovamind::TfrmBillCreate> Open(const QStringList &paths, TShown shown = TShown::Exposed)
    {
        auto window = std::make_unique<kovamind::TfrmBillCreate>(*db_);
        window->Init(paths);
        window->show();
        if (shown == TShown::Active) {
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        } else {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        }
        return window;
    }

    // Runs one statement with one bound value on a side connection to the test's database.
    bool Exec(const QString &sql, const QString &value)
    {
        const QString name = QUuid::createUuid().toString(QUuid::Id128);
        bool done = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path_);
            QSqlQuery q(db);
            done = db.open() && q.prepare(sql);
            q.addBindValue(value);
            done = done && q.exec();
        }
        QSqlDatabase::removeDatabase(name);
        return done;
    }
    // The rows a query reads on a side connection, each row's values joined by "|".
    QStringList Rows(const QString &sql) { return SideConnectionRows(path_, sql); }

    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<kovamind::TLocalDatabase> db_;
    QList<sandbox::TPurchaseDocument> documents_;

private:
    QMap<QString, QString> site_;
};

} // namespace billwindowtest
