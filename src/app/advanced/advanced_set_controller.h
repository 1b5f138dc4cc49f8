#pragma once

#include "app/advanced/update_param.h"
#include "app/maintenance/file_transfer.h"
#include "app/printers/download_progress_monitor.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <array>
#include <memory>

class AppContext;

// The advanced settings page (menu key "advancedSet"): sends printer firmware, Wi-Fi module
// firmware, a font or a web file to every selected printer and follows the transfers in the
// progress dialog (download progress monitor, advanced-settings mode).
//
// Four panels, each shown by its settings map's "IsEnable" ("PrinterUpdateParam",
// "WiFiUpdateParam", "FileParam"."FontParam", "FileParam"."WebFileDownloadParam"); each has
// the chosen file, a "..." button and an action button ("upgrade" or "down") that is shown
// only when the panel's own method table gives a method for the map's "FunctionType".
//
// A start (upgrade()): "fileNotExist" for a path that names no file, "setFileType" without a
// method; otherwise the file is copied for this start (keeping its name) and reconnecting
// the selected printers is followed by "FileDownLoad" on each of them. The printers that
// took the transfer are followed in the progress dialog; those that refused are listed with
// their reasons ("downFailed"). A font transfer that reaches 100 restarts that printer when
// "FontParam"."isRestart" is true.
//
// The configuration is read when the controller is made and again whenever another model
// becomes the current one; a start keeps the parameters it was made with. The progress monitor
// outlives the page while transfers run, so that they are followed (and the font restart
// sent) to their end.
class AdvancedSetController : public QObject
{
    Q_OBJECT
public:
    enum Kind { PrinterFirmware = 1, WifiFirmware = 2, Font = 3, WebFile = 4 };

    // What one panel shows.
    struct Panel
    {
        bool shown = false;
        QString titleKey; // "printerFireUpdate", "wifiFireUpdate", "fontUpdate", "webFileDownload"
        bool actionShown = false;
        QString actionKey; // "upgrade" or "down"
        QString type; // "firmware", "wifi firmware", "font", "webfile"
        QString method; // the method for the map's "FunctionType", "" when none
    };

    // How a start ended: `message` (translated) when it did not get as far as the printers;
    // otherwise the start itself.
    struct Outcome
    {
        QString message;
        bool reachedPrinters = false;
        TransferStart start;
    };

    explicit AdvancedSetController(AppContext &context, QObject *parent = nullptr);
    ~AdvancedSetController() override;

    AppContext &context() const { return m_context; }
    const UpdateParam &updateParam() const { return m_updateParam; }
    const QJsonObject &fileParam() const { return m_fileParam; }
    Panel panel(int kind) const;
    QString path(int kind) const;
    void setPath(int kind, const QString &path);
    bool busy() const { return m_busy; }
    DownloadProgressMonitor &monitor() const { return *m_monitor; }
    // Restarts after font transfers that are still being sent.
    int restartsRunning() const { return *m_restarts; }

    // "...": the file picker (any file); the picked path becomes the panel's file.
    QCoro::Task<> importFile(int kind);
    // The action button of a panel.
    QCoro::Task<Outcome> upgrade(int kind);

    // The "FileDownLoad" parameters of a transfer of `type` with `method`: the "diy"
    // parameters of the type's settings map when the method is "diy", the plain ones
    // otherwise; the firmware's "Update_type".
    FileDownloadRequest downloadRequest(const QString &type, const QString &method) const;

    // Reads "UpdateParam" and "FileParam" of the current model configuration again.
    void _getUpdateParam();

signals:
    void pageChanged();

private:
    void setBusy(bool busy);

    AppContext &m_context;
    UpdateParam m_updateParam;
    QJsonObject m_fileParam;
    std::array<QString, 4> m_paths;
    bool m_busy = false;
    QPointer<DownloadProgressMonitor> m_monitor;
    std::shared_ptr<int> m_restarts = std::make_shared<int>(0);
};

// The restart check after a font transfer reached 100: "reset_printer" to `printerId` when
// `fileParam`."FontParam"."isRestart" is true (each step logged).
QCoro::Task<> restartPrinter(QJsonObject fileParam, QString printerId);
