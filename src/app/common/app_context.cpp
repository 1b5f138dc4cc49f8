#include "app_context.h"

#include "feedback.h"

AppContext::AppContext(Feedback *feedback, QObject *parent)
    : QObject(parent)
    , m_feedback(feedback)
    , m_localDb(std::make_unique<GlobalDB>())
    , m_logsCode(std::make_unique<LogsCode>(*m_localDb, [this]() -> std::optional<QString> {
        if (m_user)
            return m_user->userName;
        return std::nullopt;
    }))
{
}

AppContext::~AppContext() = default;

void AppContext::setLoggedInUser(const User &user)
{
    m_user = user;
    emit loggedInUserChanged();
}
