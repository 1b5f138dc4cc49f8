#pragma once

#include "app/configdownload/config_download_controller.h"
#include "gui/widgets/ins_progress.h"
#include "gui/widgets/widget_dialog.h"

#include <QObject>
#include <QPointer>

class AppContext;
class QWidget;

// The first-run configuration download with its progress dialog: a modal dialog with one
// progress row that a click outside does not close, shown while the files arrive.
class ConfigDownloadDialog : public QObject
{
    Q_OBJECT
public:
    ConfigDownloadDialog(AppContext &context, QWidget *window);

    // What the login page starts on the first run: runs one download over `window` (a second
    // start while one runs does nothing). Assign to AppContext::startConfigDownload as
    //   context.startConfigDownload = [&context, window] { ConfigDownloadDialog::start(context, window); };
    static ConfigDownloadDialog *start(AppContext &context, QWidget *window);

    ConfigDownloadController &controller() { return m_controller; }
    WidgetDialog *dialog() const { return m_dialog; }
    InsProgress *row() const { return m_row; }

signals:
    void finished(bool allDownloaded);

private:
    QCoro::Task<> run();
    void showDialog();
    void closeDialog();

    QPointer<QWidget> m_window;
    ConfigDownloadController m_controller;
    QPointer<WidgetDialog> m_dialog;
    QPointer<InsProgress> m_row;
};
