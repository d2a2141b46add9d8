// The client database the sandbox makes: addresses of this run, scrambled keys, and a client copy
// that follows new ports on a restart without losing what the user taught it.
#include "core/Crypto.h"
#include "core/LocalDatabase.h"
#include "core/LocalStatements.h"
#include "sandbox/ClientDatabase.h"
#include "sandbox/PatchService.h"
#include "sandbox/Sandbox.h"
#include "sandbox/SandboxKeys.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kovamind;

namespace {

// Turns UTF-8 literals into QString, so the Chinese test data keeps its characters.
QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// Merges engine rows by name and product-service rows by ID into one map. An ID equal to an engine
// name would overwrite that engine's entry.
QMap<QString, QString> EngineURLs(TLocalDatabase &db)
{
    QMap<QString, QString> urls;
    for (const TEngineDataRow &row : SelectEngineData(db))
        urls.insert(row.EngineName, row.URL);
    for (const TProductServiceDataRow &row : SelectProductServiceData(db))
        urls.insert(row.ID, row.URL);
    return urls;
}

} // namespace

TEST(ClientDatabase, OnlyLoopbackSandboxAddressesAreRepointed)
{
    const QString base = U("https://localhost:5001");
    struct Case {
        const char *url;
        const char *repointed;
    } cases[] = {
        {"https://localhost:4431/engine/kovamind/v1/recognize",
         "https://localhost:5001/engine/kovamind/v1/recognize"},
        {"http://127.0.0.1:80/oap/api", "https://localhost:5001/oap/api"},
        {"HTTPS://LOCALHOST:9/x?y=1", "https://localhost:5001/x?y=1"},
        {"https://localhost:7", "https://localhost:5001"},
        {"https://api.openai.com/v1/chat/completions", "https://api.openai.com/v1/chat/completions"},
        {"https://localhost.example.com:443/x", "https://localhost.example.com:443/x"},
        {"https://localhost/engine", "https://localhost/engine"},
        {"%%ERPHost%%/oap/api", "%%ERPHost%%/oap/api"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sandbox::RepointedAddress(U(c.url), base), U(c.repointed)) << c.url;
}

TEST(ClientDatabase, MadeFileCarriesThisRunsAddressesAndScrambledKeys)
{
    QTemporaryDir dir;
    const QString path = dir.path() + U("/Kovamind.db");
    QString error;
    {
        // With umask 022 a new file would normally be 0644, so the 0600 check below shows that the
        // mode is set by MakeClientDatabase itself.
        const testsupport::UmaskScope mask(022);
        ASSERT_TRUE(sandbox::MakeClientDatabase(path, U("https://localhost:6100"), U("WordOfTest"), &error))
            << error.toStdString();
    }
    // It holds the scrambled keys: readable by the user only.
    EXPECT_EQ(testsupport::FileMode(path), 0600);
    TLocalDatabase db(path);
    // All six addresses are built on the base that was passed in. Both product-service rows point
    // at the same /oap/api path.
    const QMap<QString, QString> expectedUrls{
        {U("Kovamind"), U("https://localhost:6100/engine/kovamind/v1/recognize")},
        {U("Gemini"),
         U("https://localhost:6100/engine/gemini/v1beta/models/gemini-2.0-flash:generateContent")},
        {U("Filora"), U("https://localhost:6100/engine/filora/v1/chat-messages")},
        {U("OpenAI"), U("https://localhost:6100/engine/openai/v1/chat/completions")},
        {U("OAP-000001"), U("https://localhost:6100/oap/api")},
        {U("OAP-000002"), U("https://localhost:6100/oap/api")},
    };
    EXPECT_EQ(EngineURLs(db), expectedUrls);
    // The keys are decrypted with the same word given to MakeClientDatabase, and each must match
    // the sandbox's key for that engine.
    QMap<QString, QString> keys;
    for (const TEngineDataRow &row : SelectEngineData(db))
        keys.insert(row.EngineName, DecryptValue(U("WordOfTest"), row.AppKey));
    const QMap<QString, QString> expectedKeys{{U("Kovamind"), U(sandbox::kKovamindEngineKey)},
                                              {U("Gemini"), U(sandbox::kGeminiEngineKey)},
                                              {U("Filora"), U(sandbox::kFiloraEngineKey)},
                                              {U("OpenAI"), U(sandbox::kOpenAIEngineKey)}};
    EXPECT_EQ(keys, expectedKeys);
    for (const TProductServiceDataRow &row : SelectProductServiceData(db))
        EXPECT_EQ(DecryptValue(U("WordOfTest"), row.AppKey), U(sandbox::kOAPAppKey)) << row.ID.toStdString();
    // After success, no working file with the ".making" suffix is left next to the database.
    EXPECT_FALSE(QFile::exists(path + U(".making")));
}

TEST(ClientDatabase, ARestartRepointsTheClientCopyAndKeepsItsUserData)
{
    QTemporaryDir dir;
    const QString data = dir.path() + U("/sandbox");
    const QString program = dir.path() + U("/program");
    QString first;
    {
        // The first sandbox lives in this scope, so it has stopped before the second one starts on
        // the same data folder.
        sandbox::TSandbox box;
        QString error;
        ASSERT_TRUE(box.Start({data, 0, 0}, &error)) << error.toStdString();
        first = box.Context().HttpsUrl();
        ASSERT_TRUE(box.WriteClientFiles(program));
        EXPECT_FALSE(QFile::exists(program + U("/Kovamind.db"))); // fetched by the client, not written here
        // What the client's side-file fetch leaves in its folder, then what the user does with it.
        ASSERT_TRUE(
            QFile::copy(sandbox::PatchFilesFolder(data) + U("/Kovamind.db"), program + U("/Kovamind.db")));
        // This is user data the restart must keep: one learned word, and a changed URL on the
        // fourth engine row, which is checked by name first.
        TLocalDatabase db(program + U("/Kovamind.db"));
        ReplaceLearnData(db, U("訂單"), U("Header"), U("大同"), U("大同精密工業股份有限公司"));
        TEngineDataRow openai = SelectEngineData(db).at(3);
        ASSERT_EQ(openai.EngineName, U("OpenAI"));
        openai.URL = U("https://vision.example.com/v1/chat/completions");
        UpdateEngineData(db, openai);
    }
    sandbox::TSandbox box;
    QString error;
    ASSERT_TRUE(box.Start({data, 0, 0}, &error)) << error.toStdString();
    const QString second = box.Context().HttpsUrl();
    // A new run listens on new ports. Everything below depends on the addresses differing, hence
    // the ASSERT.
    ASSERT_NE(first, second);
    ASSERT_TRUE(box.WriteClientFiles(program));

    // Sandbox addresses in the client copy follow the second run's base. The user's own URL and
    // the learned row survive.
    TLocalDatabase db(program + U("/Kovamind.db"));
    const QMap<QString, QString> urls = EngineURLs(db);
    EXPECT_EQ(urls.value(U("Kovamind")), second + U("/engine/kovamind/v1/recognize"));
    EXPECT_EQ(urls.value(U("OAP-000002")), second + U("/oap/api"));
    EXPECT_EQ(urls.value(U("OpenAI")), U("https://vision.example.com/v1/chat/completions"));
    const QList<TLearnDataRow> learned = SelectLearnData(db);
    ASSERT_EQ(learned.size(), 1);
    EXPECT_EQ(learned.front().CorrectWord, U("大同精密工業股份有限公司"));

    // The copy served from the patch folder is rebuilt with the second base too.
    TLocalDatabase served(sandbox::PatchFilesFolder(data) + U("/Kovamind.db"));
    EXPECT_EQ(EngineURLs(served).value(U("Gemini")),
              second + U("/engine/gemini/v1beta/models/gemini-2.0-flash:generateContent"));
    EXPECT_EQ(box.Context().clientDefaults.value(U("ScramblerKeyWord")), sandbox::SandboxScramblerKeyWord());
}
