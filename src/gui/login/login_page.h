#pragma once

#include "app/login/login_logic.h"

#include <QWidget>

class AppContext;
class InputWidget;
class InsButton;
class Navigator;
class QCheckBox;
class QLabel;
class QPushButton;
class SelectWidget;

// The page of the route "login": the form over the background picture. It draws the state of
// its LoginLogic and turns the person's actions into events.
class LoginPage : public QWidget
{
    Q_OBJECT
public:
    LoginPage(AppContext &context, Navigator *navigator, QWidget *parent = nullptr);

    LoginLogic &logic() { return m_logic; }
    InputWidget *usernameInput() const { return m_username; }
    InputWidget *passwordInput() const { return m_password; }
    SelectWidget *databaseSelect() const { return m_database; }
    QPushButton *connectionButton() const { return m_connectionSet; }
    InsButton *submitButton() const { return m_submit; }
    QCheckBox *rememberBox() const { return m_remember; }

    // The database connection dialog (MySQL address, user, password).
    void openConnectionDialog();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void render(const LoginState &state);
    void submit();
    void applyScale();

    AppContext &m_context;
    Navigator *m_navigator;
    LoginLogic m_logic;
    QWidget *m_column = nullptr;
    QLabel *m_title = nullptr;
    InputWidget *m_username = nullptr;
    InputWidget *m_password = nullptr;
    SelectWidget *m_database = nullptr;
    QPushButton *m_connectionSet = nullptr;
    InsButton *m_submit = nullptr;
    QCheckBox *m_remember = nullptr;
    QLabel *m_rememberLabel = nullptr;
};
