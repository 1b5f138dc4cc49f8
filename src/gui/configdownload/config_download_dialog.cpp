/*
 * Runs one configuration download through a ConfigDownloadController and shows its progress in a
 * dialog over the window. start() refuses a second run by checking a flag property on the window,
 * creates the object as a child of the window and starts the coroutine run(). The controller's
 * signals open the dialog, feed the progress row and close the dialog. When the download ends,
 * run() clears the flag, emits finished and deletes the object.
 */
#include "gui/configdownload/config_download_dialog.h"

#include "core/i18n/translator.h"
#include "gui/widgets/ins_progress.h"
#include "gui/widgets/widget_dialog.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Name of the dynamic property on the window that is true while a download runs.
const char kRunningProperty[] = "vesmarConfigDownloadRunning";
} // namespace

ConfigDownloadDialog::ConfigDownloadDialog(AppContext &context, QWidget *window)
    : QObject(window)
    , m_window(window)
    , m_controller(context)
{
    connect(&m_controller, &ConfigDownloadController::progressDialogRequested, this,
            &ConfigDownloadDialog::showDialog);
    connect(&m_controller, &ConfigDownloadController::progressChanged, this, [this](double percent) {
        // Progress that arrives while no dialog is open is dropped, because m_row is null then.
        if (m_row)
            m_row->update(percent);
    });
    connect(&m_controller, &ConfigDownloadController::progressDialogClosed, this,
            &ConfigDownloadDialog::closeDialog);
}

ConfigDownloadDialog *ConfigDownloadDialog::start(AppContext &context, QWidget *window)
{
    // One download per window at a time.
    if (window && window->property(kRunningProperty).toBool())
        return nullptr;
    auto *download = new ConfigDownloadDialog(context, window);
    if (window)
        window->setProperty(kRunningProperty, true);
    download->run();
    return download;
}

QCoro::Task<> ConfigDownloadDialog::run()
{
    // The object may go with its window while awaiting; self then turns null and run() stops
    // before touching members.
    QPointer<ConfigDownloadDialog> self(this);
    const bool all = co_await m_controller.downLoadConfig();
    if (!self)
        co_return;
    if (m_window)
        m_window->setProperty(kRunningProperty, false);
    emit finished(all);
    deleteLater();
}

void ConfigDownloadDialog::showDialog()
{
    if (!m_window)
        return;
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    m_row = new InsProgress(QString(), 0, body);
    m_row->setObjectName(QStringLiteral("configDownloadProgress"));
    layout->addWidget(m_row);
    WidgetDialog::Options options;
    options.width = 0.5;
    options.dismissible = false;
    // The download cannot be stopped halfway; the dialog goes when it is done.
    options.onClose = [] {};
    m_dialog = WidgetDialog::open(m_window, QString(), body, {}, options);
    m_dialog->setObjectName(QStringLiteral("configDownloadDialog"));
    m_dialog->closeButton()->hide();
}

void ConfigDownloadDialog::closeDialog()
{
    if (m_dialog)
        m_dialog->accept();
    // Cleared in either case, so later progress goes nowhere and a later request builds a new
    // dialog.
    m_dialog = nullptr;
    m_row = nullptr;
}
