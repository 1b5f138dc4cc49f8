/*
 * Builds the settings screen: a fixed-width menu column beside a stacked page area that holds one
 * page per entry of allMenus(), each created once by the page factory. The ShellController holds
 * the menu state; its signals switch the stacked page and rebuild the menu rows. Rows keep no
 * state of their own and are thrown away and built again whenever the current index, the menu list
 * or the scale changes.
 */
#include "gui/shell/settings_shell.h"

#include "app/common/app_context.h"
#include "core/i18n/translator.h"
#include "gui/shell/navigator.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Sizes in unscaled pixels; each use goes through Scale::px, which is why a scale change rebuilds
// the menu.
constexpr int kMenuWidth = 280;
constexpr int kRowHeight = 64;
constexpr int kIconSize = 30;
constexpr int kAvatarSize = 80;

// A clickable row of the menu.
class MenuRow : public QWidget
{
public:
    MenuRow(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground, true);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Fires on release and only inside the row, so a press dragged out of the row selects
        // nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// The expanding scale covers the whole square and the excess lies right or below, where it is cut:
// a 200×100 picture at size 80 becomes 160×80 and its left 80 columns show inside the circle.
QPixmap circular(const QPixmap &source, int size)
{
    QPixmap out(size, size);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addEllipse(0, 0, size, size);
    p.setClipPath(path);
    p.drawPixmap(0, 0, source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    return out;
}
} // namespace

SettingsShell::SettingsShell(AppContext &context, Navigator *navigator, const PageFactory &pages,
                             QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_navigator(navigator)
    , m_controller(context)
{
    setObjectName(QStringLiteral("settingsShell"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, AppColors::pageBackground());
    setPalette(p);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_menu = new QWidget(this);
    m_menu->setObjectName(QStringLiteral("menuColumn"));
    m_menu->setAttribute(Qt::WA_StyledBackground, true);
    m_menu->setStyleSheet(QStringLiteral("#menuColumn { background: white; }"));
    auto *menuLayout = new QVBoxLayout(m_menu);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(m_menu);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("menuRows"));
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_scroll->setWidget(rows);
    menuLayout->addWidget(m_scroll, 1);
    m_exit = new InsButton(QStringLiteral("exit"), m_menu);
    m_exit->setObjectName(QStringLiteral("exitButton"));
    menuLayout->addWidget(m_exit, 0, Qt::AlignHCenter);
    menuLayout->addSpacing(20);
    layout->addWidget(m_menu);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pageArea"));
    // Pages are added in allMenus() order, and the controller's index is used directly as the
    // stack index, so both must count the same way.
    for (const MenuMap &entry : allMenus())
        m_pages->addWidget(pages(entry.key, context));
    layout->addWidget(m_pages, 1);

    connect(&m_controller, &ShellController::menuChanged, this, &SettingsShell::rebuildMenu);
    connect(&m_controller, &ShellController::currentIndexChanged, this, [this](int index) {
        m_pages->setCurrentIndex(index);
        rebuildMenu();
    });
    connect(&m_controller, &ShellController::avatarChanged, this, &SettingsShell::refreshAvatar);
    // Logs out, then login replaces the whole stack, so this shell is deleted once the switch
    // completes.
    connect(m_exit, &QPushButton::clicked, this, [this] {
        m_controller.logout();
        if (m_navigator)
            m_navigator->pushNamedAndRemoveAll(QStringLiteral("login"));
    });

    Scale::watch(this, [this] { applyScale(); });
    applyScale();
    // The rows depend on the current index, so they are built again once the page matches it.
    m_pages->setCurrentIndex(m_controller.currentIndex());
    rebuildMenu();
}

QWidget *SettingsShell::makeUserPanel()
{
    auto *panel = new MenuRow(
        [this] {
            // Index 10 is the user page; the panel opens it only when the controller allows.
            if (m_controller.canOpenUserPage())
                m_controller.select(10);
        },
        nullptr);
    panel->setObjectName(QStringLiteral("menu_user"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, Scale::px(24), 0, Scale::px(16));
    m_avatar = new QToolButton(panel);
    m_avatar->setObjectName(QStringLiteral("avatarButton"));
    m_avatar->setAutoRaise(true);
    m_avatar->setToolTip(trKey(QStringLiteral("changeHeadPortrait")));
    connect(m_avatar, &QToolButton::clicked, this,
            [this] { QCoro::connect(m_controller.pickAvatar(), this, [] {}); });
    layout->addWidget(m_avatar, 0, Qt::AlignHCenter);
    auto *name = new QLabel(m_controller.userName(), panel);
    name->setObjectName(QStringLiteral("userName"));
    name->setAlignment(Qt::AlignCenter);
    (m_controller.currentIndex() == 10 ? AppTextStyle::userNameActive() : AppTextStyle::userName())
        .applyTo(name);
    auto *role = new QLabel(m_controller.roleText(), panel);
    role->setObjectName(QStringLiteral("userRole"));
    role->setAlignment(Qt::AlignCenter);
    AppTextStyle::label().applyTo(role);
    layout->addWidget(name);
    layout->addWidget(role);
    // m_avatar was just set, so the picture is drawn now rather than on the next avatarChanged.
    refreshAvatar();
    return panel;
}

QWidget *SettingsShell::makeRow(const MenuMap &entry)
{
    // The current entry's row takes the page background, so it seems joined to the page beside it,
    // and gets the active icon and text style; the style sheet's selector names only the row.
    const bool active = entry.index == m_controller.currentIndex();
    const int index = entry.index;
    auto *row = new MenuRow([this, index] { m_controller.select(index); }, nullptr);
    row->setObjectName(QStringLiteral("menu_") + entry.key);
    row->setFixedHeight(Scale::px(kRowHeight));
    if (active)
        row->setStyleSheet(QStringLiteral("#menu_%1 { background: %2; }")
                               .arg(entry.key, AppColors::css(AppColors::pageBackground())));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(Scale::px(40), 0, Scale::px(10), 0);
    auto *icon = new QLabel(row);
    icon->setPixmap(SvgIcon::pixmap(active ? entry.activeIcon : entry.icon,
                                    QSize(Scale::px(kIconSize), Scale::px(kIconSize))));
    auto *label = new QLabel(trKey(entry.key), row);
    label->setObjectName(QStringLiteral("label"));
    // A long entry ("Printer Information" in some languages) takes a second line, never cut.
    label->setWordWrap(true);
    (active ? AppTextStyle::menuActive() : AppTextStyle::menu()).applyTo(label);
    layout->addWidget(icon);
    layout->addSpacing(Scale::px(16));
    layout->addWidget(label, 1);
    return row;
}

void SettingsShell::rebuildMenu()
{
    // A rebuild can start from a row's own tap (select, then currentIndexChanged) while its mouse
    // handler is still running, so old rows are deleted later, not at once; the trailing stretch
    // is removed here too.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_rows.clear();
    // Cleared so that refreshAvatar does nothing until a new user panel sets it; a menu without
    // "user" leaves it null.
    m_avatar = nullptr;
    for (const MenuMap &entry : m_controller.menuList()) {
        QWidget *row = entry.key == QLatin1String("user") ? makeUserPanel() : makeRow(entry);
        m_rows.insert(entry.key, row);
        m_rowsLayout->addWidget(row);
    }
    m_rowsLayout->addStretch(1);
}

void SettingsShell::refreshAvatar()
{
    if (!m_avatar)
        return;
    const int size = Scale::px(kAvatarSize);
    const QString path = ShellController::avatarPath();
    QPixmap picture;
    // An empty path or a file that does not load falls back to the default user icon; only a
    // loaded picture is cut round.
    if (!path.isEmpty())
        picture = QPixmap(path);
    if (picture.isNull())
        picture = SvgIcon::pixmap(QStringLiteral("assets/svg/user.svg"), QSize(size, size));
    else
        picture = circular(picture, size);
    m_avatar->setIcon(QIcon(picture));
    m_avatar->setIconSize(QSize(size, size));
}

void SettingsShell::applyScale()
{
    // Both the width and the rows' sizes are in scaled pixels, so both are redone.
    m_menu->setFixedWidth(Scale::px(kMenuWidth));
    rebuildMenu();
}
