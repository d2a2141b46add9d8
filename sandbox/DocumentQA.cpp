/*
 * Keeps knowledge-base documents in SQLite with an FTS5 index and answers questions from them over
 * HTTP. RegisterDocumentQA creates the three tables, seeds the fixed documents when qa_documents
 * is empty, and routes GET and POST to one handler. AddQADocument splits a body at blank lines
 * into passages. Each passage is stored with its term string (from title plus passage) in the FTS5
 * table under the passage's id, all in one transaction. SearchQAPassages turns a question into the
 * same kind of terms, drops stop terms, and queries FTS5 with OR in bm25 order. It then keeps only
 * passages that share enough of the question's terms.
 */
#include "sandbox/DocumentQA.h"

#include "sandbox/Sandbox.h"

#include <QSet>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace sandbox {
namespace {

using json = nlohmann::ordered_json;

// Question words that say nothing about the subject.
const QSet<QString> &StopTerms()
{
    // Compared against the output of QATerms: the two-character entries match Han pairs, and "嗎"
    // and "呢" match one-character Han runs.
    static const QSet<QString> terms = {
        QStringLiteral("請問"), QStringLiteral("如何"), QStringLiteral("什麼"), QStringLiteral("怎麼"),
        QStringLiteral("可以"), QStringLiteral("需要"), QStringLiteral("是否"), QStringLiteral("哪些"),
        QStringLiteral("多少"), QStringLiteral("我們"), QStringLiteral("公司"), QStringLiteral("麼辦"),
        QStringLiteral("要怎"), QStringLiteral("的話"), QStringLiteral("嗎"),   QStringLiteral("呢"),
    };
    return terms;
}

bool IsHan(QChar c)
{
    return c.script() == QChar::Script_Han;
}

QString Decoded(const std::string &value)
{
    // Percent-decodes first, then reads UTF-8; the handler uses this only to test whether the
    // token header is empty.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(QByteArray::fromStdString(value)));
}

// The documents the sandbox starts with: the company's shared documents.
const QList<TQADocument> &SeededDocuments()
{
    static const QList<TQADocument> documents = {
        {QStringLiteral("恆達科技人資制度"), QStringLiteral("HR-001"), QStringLiteral("員工請假規定"),
         QStringLiteral("員工請假規定.pdf"), QStringLiteral("DMC-HR-2024-0012"),
         QStringLiteral("特別休假：到職滿六個月者給予三日特休，滿一年者給予七日，滿二年者給予十日，之後依勞基"
                        "法逐年增加。特休應於三個工作日前在系統提出請假申請，經直屬主管核准後生效。\n\n"
                        "病假：一年內未住院者合計不得超過三十日，請病假連續三日以上須檢附醫療院所證明。病假期"
                        "間工資折半發給。\n\n"
                        "事假：一年內合計不得超過十四日，事假不給薪。臨時請假者應於當日上班前以電話或通訊軟體"
                        "告知主管，並於返回上班後二日內補辦請假手續。\n\n"
                        "婚假八日、喪假依親等給予三至八日，均應檢附相關證明文件，工資照給。")},
        {QStringLiteral("恆達科技財務制度"), QStringLiteral("FIN-001"), QStringLiteral("差旅費用報銷流程"),
         QStringLiteral("差旅費用報銷流程.docx"), QStringLiteral("DMC-FIN-2024-0031"),
         QStringLiteral("報銷申請：出差結束後十個工作日內，於費用系統填寫差旅報銷單，附上發票或收據正本，交通"
                        "費請註明起訖地點。\n\n"
                        "核銷標準：國內出差住宿費每晚上限新台幣二千八百元，膳雜費每日六百元；高鐵與台鐵依實際"
                        "票價報銷，計程車費須註明事由。\n\n"
                        "簽核流程：報銷單由直屬主管簽核後送財務部審核，金額超過新台幣三萬元者需再經部門協理核"
                        "准。財務部審核通過後於每月五日及二十日匯款至員工薪資帳戶。")},
        {QStringLiteral("恆達科技ERP文件"), QStringLiteral("ERP-001"), QStringLiteral("採購單簽核作業說明"),
         QStringLiteral("採購單簽核作業說明.pdf"),
         QStringLiteral("ERP-->DOC000005-->0001-->KOVA01-->採購單簽核作業說明.pdf-->20240315103000"),
         QStringLiteral(
             "採購單建立：採購人員於ERP採購管理系統輸入採購單，選擇供應商、品號、數量與交貨日期，確認單價後送"
             "出簽核。\n\n"
             "採購單簽核：採購金額在新台幣五萬元以下由採購主管核准；五萬元以上至五十萬元由採購經理核准；超過"
             "五十萬元須經總經理核准。簽核完成後系統自動將採購單狀態改為已確認，並可列印寄送供應商。")},
        {QStringLiteral("恆達科技人資制度"), QStringLiteral("HR-001"), QStringLiteral("加班與補休管理辦法"),
         QStringLiteral("加班與補休管理辦法.pdf"), QStringLiteral("DMC-HR-2024-0015"),
         QStringLiteral("加班申請：員工加班應事先於系統提出加班申請，經主管核准後方可加班，每月加班時數上限為"
                        "四十六小時。\n\n"
                        "加班費與補休：平日加班前二小時按時薪一又三分之一倍計給，再延長二小時按一又三分之二倍"
                        "計給；員工亦可選擇補休，補休應於六個月內休畢，逾期未休者改發加班費。")},
    };
    return documents;
}

// The classifications of the seeded documents, which every classification sees beside the
// documents uploaded into it.
const QStringList &SharedClassifications()
{
    // Runs once and keeps first-seen order without duplicates. The four seeded documents give
    // three ids: HR-001, FIN-001, ERP-001.
    static const QStringList ids = [] {
        QStringList found;
        for (const TQADocument &document : SeededDocuments())
            if (!found.contains(document.classificationID))
                found.append(document.classificationID);
        return found;
    }();
    return ids;
}

void SeedDocuments(TSandboxStore &store)
{
    // Each document is added in its own transaction; a failure is ignored and seeding goes on.
    for (const TQADocument &document : SeededDocuments())
        AddQADocument(store, document);
}

QString TermsText(const QString &text)
{
    return QATerms(text).join(QLatin1Char(' '));
}

} // namespace

