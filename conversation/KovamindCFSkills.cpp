// The main window's ways into the skill library, a skill's details and the user profile.
#include "conversation/AssistantListView.h"
#include "conversation/KovamindCF.h"
#include "conversation/KovamindData.h"
#include "core/TimerTaskEvent.h"
#include "skills/KovamindAppStoreCF.h"
#include "skills/KovamindOneAppInfoCF.h"
#include "skills/KovamindUserInfoCF.h"
#include "ui/HintFrame.h"
#include "ui/WaitingFrame.h"

#include <QListWidget>
#include <QTimer>
#include <QToolButton>

namespace kovamind {

bool TfrmKovamind::AssistantListStale()
{
    const QList<TAssistantEntry> entries = CurrentAssistantEntries(FTalkWindowMapping);
    if (entries.size() != lbAppList->count())
        return true;
    // The items may have been reordered by asking; compare them as a set.
    QStringList expected;
    for (const TAssistantEntry &e : entries)
        expected << e.detail5 + QLatin1Char('|') + e.HeaderHint() + QLatin1Char('|') +
                        QString::number(e.tag1);
    QStringList shown;
    for (int i = 0; i < lbAppList->count(); ++i) {
        const QListWidgetItem *item = lbAppList->item(i);
        shown << item->data(RoleDetail5).toString() + QLatin1Char('|') +
                     item->data(RoleHeaderHint).toString() + QLatin1Char('|') +
                     QString::number(item->data(RoleTag1).toInt());
    }
    expected.sort();
    shown.sort();
    return expected != shown;
}

void TfrmKovamind::imgAddUserClick()
{
    if (!imgAddUser->isEnabled())
        return;
    imgAddUser->setEnabled(false);
    // The catalogue and the knowledge assistants reload on the worker; the library opens on the
    // UI thread with what came back.
    auto data = std::make_shared<TBaseData>();
    const TProcessValues values = ProcessValues();
    const QString email = FEMail;
    const QList<TFiloraBaseInfo> previous = KnowledgeData().FiloraBaseList;
    ShowWaitingOverlay(this, QStringLiteral("技能庫載入中..."), 60000);
    TimerTaskEventWaiting->OnExecute = [data, values, email, previous](TTimerTask &) {
        *data = LoadBaseData(values, email, previous, false);
    };
    TimerTaskEventWaiting->OnExecuteEnd = [this, data](TTimerTask &task) {
        HideWaitingOverlay();
        const auto enable = qScopeGuard([this] { imgAddUser->setEnabled(true); });
        if (task.TaskFailed) {
            ShowHintOnMainForm(this, QStringLiteral("取不到技能庫資料，請檢查網路是否通暢或是參考訊息(") +
                                         task.TaskErrorText + QStringLiteral(")"));
            return;
        }
        // A failed catalogue load leaves the previous catalogue in place and the library closed.
        // A failed knowledge tree does not keep it closed: it shows the knowledge assistants it
        // had before (or none) and says why the list may be short.
        const bool open = data->catalogueLoaded;
        const bool treeMissing = !data->knowledge.loaded;
        const QString treeFailure = data->knowledge.failure;
        ShowHints(data->hints);
        ApplyBaseData(*data);
        RefreshSharedValues();
        bool changed = false;
        if (open) {
            TSkillsData skills = LiveSkillsData();
            TfrmAppStore library(skills, DialogParent());
            library.Init();
            if (treeMissing) {
                const QString hint =
                    KnowledgeTreeMissingHint(!KnowledgeData().FiloraBaseList.isEmpty(), treeFailure);
                QTimer::singleShot(0, &library, [&library, hint] { ShowHintOnParent(&library, hint, 100); });
            }
            library.exec();
            changed = skills.AssistantListChanged;
            RefreshSharedValues();
        }
        // The items carry indices into the reloaded lists: rebuild when they no longer match.
        if (changed || AssistantListStale())
            BuildAssistantList();
    };
    TimerTaskEventWaiting->StartTask(0, QStringLiteral("SkillLibrary"));
}

void TfrmKovamind::miOpenOneAppClick()
{
    QListWidgetItem *item = lbAppList->currentItem();
    if (!item)
        return;
    const QStringList sub = item->data(RoleSubItems).toStringList();
    TSkillsData skills = LiveSkillsData();
    TfrmOneAppInfo details(skills, DialogParent());
    details.FOneAPPAppID = sub.value(4);
    details.FOneAPPBaseNo = sub.value(5);
    details.FOneAPPClassificationNo = sub.value(6);
    details.FOneAPPClassificationName = sub.value(7);
    details.FOneAPPTavKaiApiKey = sub.value(10);
    details.Init(sub.value(1), sub.value(2), sub.value(3));
    details.exec();
    RefreshSharedValues();
    if (skills.AssistantListChanged)
        BuildAssistantList();
}

void TfrmKovamind::sffiSlefIconClick()
{
    if (FEMail.isEmpty())
        return;
    TSkillsData skills = LiveSkillsData();
    TfrmUserInfo profile(skills, DialogParent());
    profile.Init();
    profile.exec();
    ApplyUserInfo();
}

} // namespace kovamind
