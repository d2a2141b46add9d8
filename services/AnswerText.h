#pragma once

#include <QString>

namespace kovamind {

// Strips the Markdown an answer service puts around its text: code fences, heading marks,
// emphasis, links (their text stays), images without alternative text, rules and inline code,
// in that order.
QString CleanAnswerMarkdown(const QString &text);

// Decodes "&amp;", "&lt;", "&gt;", "&quot;" and decimal "&#NNN;" references in one pass, so a
// decoded "&" never starts another reference. Unknown or invalid references stay as they are.
QString DecodeHtmlReferences(const QString &text);

// The document-QA answer made readable: HTML line breaks and list items become CR LF lines
// ("◼" before each item), references are decoded, then CleanAnswerMarkdown.
QString CleanDocumentAnswer(const QString &text);

} // namespace kovamind
