/*
 * Holds the login form as a value: each input event copies the state, applies the change,
 * recomputes the status where an input changed, and publishes the state only when it differs.
 * open() fills the form from the remembered credentials through the same events. submit() checks
 * validity, marks the form as submitting, and awaits runSubmission(). That routine connects to the
 * chosen database, verifies the account on the database's own execution path, saves or forgets the
 * password, then sets the logged-in user and writes an audit entry.
 */
#include "app/login/login_logic.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "core/base/app_preferences.h"
#include "core/base/log_utils.h"
#include "core/i18n/language_config.h"
#include "core/i18n/translator.h"
#include "core/storage/account_login.h"
#include "core/storage/audit_trail.h"
#include "core/storage/remembered_password.h"

#include <QDir>
#include <QPointer>

bool LoginState::sqliteValid(const DatabaseConfig &config)
{
    // SQLite always passes; any other database needs user, password and address all non-empty.
    return config.isSqlite
        || (!config.dbUser.isEmpty() && !config.dbPassword.isEmpty() && !config.dbUrl.isEmpty());
}

FormStatus LoginState::computeStatus() const
{
    // The status is pure only while all three inputs are untouched. After open() fills in the
    // username and password, the status becomes valid or invalid even though the database input
    // was never edited.
    if (username.pure && password.pure && sqlite.pure)
        return FormStatus::pure;
    if (!usernameValid(username.value) || !passwordValid(password.value) || !sqliteValid(sqlite.value))
        return FormStatus::invalid;
    return FormStatus::valid;
}

bool LoginState::isValidated() const
{
    // Only pure and invalid block submission. A failed or finished submission still counts as
    // validated, so the form can be sent again without editing.
    switch (status) {
    case FormStatus::pure:
    case FormStatus::invalid:
        return false;
    default:
        return true;
    }
}

LoginLogic::LoginLogic(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
}

void LoginLogic::setState(LoginState state)
{
    // An identical state emits nothing, so repeating an event with the same value does not notify
    // listeners.
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit stateChanged(m_state);
}

void LoginLogic::add(const LoginEvent &event)
{
    LoginState next = m_state;
    bool inputChanged = true;
    if (const auto *e = std::get_if<LoginUsernameChangeEvent>(&event)) {
        next.username = {e->text, false};
    } else if (const auto *e = std::get_if<LoginPasswordChangeEvent>(&event)) {
        next.password = {e->text, false};
    } else if (const auto *e = std::get_if<SqliteChangeEvent>(&event)) {
        // Only the fields the event carries are replaced; for example, an event with just isSqlite
        // keeps the typed user, password and address.
        DatabaseConfig config = next.sqlite.value;
        if (e->dbUser)
            config.dbUser = *e->dbUser;
        if (e->dbPassword)
            config.dbPassword = *e->dbPassword;
        if (e->dbUrl)
            config.dbUrl = *e->dbUrl;
        if (e->isSqlite)
            config.isSqlite = *e->isSqlite;
        next.sqlite = {config, false};
    } else if (const auto *e = std::get_if<LoginObscurePasswordChangeEvent>(&event)) {
        next.obscurePassword = e->obscure;
        // The two toggles leave the status untouched, so showing the password keeps, for example,
        // submissionFailure. Any input edit recomputes the status and drops the submission
        // outcome.
        inputChanged = false;
    } else if (const auto *e = std::get_if<LoginRememberPasswordChangeEvent>(&event)) {
        next.rememberPassword = e->remember;
        inputChanged = false;
    }
    if (inputChanged)
        next.status = next.computeStatus();
    setState(std::move(next));
}

void LoginLogic::open()
{
    const QString userName = getString(QStringLiteral("userName")).value_or(QString());
    RememberedPassword remembered(m_context.passwordProtectorFactory ? m_context.passwordProtectorFactory()
                                                                     : nullptr);
    const bool remember = getBool().value_or(true);
    LogUtils::d(QStringLiteral("login form: userName %1, rememberPassword %2")
                    .arg(userName, remember ? QStringLiteral("true") : QStringLiteral("false")));
    if (!remember)
        return;
    // Filling goes through add(), which marks both fields as edited and recomputes the status.
    add(LoginUsernameChangeEvent {userName});
    add(LoginPasswordChangeEvent {remembered.read()});
    add(LoginRememberPasswordChangeEvent {true});
}