QStringList QATerms(const QString &text)
{
    QStringList terms;
    QString han;
    QString word;
    // A run of n Han characters gives its n−1 overlapping pairs, or the character itself when n is
    // 1. For example, "請假規定" gives 請假, 假規, 規定.
    auto flushHan = [&] {
        if (han.size() == 1)
            terms.append(han);
        for (qsizetype i = 0; i + 1 < han.size(); ++i)
            terms.append(han.mid(i, 2));
        han.clear();
    };
    // ASCII letter or digit runs are kept only from two characters up, in lower case: "ERP"
    // becomes "erp", while "a" is dropped.
    auto flushWord = [&] {
        if (word.size() >= 2)
            terms.append(word.toLower());
        word.clear();
    };
    for (const QChar c : text) {
        if (IsHan(c)) {
            flushWord();
            han += c;
        } else if (c.unicode() < 128 && c.isLetterOrNumber()) {
            flushHan();
            word += c;
        } else {
            flushHan();
            flushWord();
        }
    }
    flushHan();
    flushWord();
    return terms;
}

bool AddQADocument(TSandboxStore &store, const TQADocument &document)
{
    // The lock lives until return, so it covers the whole transaction, including commit or
    // rollback.
    auto lock = store.WriteLock();
    QSqlDatabase db = store.Db();
    if (!db.transaction())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO qa_documents(knowledge_base, classification_id, title, file_name, dmc_id, body) "
        "VALUES(?,?,?,?,?,?)"));
    // Bind order must follow the column list in the INSERT.
    for (const QString &v : {document.knowledgeBase, document.classificationID, document.title,
                             document.fileName, document.dmcID, document.body})
        q.addBindValue(v);
    if (!q.exec()) {
        db.rollback();
        return false;
    }
    // document_id is an INTEGER PRIMARY KEY, so it is the rowid that lastInsertId reports.
    const qlonglong documentID = q.lastInsertId().toLongLong();
    int seq = 0;
    // Blank passages are skipped without using up a seq number, so seq counts the stored passages
    // from 0.
    for (const QString &raw : document.body.split(QStringLiteral("\n\n"))) {
        const QString passage = raw.trimmed();
        if (passage.isEmpty())
            continue;
        QSqlQuery p(db);
        p.prepare(QStringLiteral("INSERT INTO qa_passages(document_id, seq, text) VALUES(?,?,?)"));
        p.addBindValue(documentID);
        p.addBindValue(seq++);
        p.addBindValue(passage);
        QSqlQuery f(db);
        // The FTS row takes the passage's id as its rowid; the search joins on p.passage_id =
        // f.rowid.
        f.prepare(QStringLiteral("INSERT INTO qa_passages_fts(rowid, terms) VALUES(?,?)"));
        if (!p.exec()) {
            db.rollback();
            return false;
        }
        f.addBindValue(p.lastInsertId());
        // The title's terms are indexed with every passage, so a question that names only the
        // document still reaches each of its passages. Any failed insert rolls back the whole
        // document, including passages already written.
        f.addBindValue(TermsText(document.title + QLatin1Char(' ') + passage));
        if (!f.exec()) {
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

QList<TQAPassageHit> SearchQAPassages(TSandboxStore &store, const QString &question,
                                      const QString &classificationID, int limit)
{
    QList<TQAPassageHit> hits;
    QStringList terms;
    for (const QString &term : QATerms(question))
        if (!StopTerms().contains(term) && !terms.contains(term))
            terms.append(term);
    if (terms.isEmpty())
        return hits;
    QStringList quoted;
    // Each term is quoted as an FTS5 string so it is matched as text, not read as query syntax;
    // joined with OR, one shared term is enough for a row to match.
    for (const QString &term : std::as_const(terms))
        quoted.append(QLatin1Char('"') + term + QLatin1Char('"'));

    QSqlDatabase db = store.Db();
    bool limitToClass = false;
    // The class filter applies only when the classification has at least one document of its own;
    // otherwise every document is searched.
    if (!classificationID.isEmpty()) {
        QSqlQuery c(db);
        c.prepare(QStringLiteral("SELECT 1 FROM qa_documents WHERE classification_id = ? LIMIT 1"));
        c.addBindValue(classificationID);
        limitToClass = c.exec() && c.next();
    }
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("SELECT d.title, d.dmc_id, d.file_name, p.text, f.terms, bm25(qa_passages_fts) AS r "
                       "FROM qa_passages_fts f JOIN qa_passages p ON p.passage_id = f.rowid "
                       "JOIN qa_documents d ON d.document_id = p.document_id "
                       "WHERE qa_passages_fts MATCH ? ") +
        (limitToClass
             ? QStringLiteral("AND (d.classification_id = ? OR d.classification_id IN (") +
                   QStringList(SharedClassifications().size(), QStringLiteral("?")).join(QLatin1Char(',')) +
                   QStringLiteral(")) ")
             : QString()) +
        QStringLiteral("ORDER BY r LIMIT 8"));
    // Binding order follows the placeholders: the MATCH string, then the classification, then one
    // value per shared classification.
    q.addBindValue(quoted.join(QStringLiteral(" OR ")));
    if (limitToClass) {
        q.addBindValue(classificationID);
        for (const QString &shared : SharedClassifications())
            q.addBindValue(shared);
    }
    if (!q.exec())
        return hits;
    // A passage answers when it shares enough of the question's terms, not just one common word,
    // and nearly as many as the best passage: one that only shares the question's generic words
    // ("金額", "超過", "簽核") does not ride along with the passage that answers it.
    const int needed = std::max<int>(std::min<int>(2, int(terms.size())), int((terms.size() + 3) / 4));
    struct TCandidate final {
        TQAPassageHit hit;
        int matched = 0;
    };
    QList<TCandidate> candidates;
    int best = 0;
    while (q.next()) {
        // The stored term string is split back into a set, and each distinct question term found
        // in it counts once.
        const QStringList passageTermList = q.value(4).toString().split(QLatin1Char(' '));
        const QSet<QString> passageTerms(passageTermList.begin(), passageTermList.end());
        int matched = 0;
        for (const QString &term : std::as_const(terms))
            matched += passageTerms.contains(term) ? 1 : 0;
        if (matched < needed)
            continue;
        best = std::max(best, matched);
        candidates.append({{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString(), q.value(5).toDouble()},
                           matched});
    }
    // For example, best 3 needs 2, best 4 needs 3, best 5 needs 4. Candidates stay in bm25 order,
    // so the first `limit` that pass are the best-ranked; SQL has already capped them at 8.
    const int close = (2 * best + 2) / 3; // two thirds of the best, rounded up
    for (const TCandidate &c : std::as_const(candidates))
        if (c.matched >= close && hits.size() < limit)
            hits.append(c.hit);
    return hits;
}

QString DocumentQAUrl(const TSandboxContext &context)
{
    return context.HttpsUrl(QString::fromLatin1(kDocumentQAPath));
}

void RegisterDocumentQA(TSandboxContext &ctx)
{
    TSandboxStore &store = *ctx.store;
    store.ExecScript(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS qa_documents(document_id INTEGER PRIMARY KEY, knowledge_base TEXT, "
        "classification_id TEXT, title TEXT, file_name TEXT, dmc_id TEXT, body TEXT);\n"
        "CREATE TABLE IF NOT EXISTS qa_passages(passage_id INTEGER PRIMARY KEY, document_id INTEGER, seq "
        "INTEGER, text TEXT);\n"
        "CREATE VIRTUAL TABLE IF NOT EXISTS qa_passages_fts USING fts5(terms);\n"));
    {
        QSqlQuery count(store.Db());
        if (count.exec(QStringLiteral("SELECT COUNT(*) FROM qa_documents")) && count.next() &&
            count.value(0).toInt() == 0)
            SeedDocuments(store);
    }
    TSandboxStore *st = &store;
    auto answer = [st](const httplib::Request &req, httplib::Response &res) {
        QString question;
        QString classification;
        int root = 0;
        if (req.method == "GET") {
            question = QString::fromStdString(req.get_param_value("new_question"));
            classification = QString::fromStdString(req.get_param_value("one_directory"));
            root = QString::fromStdString(req.get_param_value("root_directory")).toInt();
        } else {
            // Parses without exceptions; bad JSON gives a discarded value. Error replies carry
            // their status only in the JSON body.
            const json body = json::parse(req.body, nullptr, false);
            if (body.is_discarded() || !body.is_object()) {
                res.set_content(json{{"status", 400}, {"message", "請求內容不是JSON"}}.dump(),
                                "application/json");
                return;
            }
            question = QString::fromStdString(body.value("question", std::string()));
            classification = QString::fromStdString(body.value("oneDirectory", std::string()));
            root = body.value("rootDirectory", 0);
        }
        json reply;
        // Any token that decodes to a non-empty string passes; its value is not checked further.
        if (Decoded(req.get_header_value("token")).isEmpty()) {
            reply = json{{"status", 401}, {"message", "token 無效或已過期"}};
        } else if (question.trimmed().isEmpty()) {
            reply = json{{"status", 400}, {"message", "問題不可空白"}};
        } else {
            // The classification filters the search only when the root directory is 5.
            const auto hits = SearchQAPassages(*st, question, root == 5 ? classification : QString());
            json data = json::object();
            json files = json::array();
            if (hits.isEmpty()) {
                data["answer"] = "很抱歉，您的問題尚未出現在文檔中，無法回答。";
            } else {
                // One line break between lines: a document's title once, then its passages.
                QStringList lines;
                QStringList seen;
                QString lastTitle;
                // A title line is written only when the title differs from the previous hit's, so
                // adjacent hits of one document share it. Files are listed once per dmcID, in
                // order of first appearance.
                for (const TQAPassageHit &hit : hits) {
                    if (hit.title != lastTitle)
                        lines << QStringLiteral("**") + hit.title + QStringLiteral("**");
                    lastTitle = hit.title;
                    lines << hit.text;
                    if (!seen.contains(hit.dmcID)) {
                        seen.append(hit.dmcID);
                        files.push_back(json{{"dmc_id", hit.dmcID.toStdString()},
                                             {"file_name", hit.fileName.toStdString()}});
                    }
                }
                // Lines are joined with "<br>", so the title and passages render on separate
                // lines.
                data["answer"] = lines.join(QStringLiteral("<br>")).toStdString();
            }
            data["file_info"] = files;
            reply = json{{"status", 200}, {"response", json{{"data", data}}}};
        }
        res.set_content(reply.dump(), "application/json; charset=utf-8");
    };
    ctx.Route("GET", kDocumentQAPath, answer);
    ctx.Route("POST", kDocumentQAPath, answer);
    // Publishes the service's HTTPS address in the client settings under this key.
    ctx.clientSettings.insert(QStringLiteral("FiloraQAURL"), DocumentQAUrl(ctx));
}

} // namespace sandbox
