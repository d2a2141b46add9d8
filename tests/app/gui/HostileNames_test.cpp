// Names from a service, a file, the ERP or the user reach every window's tooltips and item texts
// as text: a file named like an image tag, an engine answer with markup and an ampersand, a skill
// whose name or address holds them. What Qt is given must show the characters as they are; taken
// for markup, a hover over such a name would make the window read a device without end.
#include "billcreate/KovamindBillCreateCF.h"
#include "billcreate/RecognitionCache.h"
#include "conversation/AssistantList.h"
#include "conversation/AssistantListView.h"
#include "core/Defaults.h"
#include "core/LocalDatabase.h"
#include "core/PlainToolTip.h"
#include "core/ProcessValues.h"
#include "core/Settings.h"
#include "designer/KovamindOCRSettingCF.h"
#include "skills/KovamindAppStoreCF.h"
#include "skills/KovamindOneAppInfoCF.h"
#include "skills/KovamindUserInfoCF.h"
#include "skills/SkillsData.h"
#include "tests/common/TestSupport.h"
#include "ui/MessageBoxFrame.h"
#include "ui/NoResourceDocument.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

using namespace kovamind;

namespace {

const QString kImage = QStringLiteral("<img src=\"/dev/zero\">");
const QString kBold = QStringLiteral("<b>x</b>&amp;");
const QString kAmpersand = QStringLiteral("研發&品管"); // escaped into markup it would read "&amp;"
const QString kFileName = QStringLiteral("<img src=zero.png>&amp;.png");

// One text as Qt receives it and as the user reads it.
struct TShownText {
    QString where;
    QString given;
    QString shown;
    bool toolTip = false;
};

// What a tooltip or a label in `format` shows: rich text is laid out by a document that loads
// nothing, as the check must not read /dev/zero itself.
QString Shown(const QString &text, Qt::TextFormat format)
{
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    TNoResourceDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

void CollectItems(QAbstractItemModel *model, const QModelIndex &parent, const QString &where,
                  QList<TShownText> &out)
{
    for (int row = 0; row < model->rowCount(parent); ++row)
        for (int column = 0; column < model->columnCount(parent); ++column) {
            const QModelIndex index = model->index(row, column, parent);
            const QString text = model->data(index, Qt::DisplayRole).toString();
            // Item delegates draw the display text as it is.
            if (!text.isEmpty())
                out.append({where + QStringLiteral(" item"), text, text, false});
            const QString tip = model->data(index, Qt::ToolTipRole).toString();
            if (!tip.isEmpty())
                out.append({where + QStringLiteral(" item tooltip"), tip, Shown(tip, Qt::AutoText), true});
            if (model->hasChildren(index))
                CollectItems(model, index, where, out);
        }
}

// Every tooltip, label and item text of the window.
QList<TShownText> Collect(QWidget *window)
{
    QList<TShownText> out;
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *w : std::as_const(widgets)) {
        const QString where =
            QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
        if (!w->toolTip().isEmpty())
            out.append(
                {where + QStringLiteral(" tooltip"), w->toolTip(), Shown(w->toolTip(), Qt::AutoText), true});
        if (auto *label = qobject_cast<QLabel *>(w); label && !label->text().isEmpty())
            out.append({where, label->text(), Shown(label->text(), label->textFormat()), false});
        if (auto *edit = qobject_cast<QLineEdit *>(w); edit && !edit->text().isEmpty())
            out.append({where, edit->text(), edit->text(), false});
        // A header view walks its table's model again: once is enough.
        if (auto *view = qobject_cast<QAbstractItemView *>(w);
            view && view->model() && !qobject_cast<QHeaderView *>(w))
            CollectItems(view->model(), QModelIndex(), where, out);
    }
    return out;
}

// A fresh copy of the seeded database with hostile names in the designer's lists, a bill file
// with a hostile name whose cached engine answer holds markup, and a catalogue skill and a user
// whose texts hold it.
class HostileNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDefaultsForTests({{QStringLiteral("ScramblerKeyWord"), QStringLiteral("KovamindScrambleWord1")},
                             {QStringLiteral("PromptUnlockWord"), QStringLiteral("KM")}});
        QString error;
        path_ = testsupport::MakeSeededDatabase(dir_.path(), &error);
        ASSERT_FALSE(path_.isEmpty()) << error.toStdString();
        Exec(QStringLiteral(
                 "UPDATE BillData SET BillName = ? WHERE rowid = (SELECT MIN(rowid) FROM BillData)"),
             kBold);
        Exec(QStringLiteral(
                 "UPDATE EngineData SET EngineName = ? WHERE rowid = (SELECT MIN(rowid) FROM EngineData)"),
             kImage);
        Exec(QStringLiteral("UPDATE ProductServiceData SET Name = ? WHERE rowid = (SELECT MIN(rowid) FROM "
                            "ProductServiceData)"),
             kAmpersand);
        db_ = std::make_unique<TLocalDatabase>(path_);
        ASSERT_TRUE(db_->CheckDBConnection(error)) << error.toStdString();

