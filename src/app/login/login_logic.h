#pragma once

#include "core/storage/database_config.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

#include <QCoroTask>

class AppContext;

// A form field: its value, whether the user ever changed it, and its rule.
template<typename T> struct FormInput
{
    T value {};
    bool pure = true;
    bool operator==(const FormInput &) const = default;
};

enum class FormStatus {
    pure,
    valid,
    invalid,
    submissionInProgress,
    submissionSuccess,
    submissionFailure,
    submissionCanceled,
};

// The login form, immutable; every event yields a new one.
struct LoginState
{
    FormInput<QString> username;
    FormInput<QString> password;
    FormInput<QString> dataBaseUrl; // kept for the form's shape; never changes
    FormInput<DatabaseConfig> sqlite;
    FormStatus status = FormStatus::pure;
    bool obscurePassword = true;
    bool rememberPassword = false;

    // The button is enabled while the form is validated: valid, or after any submission.
    bool isValidated() const;
    bool operator==(const LoginState &) const = default;

    static bool usernameValid(const QString &text) { return !text.isEmpty(); }
    static bool passwordValid(const QString &text) { return !text.isEmpty(); }
    // SQLite needs nothing; MySQL needs user, password and address.
    static bool sqliteValid(const DatabaseConfig &config);
    // pure while all three inputs are untouched, else invalid when one is invalid, else valid.
    FormStatus computeStatus() const;
};

struct LoginUsernameChangeEvent
{
    QString text;
};
struct LoginPasswordChangeEvent
{
    QString text;
};
struct SqliteChangeEvent
{
    std::optional<QString> dbUser;
    std::optional<QString> dbPassword;
    std::optional<QString> dbUrl;
    std::optional<bool> isSqlite;
};
struct LoginObscurePasswordChangeEvent
{
    bool obscure;
};
struct LoginRememberPasswordChangeEvent
{
    bool remember;
};

using LoginEvent = std::variant<LoginUsernameChangeEvent, LoginPasswordChangeEvent, SqliteChangeEvent,
                                LoginObscurePasswordChangeEvent, LoginRememberPasswordChangeEvent>;

// The logic of the login page: input events change the state at once; a submission opens
// the chosen database, checks the account and, on success, makes it the logged-in user.
class LoginLogic : public QObject
{
    Q_OBJECT
public:
    explicit LoginLogic(AppContext &context, QObject *parent = nullptr);

    const LoginState &state() const { return m_state; }
    void add(const LoginEvent &event);

    // The page opened: fill the form from the remembered credentials when remembering is on
    // (an absent flag counts as on).
    void open();

    // The submit event. Resolves to true after a successful login; `onSuccess` or `onFailure`
    // is called first. A press while a submission runs is ignored (false).
    QCoro::Task<bool> submit(std::function<void()> onSuccess, std::function<void()> onFailure);
    // What the page tells after a failed submission: "loginFail", or, when the local database
    // file is damaged, "localDbDamaged" with the file's place.
    QString failureText() const { return m_failureText; }

    // One second after the page opened: the first-run check and, on the first run after
    // installation, the configuration download.
    void firstRunCheck();

signals:
    void stateChanged(const LoginState &state);

private:
    void setState(LoginState state);
    QCoro::Task<bool> runSubmission();

    AppContext &m_context;
    QString m_failureText;
    LoginState m_state;
};
