#pragma once

#include <QString>

#include <QCoroTask>

// Installs a local package file (a Debian package the update downloaded and verified) through
// PackageKit, the system's package installation service on D-Bus: a transaction is created,
// asked to InstallFiles the one path, and followed until it has Finished. Only a transaction
// that finished with success counts as installed; no service, a refusal (the person declined
// the authentication, say), an error or a cancelled transaction do not, and say why.
struct PackageInstallResult
{
    bool installed = false;
    QString error; // why not, for the log and the person; "" when installed
};

// `busAddress` names the bus to ask; empty: the system bus, where PackageKit lives. Tests give
// the address of a private bus with a stand-in service of their own.
QCoro::Task<PackageInstallResult> installLocalPackage(QString path, QString busAddress = QString());
