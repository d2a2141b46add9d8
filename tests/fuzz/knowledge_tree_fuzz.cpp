// The knowledge tree answer (ParseKnowledgeTree) and the assistant list built from it.
// Part 0: its first byte chooses the subscription state; part 1: the answer.
#include "conversation/AssistantList.h"
#include "services/KnowledgeTree.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/FuzzInput.h"

using namespace kovamind;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::InitialiseFuzzProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::TFuzzInput input(data, size);
    // Bit 0 of the choice sets the Filora subscriptions and bit 1 sets the app-store ones. For
    // example, a first byte of 3 sets both, and 2 sets only the app store.
    const int choice = input.Choice(0, 4);

    TKnowledgeTreeInput tree;
    tree.answer = input.Text(1);
    tree.token = QStringLiteral("token");
    tree.authApp = QStringLiteral("auth-app");
    tree.qaUrl = QStringLiteral("https://qa.test/ask");
    tree.filoraSubcribed = choice & 1 ? QStringLiteral("CL001$$CL002$$") : QString();
    tree.appStoreSubcribed = choice & 2 ? QStringLiteral("APP001$$") : QString();
    tree.keys = {QStringLiteral("default-key"), QStringLiteral("bill-key"), QStringLiteral("ask-key")};
    const TKnowledgeTreeResult result = ParseKnowledgeTree(tree);
    // These caps must hold for any answer: at most kMaxListEntries bases, and at most
    // kMaxListEntries content items in each base.
    FUZZ_CHECK(result.bases.size() <= kMaxListEntries);
    for (const TFiloraBaseInfo &base : result.bases)
        FUZZ_CHECK(base.BaseContent.size() <= kMaxListEntries);

    TTalkWindowMapping mapping;
    // The list is built from the parsed bases alone, with an empty second list and a fresh
    // mapping. Every entry's tag must fall between 1 and kConversationPages.
    const QList<TAssistantEntry> entries =
        BuildAssistantEntries(result.bases, {}, mapping, result.profile.appId, tree.keys.defaultKey);
    for (const TAssistantEntry &entry : entries)
        FUZZ_CHECK(entry.tag >= 1 && entry.tag <= kConversationPages);
    return 0;
}
