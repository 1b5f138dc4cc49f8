/*
 * Builds the body of the account dialog around one AddUserController. It has an info panel (name,
 * password, hint and, unless the super administrator is being edited, a role choice), a rights
 * panel with two check boxes, and a scrollable panel of group check boxes. Widget edits go to the
 * controller's setters. Every changed signal from the controller runs sync(), which copies the
 * controller's state back into the widgets, blocking the check boxes' signals while doing so. The
 * group boxes are rebuilt when their count no longer matches the controller's groups. open() puts
 * the body into a form dialog whose confirm runs _submitAdd and which accepts on closeRequested.
 */
#include "gui/users/add_user_dialog.h"

#include "core/i18n/translator.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"
#include "gui/users/form_dialog.h"
#include "gui/widgets/input_widget.h"
#include "gui/widgets/ins_radio_group.h"
#include "gui/widgets/panel.h"
#include "gui/widgets/widget_dialog.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

AddUserDialog::AddUserDialog(AppContext &context, std::optional<User> user, AddUserController::OnDone onDone,
                             QWidget *parent)
    : QWidget(parent)
    , m_controller(context, std::move(user), std::move(onDone))
{
    setObjectName(QStringLiteral("addUserDialog"));
    auto *layout = new QVBoxLayout(this);

    auto *info = new QWidget;
    auto *infoLayout = new QVBoxLayout(info);
    InputWidget::Options nameOptions;
    nameOptions.label = trKey(QStringLiteral("user"));
    nameOptions.value = m_controller.userName();
    // The super administrator's name is read-only, and that account also gets no role group.
    nameOptions.enabled = !m_controller.editsSuperAdmin();
    m_userName = new InputWidget(nameOptions, info);
    m_userName->setObjectName(QStringLiteral("userNameField"));
    // Only the name is prefilled; the password field starts empty even when an existing account is
    // edited.
    InputWidget::Options passwordOptions;
    passwordOptions.label = trKey(QStringLiteral("pwd"));
    passwordOptions.obscure = true;
    m_password = new InputWidget(passwordOptions, info);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_hint = new QLabel(info);
    m_hint->setObjectName(QStringLiteral("passwordHint"));
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setWordWrap(true);
    // The hint has its place from the start: the dialog does not move when it appears.
    QSizePolicy keep = m_hint->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_hint->setSizePolicy(keep);
    infoLayout->addWidget(m_userName);
    infoLayout->addWidget(m_password);
    infoLayout->addWidget(m_hint);
    if (!m_controller.editsSuperAdmin()) {
        QList<SelItem> roles;
        for (qint64 role : AddUserController::offeredRoles())
            roles << SelItem {trKey(role == 1 ? QStringLiteral("admin") : QStringLiteral("user")),
                              QString::number(role)};
        m_roles = new InsRadioGroup(roles, QString::number(m_controller.role()), false, info);
        m_roles->setObjectName(QStringLiteral("roleGroup"));
        infoLayout->addWidget(m_roles);
        connect(m_roles, &InsRadioGroup::changed, this,
                [this](const QString &value) { m_controller.setRole(value.toLongLong()); });
    }
    layout->addWidget(new Panel(trKey(QStringLiteral("userinfo")), info));

    auto *rights = new QWidget;
    auto *rightsLayout = new QHBoxLayout(rights);
    m_addDel = new QCheckBox(trKey(QStringLiteral("addDelPrinter")), rights);
    m_addDel->setObjectName(QStringLiteral("addDelPrinter"));
    m_edit = new QCheckBox(trKey(QStringLiteral("editPrinterSet")), rights);
    m_edit->setObjectName(QStringLiteral("editPrinterSet"));
    rightsLayout->addWidget(m_addDel);
    rightsLayout->addWidget(m_edit);
    rightsLayout->addStretch(1);
    layout->addWidget(new Panel(trKey(QStringLiteral("userPermission")), rights));

    m_groupScroll = new QScrollArea;
    m_groupScroll->setObjectName(QStringLiteral("groupScroll"));
    // The scroll area resizes its widget, so the group list follows the panel's width. The boxes
    // themselves come from rebuildGroups().
    m_groupScroll->setWidgetResizable(true);
    m_groupScroll->setFrameShape(QFrame::NoFrame);
    m_groupList = new QWidget;
    m_groupLayout = new QVBoxLayout(m_groupList);
    m_groupLayout->setContentsMargins(0, 0, 0, 0);
    m_groupScroll->setWidget(m_groupList);
    layout->addWidget(new Panel(trKey(QStringLiteral("grouping")), m_groupScroll));

    connect(m_userName, &InputWidget::changed, this,
            [this](const QString &text) { m_controller.setUserName(text); });
    connect(m_password, &InputWidget::changed, this,
            [this](const QString &text) { m_controller.setPassword(text); });
    connect(m_addDel, &QCheckBox::toggled, this, [this](bool on) { m_controller.setAddDelFlag(on); });
    connect(m_edit, &QCheckBox::toggled, this, [this](bool on) { m_controller.setEditFlag(on); });
    connect(&m_controller, &AddUserController::changed, this, &AddUserDialog::sync);

    // load() runs before the first rebuildGroups() and sync(), so these see its state; anything
    // that arrives later comes in through the changed signal.
    m_controller.load();
    rebuildGroups();
    sync();
    Scale::watch(this, [this] { applyScale(); });
}

