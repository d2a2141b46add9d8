#pragma once

#include <QString>

namespace kovamind {

// The reasons given, in the user's words, when a cloud service gives no answer or one that cannot
// be read.
inline const QString kNoCloudAnswerText = QStringLiteral("無法與雲端服務連接");
inline const QString kUnreadableCloudAnswerText = QStringLiteral("雲端服務的回應無法解讀");

} // namespace kovamind
