/*
 * Builds the printer information page inside a scroll area, with two panels under a
 * target-printers line. One panel holds the controller's read-only form and a "readInfo" button,
 * the other a read-only status box and a "readStatus" button. Clicks go to the controller's
 * readInfo and readStatus. pageChanged leads to redraw, which sets each panel's visibility from
 * the controller and refreshes the form and status, while statusChanged refreshes only the status
 * box. showEvent asks the controller to draw before redrawing.
 */
#include "gui/settings/printer_info_page.h"

#include "core/i18n/translator.h"
#include "gui/forms/dynamic_form_view.h"
#include "gui/settings/settings_page_parts.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/panel.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

PrinterInfoPage::PrinterInfoPage(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_controller(context)
{
    setObjectName(QStringLiteral("printerInfoPage"));
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->addWidget(settingsview::targetLine(context, content));

    auto *infoBody = new QWidget;
    auto *infoLayout = new QVBoxLayout(infoBody);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    m_form = new DynamicFormView(m_controller.form(), infoBody);
    infoLayout->addWidget(m_form);
    auto *readInfoRow = new QHBoxLayout;
    m_readInfo = new InsButton(QStringLiteral("readInfo"), infoBody);
    m_readInfo->setObjectName(QStringLiteral("readInfo"));
    // This indent is taken from the scale once at construction; it is not in the Scale watcher, so
    // it keeps that size afterwards.
    readInfoRow->addSpacing(Scale::px(50));
    readInfoRow->addWidget(m_readInfo);
    // The stretch after the button keeps "readInfo" on the left, while the status row puts its
    // stretch first and so pushes "readStatus" to the right.
    readInfoRow->addStretch(1);
    infoLayout->addLayout(readInfoRow);
    m_infoPanel = new Panel(trKey(QStringLiteral("printerInfo")), infoBody, false);
    m_infoPanel->setObjectName(QStringLiteral("printerInfo"));

    auto *statusBody = new QWidget;
    auto *statusLayout = new QVBoxLayout(statusBody);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    m_status = new QPlainTextEdit(statusBody);
    m_status->setObjectName(QStringLiteral("statusText"));
    m_status->setReadOnly(true);
    statusLayout->addWidget(m_status);
    auto *readStatusRow = new QHBoxLayout;
    readStatusRow->addStretch(1);
    m_readStatus = new InsButton(QStringLiteral("readStatus"), statusBody);
    m_readStatus->setObjectName(QStringLiteral("readStatus"));
    readStatusRow->addWidget(m_readStatus);
    statusLayout->addLayout(readStatusRow);
    m_statusPanel = new Panel(trKey(QStringLiteral("readStatus")), statusBody, false);
    m_statusPanel->setObjectName(QStringLiteral("readStatusPanel"));

    contentLayout->addWidget(m_infoPanel);
    contentLayout->addWidget(m_statusPanel);
    contentLayout->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(settingsview::scrollArea(content, this));

    Scale::watch(this, [this, contentLayout, infoLayout, statusLayout] {
        contentLayout->setContentsMargins(Scale::px(30), Scale::px(20), Scale::px(30), Scale::px(20));
        contentLayout->setSpacing(Scale::px(20));
        infoLayout->setSpacing(Scale::px(20));
        statusLayout->setSpacing(Scale::px(10));
        const TextStyle style = AppTextStyle::body();
        m_status->setFont(style.font());
        // Four lines of text in an outlined box.
        const int lines = QFontMetrics(style.font()).lineSpacing() * 4;
        m_status->setFixedHeight(lines + Scale::px(16));
        m_status->setStyleSheet(QStringLiteral("QPlainTextEdit { border: %1px solid %2; border-radius: %3px;"
                                               " background: %4; }")
                                    .arg(Scale::px(1))
                                    .arg(AppColors::css(AppColors::outline()))
                                    .arg(Scale::px(4))
                                    .arg(AppColors::css(AppColors::white())));
        // Called at the end so the text colour, which comes from the body style, is applied again
        // after the font and stylesheet change.
        showStatus();
    });

    connect(m_readInfo, &QPushButton::clicked, this, [this] { m_controller.readInfo(); });
    connect(m_readStatus, &QPushButton::clicked, this, [this] { m_controller.readStatus(); });
    connect(&m_controller, &PrinterInfoController::pageChanged, this, &PrinterInfoPage::redraw);
    connect(&m_controller, &PrinterInfoController::statusChanged, this, &PrinterInfoPage::showStatus);
    redraw();
}

PrinterInfoPage::~PrinterInfoPage() = default;

void PrinterInfoPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_controller.draw();
    redraw();
}

void PrinterInfoPage::redraw()
{
    // A hidden panel keeps its widgets, so the accessors still return them while it is not shown.
    m_infoPanel->setVisible(m_controller.infoEnabled());
    m_statusPanel->setVisible(m_controller.statusEnabled());
    m_form->refresh();
    showStatus();
}

void PrinterInfoPage::showStatus()
{
    // The text is compared first because setPlainText replaces the document and would reset the
    // scroll position on every refresh.
    if (m_status->toPlainText() != m_controller.statusText())
        m_status->setPlainText(m_controller.statusText());
    QPalette p = m_status->palette();
    // The stylesheet sets no text colour, so the palette's Text role decides it: the warning
    // colour when the controller flags a fault, else the body text colour.
    p.setColor(QPalette::Text,
               m_controller.statusFault() ? AppColors::warning() : AppTextStyle::body().color);
    m_status->setPalette(p);
}
