#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// What one run of the built vesmar-cli printed and how it ended (-1: did not finish in time,
// -2: crashed).
struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built vesmar-cli with `arguments` against the print service on `port`, with
// `dataDir` as its base folder.
inline CliRun runVesmarCli(const QStringList &arguments, int port, const QString &dataDir)
{
    QProcess process;
    process.start(QStringLiteral(VESMAR_BIN_DIR "/vesmar-cli"),
                  arguments + QStringList {"--service-port", QString::number(port), "--data-dir", dataDir});
    CliRun run;
    if (!process.waitForFinished(120000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