        WriteSettingAlways(QStringLiteral("Setting"), QStringLiteral("BillCreateType"), QStringLiteral("0"));
        ProcessValues().EnableRecognition = QStringLiteral("1");
        picture_ = files_.path() + QLatin1Char('/') + kFileName;
        QImage image(200, 150, QImage::Format_RGB32);
        image.fill(Qt::white);
        ASSERT_TRUE(image.save(picture_, "PNG"));
        TRecognitionCache cache(*db_);
        cache.StoreRecognitionResult(
            QFileInfo(picture_).fileName(), picture_,
            QStringLiteral(R"({"master":{"客戶":"%1","備註":"%2"},"detail":[{"品名":"%3","數量":"3"}]})")
                .arg(QString(kImage).replace(QLatin1Char('"'), QStringLiteral("\\\"")), kBold, kAmpersand));

        TAppStore &app = apps_[0];
        app.ID = QStringLiteral("KM-APP-0001");
        app.Name = kBold + kAmpersand;
        app.ShortDescription = kImage;
        app.FullDescription = kImage;
        app.AppType = QStringLiteral("1");
        app.ApiUseType = QStringLiteral("1");
        app.URL = QStringLiteral("https://qa.example/ask?a=1&b=2");
        app.HelpURL = QStringLiteral("https://help.example/?q=1&lang=zh");
        app.Status = 1;
        user_.EMail = QStringLiteral("demo@kovamind.tw");
        user_.Name = kBold;
        user_.Memo = kImage;
        user_.SuperUser = 1;
        values_.EMail = user_.EMail;
        data_.AppStoreList = &apps_;
        data_.FiloraBaseList = &bases_;
        data_.UserInfo = &user_;
        data_.Values = &values_;
    }
    void TearDown() override
    {
        for (TFrameMessageBox *box : MessageBoxList())
            if (box->IsOpen())
                box->btnButton1->click();
        SetDefaultsForTests({});
        ProcessValues() = TProcessValues();
    }

    void Exec(const QString &sql, const QString &value)
    {
        const QString name = QUuid::createUuid().toString(QUuid::Id128);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path_);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            q.prepare(sql);
            q.addBindValue(value);
            ASSERT_TRUE(q.exec()) << sql.toStdString();
        }
        QSqlDatabase::removeDatabase(name);
    }

    QTemporaryDir dir_;
    QTemporaryDir files_;
    QString path_;
    QString picture_;
    std::unique_ptr<TLocalDatabase> db_;
    TAppStoreList apps_ = NewAppStoreList();
    QList<TFiloraBaseInfo> bases_;
    TUserInfo user_;
    TProcessValues values_;
    TSkillsData data_;
};

TEST_F(HostileNames, EveryWindowShowsThemAsText)
{
    const struct {
        const char *window;
        std::function<std::unique_ptr<QWidget>()> open;
        QStringList toolTips; // must be read as they are in some tooltip of the window
        QStringList texts;    // must be read as they are in some label or item
    } cases[] = {
        {"bill window",
         [this] {
             auto w = std::make_unique<TfrmBillCreate>(*db_);
             w->Init({picture_});
             return w;
         },
         {kFileName, kImage, kBold, kAmpersand},
         {kFileName, kImage, kBold, kAmpersand}},
        {"designer",
         [this] {
             auto w = std::make_unique<TfrmOCRSetting>(*db_);
             w->ShowMessageDialog = [](QWidget *, const QString &) {};
             w->Init();
             return w;
         },
         {kBold, kImage, kAmpersand},
         {kBold, kImage, kAmpersand}},
        {"skill library",
         [this] {
             auto w = std::make_unique<TfrmAppStore>(data_);
             w->Init();
             return w;
         },
         {kBold + kAmpersand},
         {kBold + kAmpersand}},
        {"skill details",
         [this] {
             auto w = std::make_unique<TfrmOneAppInfo>(data_);
             w->Init(QStringLiteral("KM-APP-0001"), QStringLiteral("1"), QStringLiteral("0"));
             return w;
         },
         {QStringLiteral("https://qa.example/ask?a=1&b=2"),
          QStringLiteral("https://help.example/?q=1&lang=zh")},
         {kBold + kAmpersand, kImage}},
        {"profile",
         [this] {
             auto w = std::make_unique<TfrmUserInfo>(data_);
             w->Init();
             return w;
         },
         {},
         {kBold}},
        {"main window assistant list",
         [] {
             auto w = std::make_unique<QListWidget>();
             TAssistantEntry entry;
             entry.caption = kBold;
             entry.detail = kImage + kAmpersand;
             FillAssistantItem(new QListWidgetItem(w.get()), entry, QIcon());
             return w;
         },
         {kBold + QStringLiteral("\n") + kImage + kAmpersand},
         {kBold}},
    };
    for (const auto &c : cases) {
        std::unique_ptr<QWidget> window = c.open();
        window->show();
        QApplication::processEvents();
        const QList<TShownText> seen = Collect(window.get());
        // Text Qt takes for markup is only the markup the plain-text helper builds around it.
        for (const TShownText &s : seen)
            if (s.given != s.shown)
                EXPECT_EQ(s.given, PlainToolTip(s.shown))
                    << c.window << ": " << s.where.toStdString() << " shows " << s.shown.toStdString();
        for (const QString &tip : c.toolTips)
            EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                                    [&](const TShownText &s) { return s.toolTip && s.shown.contains(tip); }))
                << c.window << ": no tooltip reads " << tip.toStdString();
        for (const QString &text : c.texts)
            EXPECT_TRUE(
                std::any_of(seen.begin(), seen.end(),
                            [&](const TShownText &s) { return !s.toolTip && s.shown.contains(text); }))
                << c.window << ": nothing reads " << text.toStdString();
    }
}

} // namespace
