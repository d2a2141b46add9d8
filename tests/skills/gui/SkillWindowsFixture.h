#pragma once

#include "conversation/KovamindCF.h"
#include "conversation/KovamindData.h"
#include "core/IniFile.h"
#include "core/ProcessValues.h"
#include "core/ProgramFolder.h"
#include "services/PlatformServer.h"
#include "skills/SkillWindowHooks.h"
#include "skills/SkillsData.h"
#include "tests/conversation/Printers.h"
#include "tests/services/ServiceSandbox.h"
#include "ui/HintFrame.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <future>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace skillstest {

constexpr int kWait = 20000;

// Web calls never run on the UI thread (the GUI tests refuse them there): the fixture and the
// tests make theirs from a thread of their own and wait for the result.
template <class F> auto OffUIThread(F call)
{
    return std::async(std::launch::async, std::move(call)).get();
}

// The catalogue of the sandbox, one knowledge base of fixture classifications, an administrator,
// a settings file, and desktop hooks that record what the windows ask for.
class SkillWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        values = servicetest::SharedSandbox::Get().Apply();
        values.RegType = 2;
        values.AppStoreSubcribed = QStringLiteral("KM-APP-0002$$");
        values.FiloraSubcribed = QStringLiteral("C1$$");
        ASSERT_TRUE(kovamind::TIniFile(IniPath()).Write(QStringLiteral("Setting"), QStringLiteral("E-Mail"),
                                                        values.EMail));
        ASSERT_TRUE(OffUIThread([&] { return kovamind::GetAppStore(values, values.EMail, apps); }).success);
        kovamind::TFiloraBaseInfo base;
        base.Name = QStringLiteral("總公司知識庫");
        base.No = QStringLiteral("KB01");
        base.ID = QStringLiteral("B1");
        for (const auto &[id, name, no, subscribed] :
             {std::tuple{"C1", "文件總結助手", "DOC01", 1}, std::tuple{"C2", "流程助手", "FLOW01", 0}}) {
            kovamind::TFiloraBaseContent c;
            c.ClassificationID = QString::fromUtf8(id);
            c.ClassificationName = QString::fromUtf8(name);
            c.ClassificationNo = QString::fromUtf8(no);
            c.ClassificationDescription = QStringLiteral("整理公司內部文件，回答相關問題。");
            c.TavKaiApiKey = QStringLiteral("key-") + c.ClassificationID;
            c.Subcribed = subscribed;
            base.BaseContent.append(c);
        }
        bases = {base};
        user.EMail = values.EMail;
        user.SuperUser = 1;
        data.AppStoreList = &apps;
        data.FiloraBaseList = &bases;
        data.KnowledgeAppId = QStringLiteral("APP-9");
        data.UserInfo = &user;
        data.Values = &values;
        hooks.PickPictureFile = [this](QWidget *) {
            ++picks;
            return picked;
        };
        hooks.OpenUrl = [this](const QUrl &url) { urls << url.toString(); };
        hooks.ShowSaveOutcome = [this](QWidget *, const kovamind::TSaveOutcome &o) {
            outcomes << o.text + QLatin1Char('|') + o.detail;
        };
    }
    void TearDown() override { kovamind::SetDefaultsForTests({}); }

    // The account the main window starts with: one subscribed skill (合約摘要助手), no knowledge
    // assistant, and empty live lists for the start's load to fill.
    void UseMainWindowAccount()
    {
        values.AppStoreSubcribed = QStringLiteral("KM-APP-0001$$");
        values.FiloraSubcribed = QStringLiteral("NONE$$");
        kovamind::ProcessValues() = values;
        kovamind::PlatformData() = kovamind::TPlatformData();
        kovamind::KnowledgeData() = kovamind::TKnowledgeData();
    }

    // Makes and shows the main window as the program does, and waits until its start load has
    // ended, answered or not.
    static void StartMainWindow(std::unique_ptr<kovamind::TfrmKovamind> &window)
    {
        window = std::make_unique<kovamind::TfrmKovamind>();
        window->resize(1120, 760);
        window->show();
        QSignalSpy loaded(window.get(), &kovamind::TfrmKovamind::StartLoadEnded);
        ASSERT_TRUE(loaded.wait(kWait));
    }

    QString IniPath() const { return kovamind::ProgramFolder() + QStringLiteral("/Kovamind.ini"); }
    QString SettingsValue(const QString &key) const
    {
        return kovamind::TIniFile(IniPath()).Read(QStringLiteral("Subscription"), key);
    }
    QString PictureFile(const char *name, Qt::GlobalColor colour) const
    {
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = folder.path() + QLatin1Char('/') + QString::fromLatin1(name);
        image.save(path, "PNG");
        return path;
    }
    QString TextFile(const char *name) const
    {
        const QString path = folder.path() + QLatin1Char('/') + QString::fromLatin1(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("not a picture");
        return path;
    }
    static QByteArray FileBytes(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    static QString HintText()
    {
        return kovamind::TFrameHint::Current() ? kovamind::TFrameHint::Current()->lblHint->text() : QString();
    }
    static QColor IconColour(const QToolButton *button)
    {
        const QImage image = button->icon().pixmap(button->iconSize()).toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }
    // Keeps a picture of the window when KOVAMIND_SCREENSHOT_DIR is set.
    static void Shot(QWidget &window, const char *name)
    {
        const QByteArray dir = qgetenv("KOVAMIND_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QApplication::processEvents();
        window.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QString::fromLatin1(name) +
                           QStringLiteral(".png"));
    }

    testsupport::ProgramFolderScope folder;
    kovamind::TProcessValues values;
    kovamind::TAppStoreList apps = kovamind::NewAppStoreList();
    QList<kovamind::TFiloraBaseInfo> bases;
    kovamind::TUserInfo user;
    kovamind::TSkillsData data;
    kovamind::TSkillWindowHooks hooks;
    QStringList outcomes;
    QStringList urls;
    QString picked;
    int picks = 0;
};

// Drives modal windows: each step runs on a timer until it returns true, then the next one.
class ModalDriver final : public QObject {
public:
    explicit ModalDriver(std::deque<std::function<bool()>> steps) : steps_(std::move(steps))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            if (!steps_.empty() && steps_.front()()) {
                steps_.pop_front();
                ++step_;
                stepClock_.start();
            }
            if (!steps_.empty() && stepClock_.hasExpired(kStepMs)) {
                // A step that never comes fails the test at once and lets every window go,
                // instead of holding the modal loops until the test program is stopped.
                ADD_FAILURE() << "step " << step_ << " did not happen within " << kStepMs / 1000 << " s";
                steps_.clear();
            }
            if (steps_.empty()) {
                if (failed_ || stepClock_.hasExpired(kStepMs)) {
                    failed_ = true;
                    if (QWidget *modal = QApplication::activeModalWidget()) {
                        modal->close();
                        return;
                    }
                }
                timer_.stop();
            }
        });
        stepClock_.start();
        timer_.start();
    }
    bool Done() const { return steps_.empty(); }

private:
    static constexpr qint64 kStepMs = 60000;
    std::deque<std::function<bool()>> steps_;
    QTimer timer_;
    QElapsedTimer stepClock_;
    int step_ = 1;
    bool failed_ = false;
};

template <typename T> T *ActiveModal()
{
    return qobject_cast<T *>(QApplication::activeModalWidget());
}

} // namespace skillstest
