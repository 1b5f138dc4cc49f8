#pragma once

#include "core/batch/task_records.h"
#include "core/storage/audit_trail.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

class AppContext;

// The certificate download block at the end of the Wi-Fi module of the port settings page
// (CertificateDownload): shown for the encryption types "EAP-TLS" and "EAP-PEAP". The person
// picks a PKCS #12 file and its password and unpacks it into the client key, the client
// certificate and the root CA (PEM files), or picks the PEM files directly, and writes the three
// blocks to every selected printer; below that the 802.1X server identity (user name, password,
// domain) is written with its own button.
//
// Every other encryption type hides the block, empties its fields and removes the unpacked
// files (they hold an unencrypted private key); so does the end of the block.
class CertificateDownloadController : public QObject
{
    Q_OBJECT
public:
    enum class Field {
        CertificateFile,
        CertificatePassword,
        ClientKeyFile,
        ClientCertFile,
        RootCAFile,
        UserName,
        Password,
        Domain,
    };
    Q_ENUM(Field)

    // CertificateDownloadState
    struct State
    {
        QString certificateFile;
        QString certificatePassword;
        QString clientKeyFile;
        QString clientCertFile;
        QString rootCAFile;
        QString userName;
        QString password;
        QString domain;
        bool busy = false;
    };

    explicit CertificateDownloadController(AppContext &context, QObject *parent = nullptr);
    ~CertificateDownloadController() override;

    const State &state() const { return m_state; }
    QString field(Field field) const;
    // Every edit is kept at once.
    void setField(Field field, const QString &value);

    // The encryption type chosen in the Wi-Fi form (an option's label, "" when none).
    QString encryptionType() const { return m_encryptionType; }
    void setEncryptionType(const QString &type);
    // The block shows for "EAP-TLS" and "EAP-PEAP".
    bool isVisible() const;
    static bool showsFor(const QString &encryptionType);

    // Where "uncompress" writes its files; the tool folder when "". The files are removed with
    // the block unless they were asked for to be kept (a tool that extracts into a folder of
    // the person's choice).
    void setUnpackFolder(const QString &folder, bool keepFiles = false)
    {
        m_unpackFolder = folder;
        m_keepUnpackedFiles = keepFiles;
    }
    // The console asks for all three blocks; a tool may write only those it was given.
    void setAllPartsRequired(bool required) { m_allPartsRequired = required; }

    // "..." beside the certificate file (.pfx; a cancelled pick keeps the field) and beside the
    // PEM fields (.pem; a cancelled pick empties the field). Nothing while busy.
    QCoro::Task<> chooseCertificateFile();
    QCoro::Task<> choosePemFile(Field field);
    // "uncompress": the three PEM files from the certificate file and its password.
    QCoro::Task<> uncompress();
    // Certificate "write": the three blocks to every selected printer.
    QCoro::Task<> writeCertificate();
    // Server "write": the 802.1X identity to every selected printer, then save and restart.
    QCoro::Task<> writeServerSetup();

    // The per-printer results of the last write (the printer's id and its failure lines).
    const QList<SinglePrinterTaskCommonResult<InfoItem>> &lastResults() const { return m_lastResults; }

    // The server keys hold 32 bytes of UTF-8.
    static constexpr int kServerTextBytes = 32;

signals:
    void changed();

private:
    void clearFields();
    // Where the state keeps a field's text.
    QString *fieldSlot(Field field);
    void setBusy(bool busy);
    // Shows the outcome and records it per printer in the operation log.
    void showResults(const QList<SinglePrinterTaskCommonResult<InfoItem>> &results,
                     const QList<AuditTrail::Change> &changes);
    QCoro::Task<bool> reconnectSelection();
    // One printer's write of `params.data`.
    using WriteTask
        = QCoro::Task<SinglePrinterTaskCommonResult<InfoItem>> (*)(AppContext &context,
                                                                   SinglePrinterTaskParams params);
    // Writes `values` to every selected printer, the page busy and the overlay up meanwhile;
    // the results, or none when nothing is selected or the page went.
    QCoro::Task<std::optional<QList<SinglePrinterTaskCommonResult<InfoItem>>>>
    writeToSelection(QVariantMap values, WriteTask writeTask);

    AppContext &m_context;
    State m_state;
    QString m_encryptionType;
    QString m_unpackFolder;
    bool m_allPartsRequired = true;
    bool m_keepUnpackedFiles = false;
    bool m_unpacked = false; // files of the unpack folder to remove
    QList<SinglePrinterTaskCommonResult<InfoItem>> m_lastResults;
};
