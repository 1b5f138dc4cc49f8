#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Deployment settings of an installation, read from "config/vesmar.ini" in the base
// folder. This is the only reader of that file. A missing file or key gives the default
// documented in README.md (and below).
struct AppSettings
{
    // [configServer]
    QString configServerProduction = QStringLiteral("https://config.vesmar.example");
    QString configServerTest = QStringLiteral("http://127.0.0.1:18081");
    // [updateServer]
    QString updateServer = QStringLiteral("https://update.vesmar.example");
    QString updatePublisherKey; // Base64 Ed25519 public key; empty accepts no installer
    // maxInstallerMB: the biggest installer downloaded (a bigger offer is refused unread)
    qint64 updateMaxInstallerBytes = qint64(512) * 1024 * 1024;
    // [accounts]
    QString initialAdminPassword = QStringLiteral("580417");
    // [printService]
    QString printServiceProgram = QStringLiteral("vesmar-sim"); // relative: beside the executable
    QStringList printServiceArguments;

    // The settings of the current base folder, read on first use.
    static const AppSettings &current();
    // Reads the file again (after the base folder changed, or in tests).
    static void reload();
    static QString filePath();
    // What is wrong with the file, naming it and the line ("config/vesmar.ini line 4: ...");
    // none when it is missing or well formed. A damaged line is left out of the settings.
    static std::optional<QString> fileProblem();
};
