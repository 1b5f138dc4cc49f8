/*
 * Records each InstallFiles request in the shared fake. On a later pass of the event loop it emits
 * the signals that the fake's outcome asks for, followed by Destroy.
 */
#include "support/packagekit/fake_package_kit_transaction.h"

#include "support/packagekit/fake_package_kit.h"

#include <QFile>
#include <QTimer>

FakePackageKitTransaction::FakePackageKitTransaction(FakePackageKit &fake)
    : m_fake(fake)
{
}

void FakePackageKitTransaction::InstallFiles(qulonglong transactionFlags, const QStringList &fullPaths)
{
    m_fake.flags.append(transactionFlags);
    for (const QString &path : fullPaths) {
        m_fake.paths.append(path);
        QFile file(path);
        // A file that cannot be read still adds an empty entry, which keeps bytes aligned index by
        // index with paths.
        m_fake.bytes.append(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    // PackageKit's exit codes: 1 success, 2 failed, 3 cancelled.
    const FakePackageKit::Outcome outcome = m_fake.outcome;
    const QString details = m_fake.errorDetails;
    QTimer::singleShot(0, this, [this, outcome, details] {
        switch (outcome) {
        case FakePackageKit::Outcome::Installed:
            emit Finished(1, 10);
            break;
        case FakePackageKit::Outcome::Failed:
            emit ErrorCode(4, details);
            emit Finished(2, 10);
            break;
        case FakePackageKit::Outcome::Cancelled:
            emit Finished(3, 10);
            break;
        }
        emit Destroy();
    });
}
