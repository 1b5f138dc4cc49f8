#pragma once

#include "app/printers/http_api.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/http_client.h"
#include "core/storage/data_base_info.h"
#include "core/storage/db_records.h"
#include "core/storage/global_db.h"
#include "core/storage/logs_code.h"
#include "core/storage/password_protector.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class Feedback;

// The process-wide state of the console, owned by one object that is handed to every
// controller: the print-service client, the database clients, the logged-in user, the
// connected-printer set, the model configuration and the way back to the person (Feedback). Tests make a
// fresh one per case.
class AppContext : public QObject
{
    Q_OBJECT
public:
    explicit AppContext(Feedback *feedback, QObject *parent = nullptr);
    ~AppContext() override;

    Feedback &feedback() const { return *m_feedback; }
    void setFeedback(Feedback *feedback) { m_feedback = feedback; }

    DataBaseInfo &database() { return m_database; }
    GlobalDB &localDb() { return *m_localDb; }
    LogsCode &logsCode() { return *m_logsCode; }
    HttpApi &printers() { return m_printers; }
    SystemConfig &systemConfig() { return m_systemConfig; }
    // The print-service client of this context; while the context lives (and no newer
    // client was made) every print-service task goes through it.
    HttpClient &serviceClient() { return m_serviceClient; }

    const std::optional<User> &loggedInUser() const { return m_user; }
    void setLoggedInUser(const User &user);

    // Makes the entry of `firstSelectedModel` the current model configuration
    // (SystemConfig::getBatchPrinterConfig) and announces selectedModelChanged when that
    // entry differs from the one before. Returns the toast to show, "" when an entry was found.
    QString selectModel(const std::optional<QString> &firstSelectedModel);

    // DPI of the first selected printer as last read; "" or "0" when unknown.
    QString connectedPrinterDpi;

    // Remembered-password protection; tests replace the platform's own.
    std::function<std::unique_ptr<PasswordProtector>()> passwordProtectorFactory;
    // Starts the model configuration download after installation; unset until it exists.
    std::function<void()> startConfigDownload;

signals:
    void loggedInUserChanged();
    // The current model configuration entry is another one: the pages, which are built once
    // per login, take what depends on the model from the new entry.
    void selectedModelChanged();
    // Stored printers changed outside the device list (a new address set by broadcast): the
    // list reads its rows again.
    void storedPrintersChanged();

private:
    // First, so that it outlives every member that may still post a task while it is destroyed.
    HttpClient m_serviceClient;
    Feedback *m_feedback;
    DataBaseInfo m_database;
    std::unique_ptr<GlobalDB> m_localDb;
    std::unique_ptr<LogsCode> m_logsCode;
    HttpApi m_printers;
    SystemConfig m_systemConfig;
    std::optional<User> m_user;
};
