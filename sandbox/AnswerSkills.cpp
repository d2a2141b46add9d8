/*
 * Serves simulated answer services for named skills from two SQLite tables. One table holds
 * keyword-matched answers, seeded once; the other holds a per-skill HTTP status that forces
 * failures. On-premise and custom routes share FaqAnswer but differ in where they read the
 * question and in the shape of their JSON reply. A test-control route writes the fault table
 * through SetAnswerSkillFault.
 */
#include "sandbox/AnswerSkills.h"

#include "sandbox/DocumentQA.h"
#include "sandbox/Sandbox.h"

#include <QSqlQuery>
#include <QVariant>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace sandbox {
namespace {

using json = nlohmann::ordered_json;

// The on-premise reply used when neither the stored answers nor the passage search find anything.
const char *kNoAnswer = "這個問題我目前無法回答，請換個方式詢問或洽詢承辦人員。";

// A missing row or a failed query gives 0, which callers treat as no fault.
int FaultOf(TSandboxStore &store, const QString &skill)
{
    QSqlQuery q(store.Db());
    q.prepare(QStringLiteral("SELECT http_status FROM answer_skill_faults WHERE skill = ?"));
    q.addBindValue(skill);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

// Keywords of a skill's standing answer: what it says when nothing else matches (an on-premise
// service asked by GET gets no question at all).
const QLatin1StringView kStandingAnswer("*");

// The stored answer whose keywords (separated by "|") the question mentions most, else the
// skill's standing answer, else empty.
QString FaqAnswer(TSandboxStore &store, const QString &skill, const QString &question)
{
    // Rows are scanned in faq_id order. Each keyword found in the question, ignoring case, adds
    // one. Example: keywords "a|b|c" against a question containing a and b scores 2.
    QSqlQuery q(store.Db());
    q.prepare(
        QStringLiteral("SELECT keywords, answer FROM answer_skill_faq WHERE skill = ? ORDER BY faq_id"));
    q.addBindValue(skill);
    QString best;
    QString standing;
    int bestCount = 0;
    if (!q.exec())
        return best;
    while (q.next()) {
        if (q.value(0).toString() == kStandingAnswer) {
            standing = q.value(1).toString();
            continue;
        }
        int count = 0;
        for (const QString &keyword : q.value(0).toString().split(QLatin1Char('|'), Qt::SkipEmptyParts))
            count += question.contains(keyword, Qt::CaseInsensitive) ? 1 : 0;
        // The strict ">" means a tie keeps the earlier row, and a score of 0 never picks a row.
        if (count > bestCount) {
            bestCount = count;
            best = q.value(1).toString();
        }
    }
    return best.isEmpty() ? standing : best;
}

// Each row is checked by its skill and keywords pair, so answers already stored are never
// overwritten, and a deleted pair is added back on the next registration.
void Seed(TSandboxStore &store)
{
    const struct {
        const char16_t *skill;
        const char16_t *keywords;
        const char16_t *answer;
    } rows[] = {
        {u"erp-helper", u"採購單|請購|採購",
         u"採購單請在「採購管理系統 → 採購單建立作業」輸入，送出後依金額由採購主管、採購經理或總經理簽核。"},
        {u"erp-helper", u"庫存|盤點|庫存查詢",
         u"庫存數量可在「存貨管理系統 → "
         u"庫存明細查詢」依品號與庫別查詢；月底盤點請先執行「盤點底稿產生作業」。"},
        {u"erp-helper", u"應收|帳款|收款",
         u"應收帳款請在「應收管理系統 → 收款單建立作業」沖銷，沖帳後可於帳齡分析表確認未收金額。"},
        {u"tax-helper", u"營業稅|申報|401",
         u"營業稅每兩個月申報一次，應於單月十五日前以401申報書申報上一期的銷項與進項稅額。"},
        {u"tax-helper", u"扣繳|薪資|所得",
         u"給付薪資時應依扣繳辦法代扣所得稅，並於次月十日前繳納；每年一月底前申報扣繳憑單。"},
        {u"tax-helper", u"發票|電子發票|作廢",
         u"電子發票開立後如需作廢，應於開立後次期申報期限前於大平台完成作廢，並通知買受人。"},
        {u"tavrel-directory", u"*",
         u"Tavrel內部目錄：財務部 王小明 分機3001；採購部 李淑芬 分機3002；資訊服務台 分機1999，"
         u"或寄信至 helpdesk@tavrel.com.tw。"},
    };
    // The write lock is held across every check and insert.
    auto lock = store.WriteLock();
    for (const auto &row : rows) {
        // A skill's rows are added once; a store that already has some keeps them as they are.
        QSqlQuery has(store.Db());
        has.prepare(QStringLiteral("SELECT 1 FROM answer_skill_faq WHERE skill = ? AND keywords = ?"));
        has.addBindValue(QString::fromUtf16(row.skill));
        has.addBindValue(QString::fromUtf16(row.keywords));
        // A failed lookup also skips the row, so no insert is tried blindly.
        if (!has.exec() || has.next())
            continue;
        QSqlQuery q(store.Db());
        q.prepare(QStringLiteral("INSERT INTO answer_skill_faq(skill, keywords, answer) VALUES(?,?,?)"));
        q.addBindValue(QString::fromUtf16(row.skill));
        q.addBindValue(QString::fromUtf16(row.keywords));
        q.addBindValue(QString::fromUtf16(row.answer));
        q.exec();
    }
}

// Sends the configured fault, if any; true when it did.
bool SendFault(TSandboxStore &store, const QString &skill, httplib::Response &res)
{
    const int status = FaultOf(store, skill);
    if (status == 0)
        return false;
    res.status = status;
    // The fault reply carries the configured status and a fixed JSON message body.
    res.set_content(json{{"message", "模擬的服務錯誤"}}.dump(), "application/json");
    return true;
}

} // namespace

QString StoredOnPremiseAnswerUrl(const QString &skill)
{
    return TSandboxAddresses::StoredHttps(QStringLiteral("/answer/onpremise/") + skill);
}

QString StoredCustomAnswerUrl(const QString &skill)
{
    return TSandboxAddresses::StoredHttps(QStringLiteral("/answer/custom/") + skill);
}

QString OnPremiseAnswerUrl(const TSandboxContext &context, const QString &skill)
{
    return context.Addresses().Served(StoredOnPremiseAnswerUrl(skill));
}

QString CustomAnswerUrl(const TSandboxContext &context, const QString &skill)
{
    return context.Addresses().Served(StoredCustomAnswerUrl(skill));
}

bool SetAnswerSkillFault(TSandboxStore &store, const QString &skill, int httpStatus)
{
    auto lock = store.WriteLock();
    QSqlQuery q(store.Db());
    // Status 0 deletes the skill's row. Any other status replaces it, since skill is the primary
    // key.
    if (httpStatus == 0) {
        q.prepare(QStringLiteral("DELETE FROM answer_skill_faults WHERE skill = ?"));
        q.addBindValue(skill);
    } else {
        q.prepare(
            QStringLiteral("INSERT OR REPLACE INTO answer_skill_faults(skill, http_status) VALUES(?,?)"));
        q.addBindValue(skill);
        q.addBindValue(httpStatus);
    }
    return q.exec();
}

void RegisterAnswerSkills(TSandboxContext &ctx)
{
    TSandboxStore &store = *ctx.store;
    // The tables must exist before Seed inserts into them, so this script runs first.
    store.ExecScript(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS answer_skill_faq(faq_id INTEGER PRIMARY KEY, skill TEXT, keywords TEXT, "
        "answer TEXT);\n"
        "CREATE TABLE IF NOT EXISTS answer_skill_faults(skill TEXT PRIMARY KEY, http_status INTEGER);\n"));
    Seed(store);
    // The handlers keep only this pointer, so the store must outlive the registered routes.
    TSandboxStore *st = &store;

    auto onPremise = [st](const httplib::Request &req, httplib::Response &res) {
        // The route pattern limits the captured skill to letters, digits, "_" and "-".
        const QString skill = QString::fromStdString(req.matches[1]);
        if (SendFault(*st, skill, res))
            return;
        QString question;
        bool enterprise = false;
        if (req.method == "GET") {
            question = QString::fromStdString(req.get_param_value("question"));
        } else {
            // Parsing does not throw; malformed JSON is not an object, so the question stays
            // empty.
            const json body = json::parse(req.body, nullptr, false);
            if (body.is_object()) {
                question = QString::fromStdString(body.value("question", std::string()));
                enterprise = body.value("enterprise", false);
            }
        }
        // Lookup order: stored answer, then the single best passage only when a POST asked for
        // enterprise, then the fixed fallback. A GET never sets enterprise.
        QString answer = FaqAnswer(*st, skill, question);
        if (answer.isEmpty() && enterprise) {
            const auto hits = SearchQAPassages(*st, question, QString(), 1);
            if (!hits.isEmpty())
                answer = hits.first().text;
        }
        if (answer.isEmpty())
            answer = QString::fromUtf8(kNoAnswer);
        res.set_content(json{{"answer", answer.toStdString()}, {"skill", skill.toStdString()}}.dump(),
                        "application/json; charset=utf-8");
    };
    ctx.Route("GET", "/answer/onpremise/([A-Za-z0-9_-]+)", onPremise);
    ctx.Route("POST", "/answer/onpremise/([A-Za-z0-9_-]+)", onPremise);

    auto custom = [st](const httplib::Request &req, httplib::Response &res) {
        const QString skill = QString::fromStdString(req.matches[1]);
        if (SendFault(*st, skill, res))
            return;
        QString question;
        if (req.method == "GET") {
            // Each name present overwrites the previous one, so "prompt" wins over "question", and
            // "question" wins over "q".
            for (const char *name : {"q", "question", "prompt"})
                if (req.has_param(name))
                    question = QString::fromStdString(req.get_param_value(name));
        } else {
            const json body = json::parse(req.body, nullptr, false);
            if (body.is_object())
                for (const char *name : {"q", "question", "prompt"})
                    if (body.contains(name) && body[name].is_string())
                        question = QString::fromStdString(body[name].get<std::string>());
        }
        // Nothing to add: an empty reply, so the caller keeps the answer it already has.
        const QString answer = FaqAnswer(*st, skill, question);
        // The reply always carries code 0, even when the answer is empty.
        const json reply = {
            {"code", 0},
            {"data", {{"skill", skill.toStdString()}, {"result", {{"reply", answer.toStdString()}}}}}};
        res.set_content(reply.dump(), "application/json; charset=utf-8");
    };
    ctx.Route("GET", "/answer/custom/([A-Za-z0-9_-]+)", custom);
    ctx.Route("POST", "/answer/custom/([A-Za-z0-9_-]+)", custom);

    // Test control: {"skill":"erp-helper","status":500} makes that skill's services fail.
    ctx.Route("POST", "/sandbox/answer-skills/fault",
              [st](const httplib::Request &req, httplib::Response &res) {
                  const json body = json::parse(req.body, nullptr, false);
                  // A missing or non-string skill gets status 400 with no body.
                  if (!body.is_object() || !body.contains("skill") || !body["skill"].is_string()) {
                      res.status = 400;
                      return;
                  }
                  const bool ok = SetAnswerSkillFault(
                      *st, QString::fromStdString(body["skill"].get<std::string>()), body.value("status", 0));
                  res.set_content(json{{"ok", ok}}.dump(), "application/json");
              });
}

} // namespace sandbox
