#include "app/common/app_context.h"

#include "app/common/feedback.h"

#include "core/i18n/translator.h"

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
    // A database step that got no answer in time: the person hears it at once, whichever page
    // asked (the page itself goes on as with any failed step).
    m_database.setNoAnswerNotice([this] { m_feedback->toast(trKey(QStringLiteral("dbNoAnswer"))); });
}

AppContext::~AppContext() = default;

void AppContext::setLoggedInUser(const User &user)
{
    m_user = user;
    emit loggedInUserChanged();
}

QString AppContext::selectModel(const std::optional<QString> &firstSelectedModel)
{
    const std::optional<QJsonObject> before = m_systemConfig.current();
    const QString toast = m_systemConfig.getBatchPrinterConfig(firstSelectedModel);
    if (m_systemConfig.current() != before)
        emit selectedModelChanged();
    return toast;
}
