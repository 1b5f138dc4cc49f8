#pragma once

#include "app/printers/download_progress_monitor.h"
#include "gui/widgets/ins_progress.h"
#include "gui/widgets/widget_dialog.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

class QLabel;
class QVBoxLayout;
class QWidget;

// The dialog of a download progress monitor: a modal WidgetDialog half as wide as the window,
// one progress row per printer, that a click outside does not close. It opens whenever the
// monitor asks for it, moves each row from the monitor's timers, closes when the monitor says
// so (tools mode, every printer finished) and hands its close icon to the monitor, which
// decides whether the dialog may go (advanced-settings mode always, tools mode only when no
// printer is still downloading). The title names the file of the start; a row whose transfer
// failed shows the percent where it stopped and why, in the warning colour, and once every row
// has ended a line below them says how many were sent and how many failed.
//
// A page that starts transfers only has to attach one to its monitor:
//   auto *monitor = new DownloadProgressMonitor(context, DownloadProgressMonitor::Mode::Tools, this);
//   new ProgressMonitorDialog(*monitor, window());
//   monitor->start();
// The view belongs to the monitor and goes with it, taking its dialog along.
class ProgressMonitorDialog : public QObject
{
    Q_OBJECT
public:
    ProgressMonitorDialog(DownloadProgressMonitor &monitor, QWidget *window);
    ~ProgressMonitorDialog() override;

    // The dialog while it is shown, else null.
    WidgetDialog *dialog() const { return m_dialog; }
    // The rows of the shown dialog, top to bottom.
    QList<InsProgress *> rows() const;
    // The row of the monitor's progress record `row`, or null when none is shown.
    InsProgress *rowOf(int row) const;

signals:
    void dialogShown();
    void dialogClosed();

private:
    void showDialog();
    void closeDialog();
    void closeClicked();
    // Marks the rows whose transfer failed and, once every row has ended, shows how they did.
    void showEnds();
    void alignLabels();
    // Takes the rows of this view out of the monitor's registry.
    void forgetRows();

    QPointer<DownloadProgressMonitor> m_monitor;
    QPointer<QWidget> m_window;
    QPointer<WidgetDialog> m_dialog;
    QVBoxLayout *m_column = nullptr;
    QPointer<QLabel> m_state; // "Finished: 1 sent, 1 failed", shown once every row has ended
    // Key of the progress record -> its row, in the order the rows were made.
    QMap<int, QPointer<InsProgress>> m_rows;
    QList<int> m_order;
};
