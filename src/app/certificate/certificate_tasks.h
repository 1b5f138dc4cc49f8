#pragma once

#include "core/batch/task_records.h"
#include "core/printservice/promise.h"

#include <QString>

#include <QCoroTask>

class AppContext;

// The printer side of the Wi-Fi certificates: the three PEM blocks and the 802.1X server
// identity, written to one printer. The batch runner runs one of these per selected printer.

// Announcements that tell the printer which block follows.
namespace CertificateAnnouncement {
inline const QString clientCert = QStringLiteral("wifi_client_cert");
inline const QString clientKey = QStringLiteral("wifi_client_key");
inline const QString rootCA = QStringLiteral("wifi_root_ca");
} // namespace CertificateAnnouncement

// The numbered parameters of the server identity: text keys of 32 bytes.
namespace ServerSetupKey {
constexpr int userName = 160;
constexpr int password = 125;
constexpr int domain = 161;
constexpr int length = 32;
} // namespace ServerSetupKey

// The outcome of one item sent to one printer.
struct CertificateAnswer
{
    bool ok = false;
    // What the printer or the print service said when it was not ok; "" when nothing answered.
    QString msg;
    // Nothing answered (the print service or the printer is silent).
    bool silent = false;
};

// "WriteData" with the announcement, then — only when the print service accepted it —
// "WriteAndReadDataExist" with the block as UTF-8 hexadecimal byte text.
QCoro::Task<CertificateAnswer> writeCertificateFileData(QString printerId, QString announcement,
                                                        QString block);

// One printer's certificate write. `params.data` is a map with any of "clientKey",
// "clientCert" and "rootCA" (the blocks); the present ones are sent in the order client
// certificate, client key, root CA. The result lists a failure line per failed item, in the
// order clientKey, clientCert, rootCA, with `sn` the item's name and `msg` the printer's or
// the print service's message. A printer that stops answering gets no further items: the
// silent item and those not sent after it are listed.
QCoro::Task<SinglePrinterTaskCommonResult<InfoItem>>
singlePrinterWriteCertificateTask(AppContext &context, SinglePrinterTaskParams params);

// One printer's server identity. `params.data` is a map with "username", "password" and
// "domain": "unlock_para", the three text keys (each answer kept), "save_param_zone" and
// "reset_printer". Failure lines carry the translated "username", "pwd" or "domain". The
// password stays out of every log line.
QCoro::Task<SinglePrinterTaskCommonResult<InfoItem>>
singlePrinterWriteServerSetupTask(AppContext &context, SinglePrinterTaskParams params);
