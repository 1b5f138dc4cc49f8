/*
 * Draws the login form as a fixed-width column centred over a painted background and acts as a
 * thin view over LoginLogic. Each action in the form becomes an event added to the logic, and
 * every stateChanged is drawn by render(), which writes the state back into the widgets. The
 * remember box and the eye icon only ask the logic to flip a flag. Submitting runs the logic's
 * task with callbacks that show a toast and, on success, replace the route with "system_setting".
 * A second after construction, firstRunCheck() runs if the page is still visible.
 */
#include "gui/login/login_page.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "core/i18n/translator.h"
#include "gui/shell/navigator.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/scale.h"
#include "gui/widgets/input_widget.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/select_widget.h"
#include "gui/widgets/svg_icon.h"
#include "gui/widgets/widget_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// These two strings are the database select's values: the change handler and render() map them to
// isSqlite true and false.
const QString kLocalDb = QStringLiteral("本地数据库");
const QString kSqlDb = QStringLiteral("SQL数据库");
// Width of the fields and the login button in unscaled pixels; the column is this plus 40, scaled
// in applyScale().
constexpr int kColumnWidth = 420;
} // namespace

LoginPage::LoginPage(AppContext &context, Navigator *navigator, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_navigator(navigator)
    , m_logic(context)
{
    setObjectName(QStringLiteral("loginPage"));

    // The page has no layout of its own; the column is placed by hand and centred in applyScale()
    // and paintEvent().
    m_column = new QWidget(this);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);

    m_title = new QLabel(QStringLiteral("Vesmar"), m_column);
    m_title->setObjectName(QStringLiteral("loginTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);

    InputWidget::Options user;
    user.hint = trKey(QStringLiteral("loginAccountHint"));
    user.leadingIcon = QStringLiteral("assets/images/login_user_icon.png");
    user.width = kColumnWidth;
    user.height = 48;
    user.labelWidth = 0;
    m_username = new InputWidget(user, m_column);
    m_username->setObjectName(QStringLiteral("loginUsername"));
    column->addWidget(m_username);

    // Copies the user name options so width, height and label width match, then overrides the
    // hint, icons and obscuring.
    InputWidget::Options pass = user;
    pass.hint = trKey(QStringLiteral("loginPasswordHint"));
    pass.leadingIcon = QStringLiteral("assets/images/login_pwd_open_icon.png");
    pass.trailingIcon = QStringLiteral("assets/images/login_eye_icon.png");
    pass.obscure = true;
    m_password = new InputWidget(pass, m_column);
    m_password->setObjectName(QStringLiteral("loginPassword"));
    column->addWidget(m_password);

    SelectWidget::Options db;
    db.items = {SelItem {trKey(QStringLiteral("db_local")), kLocalDb},
                SelItem {trKey(QStringLiteral("db_sql")), kSqlDb}};
    db.value = kLocalDb;
    db.width = kColumnWidth;
    db.height = 48;
    db.labelWidth = 0;
    db.leadingIcon = QStringLiteral("assets/images/SQL_icon.png");
    m_database = new SelectWidget(db, m_column);
    m_database->setObjectName(QStringLiteral("loginDatabase"));
    column->addWidget(m_database);

    m_connectionSet = new QPushButton(trKey(QStringLiteral("dbConnectSet")), m_column);
    m_connectionSet->setObjectName(QStringLiteral("loginConnectionSet"));
    m_connectionSet->setFlat(true);
    m_connectionSet->setCursor(Qt::PointingHandCursor);
    column->addWidget(m_connectionSet, 0, Qt::AlignRight);

    InsButton::Options submit;
    submit.text = QStringLiteral("login");
    submit.minWidth = kColumnWidth;
    submit.height = 48;
    submit.round = true;
    m_submit = new InsButton(submit, m_column);
    m_submit->setObjectName(QStringLiteral("loginSubmit"));
    column->addWidget(m_submit);

    auto *rememberRow = new QHBoxLayout;
    m_remember = new QCheckBox(m_column);
    m_remember->setObjectName(QStringLiteral("loginRemember"));
    m_rememberLabel = new QLabel(trKey(QStringLiteral("rememberPassword")), m_column);
    rememberRow->addWidget(m_remember);
    rememberRow->addWidget(m_rememberLabel);
    rememberRow->addStretch();
    column->addLayout(rememberRow);

    connect(m_username, &InputWidget::changed, this,
            [this](const QString &t) { m_logic.add(LoginUsernameChangeEvent {t}); });
    connect(m_password, &InputWidget::changed, this,
            [this](const QString &t) { m_logic.add(LoginPasswordChangeEvent {t}); });
    connect(m_password, &InputWidget::trailingClicked, this,
            [this] { m_logic.add(LoginObscurePasswordChangeEvent {!m_logic.state().obscurePassword}); });
    connect(m_database, &SelectWidget::changed, this, [this](const QString &value) {
        // The three nullopts leave the connection fields as they are; only the local-or-SQL choice
        // changes.
        m_logic.add(SqliteChangeEvent {std::nullopt, std::nullopt, std::nullopt, value == kLocalDb});
    });
    connect(m_connectionSet, &QPushButton::clicked, this, &LoginPage::openConnectionDialog);
    connect(m_submit, &QPushButton::clicked, this, &LoginPage::submit);
    // Enter in the password field logs in; in the user name it goes on to the password.
    connect(m_password, &InputWidget::returnPressed, this, [this] {
        // Enter follows the same rule as the button's enabled state, so it cannot submit an
        // invalid form or a second time while one submission is running.
        if (m_submit->isEnabled())
            LoginPage::submit();
    });
    connect(m_username, &InputWidget::returnPressed, this,
            [this] { m_password->setFocus(Qt::TabFocusReason); });
    // Tab goes through the form from the top: the first Tab lands on the user name.
    QWidget::setTabOrder(m_username, m_password);
    QWidget::setTabOrder(m_password, m_database);
    QWidget::setTabOrder(m_database, m_connectionSet);
    QWidget::setTabOrder(m_connectionSet, m_submit);
    QWidget::setTabOrder(m_submit, m_remember);
    // The box only asks; the state decides whether it is ticked.
    connect(m_remember, &QCheckBox::clicked, this,
            [this] { m_logic.add(LoginRememberPasswordChangeEvent {!m_logic.state().rememberPassword}); });
    // From here on every state change redraws the form.
    connect(&m_logic, &LoginLogic::stateChanged, this, &LoginPage::render);

    Scale::watch(this, [this] { applyScale(); });
    applyScale();
    // open() runs before the first render, and render is called by hand once so the widgets show
    // the state as it stands afterwards.
    m_logic.open();
    render(m_logic.state());

    // The page is also the timer's context; the QPointer and the visibility test make the check
    // run only while this page is alive and on screen.
    QPointer<LoginPage> self(this);
    QTimer::singleShot(1000, this, [self] {
        if (self && self->isVisible())
            self->m_logic.firstRunCheck();
    });
}

void LoginPage::render(const LoginState &state)
{
    // Each field is written only when it differs from the state, so text the person is typing is
    // not set again.
    if (m_username->text() != state.username.value)
        m_username->setValue(state.username.value);
    if (m_password->text() != state.password.value)
        m_password->setValue(state.password.value);
    m_password->setObscure(state.obscurePassword);
    // Obscured shows the eye icon; revealed shows the clear icon. Either click goes through
    // trailingClicked and flips the flag.
    m_password->setTrailingIcon(state.obscurePassword ? QStringLiteral("assets/images/login_eye_icon.png")
                                                      : QStringLiteral("assets/images/home_input_clear.png"));
    m_database->setValue(state.sqlite.value.isSqlite ? kLocalDb : kSqlDb);
    // The connection settings link is offered only for the SQL database.
    m_connectionSet->setVisible(!state.sqlite.value.isSqlite);
    // Login is enabled only when the form validates and no submission is in progress.
    m_submit->setEnabled(state.isValidated() && state.status != FormStatus::submissionInProgress);
    m_remember->setChecked(state.rememberPassword);
}

void LoginPage::submit()
{
    // The callbacks may run after the page or the navigator is gone: the page and the navigator
    // are held by QPointer, the context by plain pointer. On failure without the page, the generic
    // "loginFail" text is shown instead of the logic's failure text.
    QPointer<LoginPage> self(this);
    AppContext *context = &m_context;
    QPointer<Navigator> navigator(m_navigator);
    auto task = m_logic.submit(
        [context, navigator] {
            context->feedback().toast(trKey(QStringLiteral("loginSuccess")));
            if (navigator)
                navigator->pushReplacementNamed(QStringLiteral("system_setting"));
        },
        [context, self] {
            context->feedback().toast(self ? self->m_logic.failureText()
                                           : trKey(QStringLiteral("loginFail")));
        });
    // The task's bool result is ignored here; the callbacks above do the reporting.
    QCoro::connect(std::move(task), this, [](bool) {});
}

void LoginPage::openConnectionDialog()
{
    // A copy of the current connection settings fills the dialog's fields.
    const DatabaseConfig current = m_logic.state().sqlite.value;
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    // Makes one labelled input per setting and names it after its key, so "dbUrl" becomes
    // "connection_dbUrl".
    auto field = [body, layout](const char *label, const QString &value, bool hidden) {
        InputWidget::Options o;
        o.label = trKey(QLatin1String(label));
        o.labelWidth = 120;
        o.width = 360;
        o.value = value;
        o.obscure = hidden;
        auto *w = new InputWidget(o, body);
        w->setObjectName(QStringLiteral("connection_") + QLatin1String(label));
        layout->addWidget(w);
        return w;
    };
    InputWidget *url = field("dbUrl", current.dbUrl, false);
    InputWidget *user = field("username", current.dbUser, false);
    InputWidget *password = field("pwd", current.dbPassword, true);
    auto *confirm = new InsButton(QStringLiteral("confirm"));
    confirm->setObjectName(QStringLiteral("connectionConfirm"));
    WidgetDialog::Options options;
    options.width = 0.4;
    WidgetDialog *dialog = WidgetDialog::open(window(), QString(), body, {confirm}, options);
    dialog->setObjectName(QStringLiteral("connectionDialog"));
    // Confirm sends all three values with isSqlite left as nullopt, so the database choice is
    // kept, then closes the dialog.
    connect(confirm, &QPushButton::clicked, dialog, [this, dialog, url, user, password] {
        m_logic.add(SqliteChangeEvent {user->text(), password->text(), url->text(), std::nullopt});
        dialog->accept();
    });
}

void LoginPage::applyScale()
{
    // At a scale where px(n) is n, the column is 460 pixels wide.
    m_column->setFixedWidth(Scale::px(kColumnWidth + 40));
    QFont font = m_title->font();
    font.setPixelSize(Scale::px(48));
    font.setBold(true);
    m_title->setFont(font);
    QPalette p = m_title->palette();
    p.setColor(QPalette::WindowText, AppColors::theme());
    m_title->setPalette(p);
    m_column->adjustSize();
    // Centres the column; the vertical offset is clamped at 0 so the top stays visible when the
    // page is shorter. For a height of 400 and a column of 500, (400 - 500) / 2 is -50 and becomes
    // 0.
    m_column->move((width() - m_column->width()) / 2, qMax(0, (height() - m_column->height()) / 2));
}

void LoginPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The background is scaled to the page size on each paint, with the plain page colour when the
    // image cannot be loaded.
    const QPixmap background = SvgIcon::pixmap(QStringLiteral("assets/images/login_bg.png"), size());
    if (!background.isNull())
        painter.drawPixmap(rect(), background);
    else
        painter.fillRect(rect(), AppColors::pageBackground());
    // Centring again on every paint keeps the column in the middle after a resize.
    m_column->move((width() - m_column->width()) / 2, qMax(0, (height() - m_column->height()) / 2));
}