void LoginLogic::firstRunCheck()
{
    if (!checkFirstRun()) {
        LogUtils::d(QStringLiteral("first run check: not the first run, no configuration download"));
        return;
    }
    // The download callback is optional in the context; without it, the first run is only logged.
    if (m_context.startConfigDownload) {
        LogUtils::d(QStringLiteral(
            "first run check: first run after installation, starting the configuration download"));
        m_context.startConfigDownload();
    } else {
        LogUtils::d(QStringLiteral("first run check: first run after installation, but the configuration "
                                   "download is not available"));
    }
}

QCoro::Task<bool> LoginLogic::submit(std::function<void()> onSuccess, std::function<void()> onFailure)
{
    // A second press during a submission resolves to false at once, without changing the state or
    // calling either callback.
    if (m_state.status == FormStatus::submissionInProgress)
        co_return false;
    if (!m_state.isValidated()) {
        LoginState failed = m_state;
        failed.status = FormStatus::submissionFailure;
        setState(failed);
        if (onFailure)
            onFailure();
        co_return false;
    }
    LoginState running = m_state;
    running.status = FormStatus::submissionInProgress;
    setState(running);

    const QPointer<LoginLogic> self(this);
    // The failure text is reset for each attempt, so a damaged-file message from an earlier try
    // does not linger.
    m_failureText = trKey(QStringLiteral("loginFail"));
    const bool ok = co_await runSubmission();
    // If the logic was destroyed meanwhile, the result is returned without a state change or
    // callbacks.
    if (!self)
        co_return ok;
    LoginState done = m_state;
    done.status = ok ? FormStatus::submissionSuccess : FormStatus::submissionFailure;
    // The final status is published before the callback runs, so a callback that reads state()
    // already sees success or failure.
    setState(done);
    if (ok && onSuccess)
        onSuccess();
    else if (!ok && onFailure)
        onFailure();
    co_return ok;
}

QCoro::Task<bool> LoginLogic::runSubmission()
{
    // The inputs are copied before any await, so edits made while connecting do not change which
    // account is checked or saved.
    const QString userName = m_state.username.value;
    const QString password = m_state.password.value;
    const bool remember = m_state.rememberPassword;
    LogUtils::d(QStringLiteral("login submit userName: ") + userName);

    auto fail = [](const QString &reason) {
        LogUtils::d(QStringLiteral("login failed: ") + reason);
        debugLog(QStringLiteral("login failed: ") + reason);
    };

    // The indicator stays with the database object after this step: it holds the Feedback
    // itself, not this coroutine's reference to it.
    Feedback *feedback = &m_context.feedback();
    m_context.database().setConnectingIndicator(
        [feedback] { feedback->showLoading(trKey(QStringLiteral("dbConnecting"))); },
        [feedback] { feedback->hideLoading(); });
    const QPointer<LoginLogic> self(this);
    const DbStatus connected = co_await m_context.database().createDatabaseClient(m_state.sqlite.value);
    if (!self)
        co_return false;
    if (!connected) {
        fail(connected.error);
        // Only a damaged local database file replaces the generic text, and the new text names the
        // SQLite file's native path.
        if (connected.damagedFile)
            m_failureText = trKey(QStringLiteral("localDbDamaged"))
                                .replace(QStringLiteral("{path}"),
                                         QDir::toNativeSeparators(DataBaseInfo::sqliteFilePath()));
        co_return false;
    }
    auto work = [userName, password](DatabaseClient &client) -> Expected<LoginCheck> {
        return verifyLogin(client, userName, password);
    };

    // The check (and the hashing it does) runs where the connection lives.
    const Expected<LoginCheck> checked = co_await m_context.database().run(std::move(work));
    if (!self)
        co_return false;
    if (!checked) {
        fail(checked.error());
        co_return false;
    }
    const LoginCheck &check = *checked;
    if (!check.ok()) {
        fail(check.reason);
        co_return false;
    }

    RememberedPassword remembered(m_context.passwordProtectorFactory ? m_context.passwordProtectorFactory()
                                                                     : nullptr);
    // The credentials are written only after the account check succeeded, together with the
    // remember flag from the form.
    const DbStatus saved = remembered.saveLogin(userName, password, remember);
    if (!saved) {
        fail(saved.error);
        co_return false;
    }
    // The user counts as logged in only after saving worked. The audit entry names the local
    // database, or the server address for any other database.
    m_context.setLoggedInUser(*check.user);
    const DatabaseConfig &database = m_state.sqlite.value;
    AuditTrail(m_context.logsCode())
        .loggedIn(database.isSqlite ? trKey(QStringLiteral("db_local"))
                                    : trKey(QStringLiteral("db_sql")) + QLatin1Char(' ') + database.dbUrl);
    co_return true;
}
