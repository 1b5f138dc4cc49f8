#pragma once

#include "app/certificate/certificate_download_controller.h"

#include <QMap>
#include <QWidget>

class InsButton;
class InsInput;
class QGridLayout;

// The certificate download block under the Wi-Fi module of the port settings page: a titled
// panel ("certificateDownload") with the certificate file and its password ("uncompress"), the
// three PEM files and their "write", then the server settings ("serverSetup": user name,
// password, domain) and their own "write". Shown only while the controller is visible (the
// encryption types EAP-TLS and EAP-PEAP). The password fields are masked.
class CertificateDownloadView : public QWidget
{
    Q_OBJECT
public:
    using Field = CertificateDownloadController::Field;

    explicit CertificateDownloadView(CertificateDownloadController &controller, QWidget *parent = nullptr);

    CertificateDownloadController &controller() const { return m_controller; }
    InsInput *input(Field field) const { return m_inputs.value(field); }
    // "..." beside a file field.
    InsButton *pickButton(Field field) const { return m_pickButtons.value(field); }
    InsButton *uncompressButton() const { return m_uncompress; }
    InsButton *certificateWriteButton() const { return m_writeCertificate; }
    InsButton *serverWriteButton() const { return m_writeServer; }

private:
    void refresh();
    InsInput *addRow(QGridLayout *grid, int row, const QString &labelKey, Field field, bool password,
                     InsButton *trailing);

    CertificateDownloadController &m_controller;
    QWidget *m_panel = nullptr;
    QMap<Field, InsInput *> m_inputs;
    QMap<Field, InsButton *> m_pickButtons;
    InsButton *m_uncompress = nullptr;
    InsButton *m_writeCertificate = nullptr;
    InsButton *m_writeServer = nullptr;
};