WidgetDialog *AddUserDialog::open(AppContext &context, QWidget *window, std::optional<User> user,
                                  AddUserController::OnDone onDone)
{
    auto *body = new AddUserDialog(context, std::move(user), std::move(onDone));
    WidgetDialog *dialog = openFormDialog(window, body, QStringLiteral("addUserWidgetDialog"),
                                          [body] { body->controller()._submitAdd(); });
    connect(&body->controller(), &AddUserController::closeRequested, dialog, &WidgetDialog::accept);
    return dialog;
}

void AddUserDialog::rebuildGroups()
{
    // Deleting the boxes takes them out of the layout, and the loop below then removes the
    // remaining items, which leaves no old stretch behind.
    qDeleteAll(m_groupBoxes);
    m_groupBoxes.clear();
    // What is left is the stretch below the boxes.
    while (m_groupLayout->count() > 0)
        delete m_groupLayout->takeAt(0);
    for (const TbGroup &group : m_controller.allGroups()) {
        auto *box = new QCheckBox(trKey(group.name), m_groupList);
        box->setObjectName(QStringLiteral("group_%1").arg(group.id));
        // Each box starts checked from the controller. Its label is the group name passed through
        // trKey.
        box->setChecked(m_controller.isGroupChecked(group.id));
        const qint64 id = group.id;
        connect(box, &QCheckBox::toggled, this,
                [this, id](bool on) { m_controller.setGroupChecked(id, on); });
        // Each box keeps its own id, and left alignment stops it from stretching across the scroll
        // area.
        m_groupLayout->addWidget(box, 0, Qt::AlignLeft);
        m_groupBoxes << box;
    }
    // The trailing stretch keeps the boxes packed at the top when there are few groups.
    m_groupLayout->addStretch(1);
}

void AddUserDialog::sync()
{
    // The groups arrive from the database's worker after the dialog is built.
    if (m_groupBoxes.size() != m_controller.allGroups().size())
        rebuildGroups();
    m_hint->setText(m_controller.passwordHint());
    // The hint is shown only when the controller has one. Because of the retained size policy, its
    // space stays even while it is hidden.
    m_hint->setVisible(!m_controller.passwordHint().isEmpty());
    if (m_roles)
        m_roles->setValue(QString::number(m_controller.role()));
    // Without these blockers, setChecked would emit toggled and call the setters again for values
    // that came from the controller.
    const QSignalBlocker blockAddDel(m_addDel);
    const QSignalBlocker blockEdit(m_edit);
    m_addDel->setChecked(m_controller.addDelFlag());
    m_edit->setChecked(m_controller.editFlag());
    // Boxes and groups are matched by index in allGroups() order, bounded by whichever list is
    // shorter.
    for (int i = 0; i < m_groupBoxes.size() && i < m_controller.allGroups().size(); ++i) {
        const QSignalBlocker block(m_groupBoxes.at(i));
        m_groupBoxes.at(i)->setChecked(m_controller.isGroupChecked(m_controller.allGroups().at(i).id));
    }
}

void AddUserDialog::applyScale()
{
    TextStyle hint = AppTextStyle::label();
    hint.color = AppColors::danger();
    hint.applyTo(m_hint);
    // Under the field, clear of the label column, one line tall at least.
    m_hint->setContentsMargins(Scale::px(m_password->options().labelWidth) + Scale::px(8), 0, 0, 0);
    // Even with no text, the hint keeps at least one line of its own font's height.
    m_hint->setMinimumHeight(QFontMetrics(hint.font()).lineSpacing());
    for (QCheckBox *box : {m_addDel, m_edit})
        AppTextStyle::label().applyTo(box);
    for (QCheckBox *box : std::as_const(m_groupBoxes))
        AppTextStyle::label().applyTo(box);
    // The group list keeps at least 160 scaled px of height, however few groups there are.
    m_groupScroll->setMinimumHeight(Scale::px(160));
}
