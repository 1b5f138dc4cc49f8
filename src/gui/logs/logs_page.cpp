#include "logs_page.h"

#include "i18n/translator.h"
#include "theme/app_text_style.h"
#include "theme/scale.h"
#include "widgets/panel.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

LogsPage::LogsPage(AppContext &context, QWidget *parent) : QWidget(parent), m_controller(context)
{
    setObjectName(QStringLiteral("logsPage"));
    auto *layout = new QVBoxLayout(this);
    m_title = new QLabel(trKey(QStringLiteral("recentNews")), this);
    m_title->setObjectName(QStringLiteral("logsTitle"));
    AppTextStyle::sectionTitle().applyTo(m_title);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("logsList"));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_title);
    layout->addWidget(m_list, 1);
    connect(&m_controller, &LogsController::linesChanged, this, &LogsPage::render);
    Scale::watch(this, [this] { applyScale(); });
    applyScale();
}

void LogsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_controller.reload();
}

void LogsPage::render()
{
    m_list->clear();
    for (const LogsController::Line &line : m_controller.lines())
        m_list->addItem(line.time + QStringLiteral("    ") + line.text);
}

void LogsPage::applyScale()
{
    layout()->setContentsMargins(Scale::px(30), Scale::px(20), Scale::px(30), Scale::px(20));
    QFont f = m_list->font();
    f.setPixelSize(Scale::px(18));
    m_list->setFont(f);
}
