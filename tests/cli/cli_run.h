#pragma once

#include "support/sim_process.h"
#include "support/temp_base.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// What one run of the built vesmar-cli printed and how it ended (-1: did not finish in time,
// -2: crashed).
struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// The built program.
inline QString vesmarCliPath()
{
    return QStringLiteral(VESMAR_BIN_DIR "/vesmar-cli");
}

// Runs the built vesmar-cli with `arguments` against the print service on `port`, with
// `dataDir` as its base folder.
inline CliRun runVesmarCli(const QStringList &arguments, int port, const QString &dataDir)
{
    QProcess process;
    process.start(vesmarCliPath(),
                  arguments + QStringList {"--service-port", QString::number(port), "--data-dir", dataDir});
    CliRun run;
    if (!process.waitForFinished(120000))
        return run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// What a run of vesmar-cli works on: a base folder of its own and a vesmar-sim as its print
// service, and the build's sample models in that base folder for the jobs that send printers
// their settings.
struct CliFleet
{
    enum class Models { None, Samples };

    TempBase base;
    std::unique_ptr<SimProcess> sim;

    // Call with QVERIFY; a failing step says why in a warning.
    bool start(const QJsonArray &printers, Models models = Models::None)
    {
        sim = std::make_unique<SimProcess>(printers);
        if (!sim->start()) {
            qWarning("simulator: %s", qPrintable(sim->error()));
            return false;
        }
        if (models == Models::None)
            return true;
        const QDir samples(SimProcess::defaultModelsDir());
        QDir().mkpath(base.filePath(QStringLiteral("configAll")));
        for (const QString &name : samples.entryList({QStringLiteral("*.dll")}, QDir::Files))
            if (!QFile::copy(samples.filePath(name), base.filePath(QStringLiteral("configAll/") + name))) {
                qWarning("cannot copy the sample model %s", qPrintable(name));
                return false;
            }
        return true;
    }

    CliRun run(const QStringList &arguments) const
    {
        return runVesmarCli(arguments, sim->port(), base.path());
    }
};
