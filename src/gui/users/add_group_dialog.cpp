/*
 * Builds the body of the group list dialog around one AddGroupController: a strip of buttons from
 * iconTexts() sits above a table fed by GroupTableModel. Each button passes its icon id to onIcon,
 * and the controller asks for the per-group form through the openGroupDialog hook, which this body
 * routes to GroupItemDialog. The group list is requested once, at construction. The static open()
 * wraps a new body in a WidgetDialog and tells the caller when that dialog finishes.
 */
#include "gui/users/add_group_dialog.h"

#include "app/users/user_table_models.h"
#include "core/i18n/translator.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/scale.h"
#include "gui/users/group_item_dialog.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/widget_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

AddGroupDialog::AddGroupDialog(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_controller(context)
{
    setObjectName(QStringLiteral("addGroupDialog"));
    auto *layout = new QVBoxLayout(this);
    auto *strip = new QHBoxLayout;
    for (const AddGroupController::IconText &icon : AddGroupController::iconTexts()) {
        auto *button = new InsButton(icon.label, this);
        // iconButton() finds a button again through this "groupIcon_<id>" name.
        button->setObjectName(QStringLiteral("groupIcon_%1").arg(icon.id));
        // The id is copied out of the loop element, so each lambda keeps its own value after the
        // loop and its list are gone.
        const int id = icon.id;
        connect(button, &QPushButton::clicked, this, [this, id] { m_controller.onIcon(id); });
        strip->addWidget(button);
        m_icons << button;
    }
    strip->addStretch(1);
    layout->addLayout(strip);

    m_model = new GroupTableModel(m_controller, this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("groupTable"));
    m_table->setModel(m_model);
    // The table only displays rows: there is no selection and no editing, so every action goes
    // through the icon strip.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->setShowGrid(false);
    layout->addWidget(m_table);

    // The controller has no widgets of its own. It asks for the form through this hook, with a
    // group or none, and hands over the onDone that GroupItemDialog::open receives.
    m_controller.openGroupDialog
        = [this](const std::optional<TbGroup> &group, std::function<void(const QString &)> onDone) {
              openGroupDialog(group, std::move(onDone));
          };
    // The list is fetched once here; the table reads its rows from the controller through the
    // model.
    m_controller._getGroupList();
    // Runs again on every scale change. For example, a window height of 800 gives a 400 px table,
    // and rows take Scale::px(44) with an 18 px font.
    Scale::watch(this, [this] {
        // The table is half the window's height.
        m_table->setFixedHeight(int(0.5 * Scale::windowHeight()));
        QFont f = m_table->font();
        f.setPixelSize(Scale::px(18));
        m_table->setFont(f);
        m_table->horizontalHeader()->setFont(f);
        m_table->verticalHeader()->setDefaultSectionSize(Scale::px(44));
    });
}

QWidget *AddGroupDialog::iconButton(int id) const
{
    // This is a lookup by object name among all descendants. It returns null when no icon has that
    // id.
    return findChild<QWidget *>(QStringLiteral("groupIcon_%1").arg(id));
}

WidgetDialog *AddGroupDialog::open(AppContext &context, QWidget *window, std::function<void()> onDone)
{
    auto *body = new AddGroupDialog(context);
    WidgetDialog::Options options;
    options.width = 0.5;
    // The button list is empty, so the dialog's close icon is the only way to leave it.
    WidgetDialog *dialog = WidgetDialog::open(window, QString(), body, {}, options);
    dialog->setObjectName(QStringLiteral("addGroupWidgetDialog"));
    // However the list is closed, the opener hears of it and can show the groups as they are now.
    if (onDone)
        connect(dialog, &WidgetDialog::finished, dialog, [onDone](int) { onDone(); });
    return dialog;
}

void AddGroupDialog::openGroupDialog(const std::optional<TbGroup> &group,
                                     std::function<void(const QString &)> onDone)
{
    // The form opens with this body as its window, so it appears over the group list.
    GroupItemDialog::open(m_context, this, group, std::move(onDone));
}
