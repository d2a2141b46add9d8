#pragma once

#include <QString>

#include <stdexcept>

namespace kovamind {

// A statement of the local database failed (or the connection could not be opened). Callers catch
// it where the user's action started and show Message().
class TDatabaseError final : public std::runtime_error {
public:
    explicit TDatabaseError(const QString &message)
        : std::runtime_error(message.toStdString()), FMessage(message)
    {
    }
    const QString &Message() const { return FMessage; }

private:
    QString FMessage;
};

} // namespace kovamind
