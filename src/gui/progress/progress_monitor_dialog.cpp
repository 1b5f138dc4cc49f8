#include "gui/progress/progress_monitor_dialog.h"

#include "core/i18n/translator.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"

#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

ProgressMonitorDialog::ProgressMonitorDialog(DownloadProgressMonitor &monitor, QWidget *window)
    : QObject(&monitor)
    , m_monitor(&monitor)
    , m_window(window)
{
    connect(&monitor, &DownloadProgressMonitor::dialogRequested, this, &ProgressMonitorDialog::showDialog);
    connect(&monitor, &DownloadProgressMonitor::dialogCloseRequested, this,
            &ProgressMonitorDialog::closeDialog);
    // A printer's transfer ended: a failed row says so, and the dialog says when all have.
    connect(&monitor, &DownloadProgressMonitor::transferEnded, this, &ProgressMonitorDialog::showEnds);
    // Attached after the monitor started: show what it has now.
    if (monitor.dialogShown())
        showDialog();
}

ProgressMonitorDialog::~ProgressMonitorDialog()
{
    closeDialog();
    forgetRows();
}

QList<InsProgress *> ProgressMonitorDialog::rows() const
{
    QList<InsProgress *> shown;
    for (int key : m_order)
        if (InsProgress *row = m_rows.value(key))
            shown.append(row);
    return shown;
}

InsProgress *ProgressMonitorDialog::rowOf(int row) const
{
    if (!m_monitor || row < 0 || row >= m_monitor->rowCount())
        return nullptr;
    return m_rows.value(m_monitor->keyOf(row));
}

void ProgressMonitorDialog::showDialog()
{
    if (!m_monitor || !m_window)
        return;
    if (!m_dialog) {
        forgetRows();
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("progressRows"));
        m_column = new QVBoxLayout(body);
        m_column->setContentsMargins(0, 0, 0, 0);
        WidgetDialog::Options options;
        options.width = 0.5;
        // Only the close icon ends the dialog, and only when the monitor lets it.
        options.dismissible = false;
        QPointer<ProgressMonitorDialog> self(this);
        options.onClose = [self] {
            if (self)
                self->closeClicked();
        };
        m_state = new QLabel(body);
        m_state->setObjectName(QStringLiteral("progressState"));
        AppTextStyle::label().applyTo(m_state);
        m_state->hide();
        m_column->addWidget(m_state);
        const QString file = m_monitor->fileName();
        const QString title = file.isEmpty()
            ? QString()
            : trKey(QStringLiteral("transferTitle")).replace(QStringLiteral("{file}"), file);
        WidgetDialog *dialog = WidgetDialog::open(m_window, title, body, {}, options);
        dialog->setObjectName(QStringLiteral("progressMonitorDialog"));
        m_dialog = dialog;
        // However the dialog ends (closed here, or gone with its window), its rows stop
        // taking updates.
        connect(dialog, &WidgetDialog::finished, this, [this, dialog] {
            if (dialog != m_dialog.data())
                return;
            forgetRows();
            m_dialog = nullptr;
            m_column = nullptr;
            emit dialogClosed();
        });
        emit dialogShown();
    }

    // A start while the dialog is shown: advanced-settings mode appends rows to the ones
    // shown, tools mode replaces them.
    QSet<int> current;
    for (int row = 0; row < m_monitor->rowCount(); ++row) {
        const int key = m_monitor->keyOf(row);
        current.insert(key);
        if (m_rows.contains(key))
            continue;
        const ProgressFile &file = m_monitor->progressFile(row);
        auto *bar = new InsProgress(file.name, file.progressValue, m_column->parentWidget());
        bar->setObjectName(QStringLiteral("progressRow"));
        if (file.failed)
            bar->setFailed(file.failReason);
        // The rows stay above the line that says how the transfers ended.
        m_column->insertWidget(m_column->count() - 1, bar);
        m_rows.insert(key, bar);
        m_order.append(key);
        // After the row's own fonts follow a new scale, the column is measured again.
        Scale::watch(bar, [self = QPointer<ProgressMonitorDialog>(this)] {
            if (self)
                self->alignLabels();
        });
        m_monitor->rows().add(key, [bar = QPointer<InsProgress>(bar)](double percent) {
            if (bar)
                bar->update(percent);
        });
    }
    for (auto it = m_order.begin(); it != m_order.end();) {
        if (current.contains(*it)) {
            ++it;
            continue;
        }
        m_monitor->rows().remove(*it);
        delete m_rows.take(*it).data();
        it = m_order.erase(it);
    }
    alignLabels();
    showEnds();
}

void ProgressMonitorDialog::showEnds()
{
    if (!m_monitor || !m_dialog)
        return;
    for (int row = 0; row < m_monitor->rowCount(); ++row) {
        const ProgressFile &file = m_monitor->progressFile(row);
        InsProgress *bar = rowOf(row);
        if (bar && file.failed && !bar->failed())
            bar->setFailed(file.failReason);
    }
    const int rows = m_monitor->rowCount();
    const bool allEnded = rows > 0 && m_monitor->endedCount() == rows;
    if (m_state) {
        const int failed = m_monitor->failedCount();
        m_state->setText(trKey(QStringLiteral("transferFinishedState"))
                             .replace(QStringLiteral("{done}"), QString::number(rows - failed))
                             .replace(QStringLiteral("{failed}"), QString::number(failed)));
        m_state->setVisible(allEnded);
    }
}

void ProgressMonitorDialog::alignLabels()
{
    // Printer names differ in length; the bars start in one column all the same.
    QList<QLabel *> labels;
    int widest = 0;
    for (InsProgress *row : rows())
        if (auto *label = row->findChild<QLabel *>(QStringLiteral("progressLabel"))) {
            label->setMinimumWidth(0);
            widest = qMax(widest, label->sizeHint().width());
            labels.append(label);
        }
    for (QLabel *label : std::as_const(labels))
        label->setMinimumWidth(widest);
}

void ProgressMonitorDialog::closeDialog()
{
    if (m_dialog)
        m_dialog->accept();
}

void ProgressMonitorDialog::closeClicked()
{
    if (!m_monitor || m_monitor->requestClose())
        closeDialog();
}

void ProgressMonitorDialog::forgetRows()
{
    if (m_monitor)
        for (int key : std::as_const(m_order))
            m_monitor->rows().remove(key);
    m_rows.clear();
    m_order.clear();
}
