/*
 * Collects one transaction's D-Bus signals: the details of the first error, and the end, which is
 * recorded once and announced with finished().
 */
#include "core/packagekit/package_kit_transaction.h"

void PackageKitTransaction::onErrorCode(uint code, const QString &details)
{
    // The first error is the cause; later ones follow from it.
    if (errorDetails.isEmpty())
        errorDetails = details.isEmpty() ? QStringLiteral("error %1").arg(code) : details;
}

void PackageKitTransaction::onFinished(uint exit, uint)
{
    if (ended)
        return;
    ended = true;
    exitCode = exit;
    emit finished();
}

// exitCode stays 0, not kExitSuccess, so the installation counts this as a failure.
void PackageKitTransaction::onDestroy()
{
    if (ended)
        return;
    ended = true;
    if (errorDetails.isEmpty())
        errorDetails = QStringLiteral("the transaction ended without finishing");
    emit finished();
}
