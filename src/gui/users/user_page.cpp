/*
 * Builds the user management page: a strip of tool buttons from UserPageController::iconTexts()
 * above a table fed by UserTableModel, both driven by the page's own UserPageController. Each
 * button sends its id to onIcon, and the controller opens account forms through the
 * openAccountDialog hook, which is wired here to AddUserDialog. The user list is fetched again
 * each time the page is shown. applyScale() resets margins, icons, fonts and table sizes at every
 * scale change.
 */
#include "gui/users/user_page.h"

#include "app/users/user_table_models.h"
#include "core/i18n/translator.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"
#include "gui/users/add_user_dialog.h"
#include "gui/widgets/svg_icon.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The icon edge in unscaled px; applyScale() passes it through Scale::px.
constexpr int kIconSize = 32;
} // namespace

UserPage::UserPage(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_controller(context)
{
    setObjectName(QStringLiteral("userPage"));
    auto *layout = new QVBoxLayout(this);
    auto *strip = new QHBoxLayout;
    for (const UserPageController::IconText &icon : UserPageController::iconTexts()) {
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("userIcon_%1").arg(icon.id));
        button->setText(trKey(icon.label));
        // The SVG path is stored on the button so that applyScale() can render the icon again at
        // each new size.
        button->setProperty("assetPath", icon.icon);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        const int id = icon.id;
        connect(button, &QToolButton::clicked, this, [this, id] { m_controller.onIcon(id); });
        strip->addWidget(button);
        // The map is keyed by icon id. A repeated id would keep only the last button in it, and
        // applyScale() would then skip the earlier one.
        m_icons.insert(icon.id, button);
    }
    strip->addStretch(1);
    layout->addLayout(strip);

    m_model = new UserTableModel(m_controller, this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("userTable"));
    m_table->setModel(m_model);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->setShowGrid(false);
    layout->addWidget(m_table);
    // The stretch keeps the strip and the table at the top of the page.
    layout->addStretch(1);

    // The controller has no widgets; it asks for the account form through this hook, passing a
    // user or none together with onDone.
    m_controller.openAccountDialog
        = [this](const std::optional<User> &user, std::function<void(const QString &)> onDone) {
              openAccountDialog(user, std::move(onDone));
          };
    Scale::watch(this, [this] { applyScale(); });
}

void UserPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The list is fetched on every show, not just once, so changes made while the page was hidden
    // appear when it comes back.
    m_controller._getUserList();
}

void UserPage::openAccountDialog(const std::optional<User> &user, std::function<void(const QString &)> onDone)
{
    // The dialog opens over this page, with the page as its window.
    AddUserDialog::open(m_context, this, user, std::move(onDone));
}

void UserPage::applyScale()
{
    layout()->setContentsMargins(Scale::px(30), Scale::px(20), Scale::px(30), Scale::px(20));
    const int side = Scale::px(kIconSize);
    for (QToolButton *button : std::as_const(m_icons)) {
        // The icon is rendered again at the scaled size rather than stretched from an earlier
        // rendering.
        button->setIcon(SvgIcon::icon(button->property("assetPath").toString(), QSize(side, side)));
        button->setIconSize(QSize(side, side));
        AppTextStyle::label().applyTo(button);
    }
    // The table is 0.7 of the window's height.
    m_table->setFixedHeight(int(0.7 * Scale::windowHeight()));
    QFont f = m_table->font();
    f.setPixelSize(Scale::px(18));
    m_table->setFont(f);
    m_table->horizontalHeader()->setFont(f);
    // For example, a window height of 1000 gives a 700 px table, with rows Scale::px(48) tall and
    // an 18 px font.
    m_table->verticalHeader()->setDefaultSectionSize(Scale::px(48));
}
