#pragma once

#include <QList>
#include <QString>

namespace sandbox {

struct TSandboxContext;
class TSandboxStore;

// Path of the document question-answering service (GET and POST).
inline constexpr char kDocumentQAPath[] = "/restful/standard/vxq/isv/api/v3/qa/filora";

// The document-QA service: answers from the documents of the knowledge bases by full-text
// retrieval (SQLite FTS5, ranked), with each source's "dmc_id" in "file_info".
void RegisterDocumentQA(TSandboxContext &context);
QString DocumentQAUrl(const TSandboxContext &context);

// One document of a knowledge base as the question-answering service sees it.
struct TQADocument final {
    QString knowledgeBase;
    QString classificationID;
    QString title;
    QString fileName;
    QString dmcID; // the source id answers quote ("ERP-->..." for an ERP attachment)
    QString body;  // passages separated by blank lines
};
// Stores and indexes a document (the knowledge service's upload can feed it). False on failure.
bool AddQADocument(TSandboxStore &store, const TQADocument &document);

struct TQAPassageHit final {
    QString title;
    QString dmcID;
    QString fileName;
    QString text;
    double rank = 0; // bm25: smaller is better
};
// The passages that answer the question, best first; empty when the documents hold no answer.
// A classification id limits the search to its documents, and the company's shared documents the
// sandbox starts with, when it has any of its own.
QList<TQAPassageHit> SearchQAPassages(TSandboxStore &store, const QString &question,
                                      const QString &classificationID, int limit = 2);
// The search terms of a text: Han character pairs (single characters of one-character runs) and
// lower-case Latin words and numbers.
QStringList QATerms(const QString &text);

} // namespace sandbox
