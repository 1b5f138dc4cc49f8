/*
 * Builds the operation log page and passes its filter values to LogsController, which filters the
 * entries. Each filter widget sends its value to the controller; the controller's linesChanged
 * triggers render(), which refreshes the user choice, the list, the count and the export button.
 * Each time the page is shown the controller reloads. The date fields treat their lowest date as
 * "no limit", which applyDates() turns into an empty optional.
 */
#include "gui/logs/logs_page.h"

#include "core/i18n/translator.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/panel.h"
#include "gui/widgets/select_widget.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// A day field whose lowest date stands for "no limit" and shows as "—".
QDateEdit *dayField(const QString &name, QWidget *parent)
{
    auto *edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The lowest allowed date doubles as "no limit": the special value text shows "—" there, and
    // the field starts on it so a new page has no date limit.
    edit->setMinimumDate(QDate(2000, 1, 1));
    edit->setSpecialValueText(QStringLiteral("—"));
    edit->setDate(edit->minimumDate());
    return edit;
}

QLabel *caption(const QString &key, QWidget *parent)
{
    auto *label = new QLabel(trKey(key), parent);
    // The key serves as both the translation key and the object name.
    label->setObjectName(key);
    return label;
}

} // namespace

LogsPage::LogsPage(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_controller(context)
{
    setObjectName(QStringLiteral("logsPage"));
    auto *layout = new QVBoxLayout(this);
    m_title = new QLabel(trKey(QStringLiteral("recentNews")), this);
    m_title->setObjectName(QStringLiteral("logsTitle"));
    AppTextStyle::sectionTitle().applyTo(m_title);
    layout->addWidget(m_title);

    auto *filters = new QHBoxLayout;
    SelectWidget::Options userOptions;
    userOptions.label = trKey(QStringLiteral("logUser"));
    userOptions.labelWidth = 80;
    userOptions.width = 180;
    m_user = new SelectWidget(userOptions, this);
    m_user->setObjectName(QStringLiteral("logsUser"));
    filters->addWidget(m_user);
    filters->addWidget(caption(QStringLiteral("logFrom"), this));
    m_from = dayField(QStringLiteral("logsFrom"), this);
    filters->addWidget(m_from);
    filters->addWidget(caption(QStringLiteral("logTo"), this));
    m_to = dayField(QStringLiteral("logsTo"), this);
    filters->addWidget(m_to);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("logsText"));
    m_text->setPlaceholderText(trKey(QStringLiteral("logSearchHint")));
    m_text->setClearButtonEnabled(true);
    filters->addWidget(m_text, 1);
    m_export = new InsButton(QStringLiteral("exportCsv"), this);
    m_export->setObjectName(QStringLiteral("exportCsv"));
    filters->addWidget(m_export);
    layout->addLayout(filters);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("logsCount"));
    layout->addWidget(m_count);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("logsList"));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWordWrap(true);
    layout->addWidget(m_list, 1);

    // The value is the user name, or an empty string for "allUsers".
    connect(m_user, &SelectWidget::changed, &m_controller, &LogsController::setUserFilter);
    // Both fields go to one handler, which sends the first and last day together.
    connect(m_from, &QDateEdit::dateChanged, this, &LogsPage::applyDates);
    connect(m_to, &QDateEdit::dateChanged, this, &LogsPage::applyDates);
    connect(m_text, &QLineEdit::textChanged, &m_controller, &LogsController::setTextFilter);
    connect(m_export, &QPushButton::clicked, this, [this] { m_controller.exportCsv(); });
    connect(&m_controller, &LogsController::linesChanged, this, &LogsPage::render);
    Scale::watch(this, [this] { applyScale(); });
    applyScale();
}

void LogsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_controller.reload();
}

void LogsPage::applyDates()
{
    const auto day = [](const QDateEdit *edit) {
        // A field left at its lowest date gives nullopt, an open end; with "from" at "—" and "to"
        // set, only the last day limits the entries.
        return edit->date() == edit->minimumDate() ? std::optional<QDate>()
                                                   : std::optional<QDate>(edit->date());
    };
    m_controller.setDateRange(day(m_from), day(m_to));
}

void LogsPage::render()
{
    // The user choice: every user who wrote an entry, after "all users".
    QList<SelItem> users {SelItem {trKey(QStringLiteral("allUsers")), QString()}};
    for (const QString &user : m_controller.users())
        users.append(SelItem {user, user});
    // The items are replaced only when the set of users changed, and then the controller's current
    // user filter is selected again.
    if (m_user->items() != users) {
        m_user->setItems(users);
        m_user->setValue(m_controller.userFilter());
    }
    // The list is cleared and refilled in full on each change.
    m_list->clear();
    for (const LogsController::Line &line : m_controller.lines())
        m_list->addItem(line.time + QStringLiteral("    ") + line.text);
    // "logCount" has {shown} and {total} placeholders; with 12 of 40 entries shown, they become 12
    // and 40.
    m_count->setText(trKey(QStringLiteral("logCount"))
                         .replace(QStringLiteral("{shown}"), QString::number(m_controller.lines().size()))
                         .replace(QStringLiteral("{total}"), QString::number(m_controller.totalCount())));
    // Export is disabled while no entry is shown.
    m_export->setEnabled(!m_controller.lines().isEmpty());
}

void LogsPage::applyScale()
{
    // layout() is the vertical layout set in the constructor.
    layout()->setContentsMargins(Scale::px(30), Scale::px(20), Scale::px(30), Scale::px(20));
    QFont f = m_list->font();
    f.setPixelSize(Scale::px(18));
    m_list->setFont(f);
    const QFont field = AppTextStyle::fieldText().font();
    // The two day fields and the search box share the field font and a 36-pixel scaled height.
    for (QWidget *w :
         {static_cast<QWidget *>(m_from), static_cast<QWidget *>(m_to), static_cast<QWidget *>(m_text)}) {
        w->setFont(field);
        w->setFixedHeight(Scale::px(36));
    }
    m_from->setMinimumWidth(Scale::px(150));
    m_to->setMinimumWidth(Scale::px(150));
    m_text->setMinimumWidth(Scale::px(220));
    // Only labels that are direct children of the page get the label style (the count and the day
    // captions); the title keeps its section style.
    for (QLabel *label : findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        if (label != m_title)
            AppTextStyle::label().applyTo(label);
}
