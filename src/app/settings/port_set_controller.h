#pragma once

#include "app/certificate/certificate_download_controller.h"
#include "app/forms/dynamic_form_controller.h"
#include "core/forms/form_field_model.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <vector>

class AppContext;

// One communication module of the port settings page.
struct ModulesConfig
{
    QString id; // "usb", "com", "ble", "net", "net1", "wifi"
    QString titleKey; // panel title (localization key)
    QString section; // its section of "ConnectSettingConfig"
    bool active = false; // shown: the section's "IsEnable"
    FormData values; // the module form's values
    std::unique_ptr<DynamicFormController> form;
    QStringList buttons; // "setting", and "read" while exactly one printer is selected
};

// The port settings page (menu key "portSet"): one generated form per communication module
// of the current model configuration's "ConnectSettingConfig", each with its own "setting"
// and "read" buttons. "NetSettingList1" may be missing (the second network module is then
// not shown); every other module section must be there, and a configuration without one is
// reported by name (missingSection()) instead of being drawn.
//
// Choosing an encryption type ("加密类型") in a module form hands the chosen option's label
// to the certificate download block of the Wi-Fi module (certificateValue(), certificate()).
class PortSetController : public QObject
{
    Q_OBJECT
public:
    explicit PortSetController(AppContext &context, QObject *parent = nullptr);
    ~PortSetController() override;

    AppContext &context() const { return m_context; }
    QString locale() const { return m_locale; }
    int previousCount() const { return m_previousCount; }

    // The modules in page order; module(id) is null for an unknown id.
    const std::vector<std::unique_ptr<ModulesConfig>> &modules() const { return m_modules; }
    ModulesConfig *module(const QString &id) const;
    // The ids of the shown modules, in page order.
    QStringList activeModules() const;

    // The first required module section that the port configuration lacks; "" when the
    // configuration is complete or the page is not enabled by it.
    QString missingSection() const { return m_missingSection; }
    // Whether the Wi-Fi module carries the certificate download block.
    bool downloadCertificateEnabled() const { return m_downloadCertificate; }
    // The encryption type chosen last (an option's label), for the certificate block.
    QString certificateValue() const { return m_certificateValue; }
    void setCertificateValue(const QString &value);
    // The certificate download block; it follows the certificate value.
    CertificateDownloadController &certificate() { return *m_certificate; }

    // Takes the port section and the locale afresh and parses the forms of the shown modules.
    void draw();
    // The buttons of one module as they are for the current selection.
    void getButtonList(const QString &moduleId);

    QCoro::Task<> setting(QString moduleId);
    QCoro::Task<> read(QString moduleId);

    // The module sections that every port configuration must hold.
    static const QStringList &requiredSections();

signals:
    void pageChanged();
    void buttonsChanged(const QString &moduleId);
    void certificateValueChanged(const QString &value);

private:
    void onConnectPrinterCount(int count);
    // Forgets what was read and takes the modules of the current model.
    void startAfresh();
    void onFieldChange(const FormFieldModel &field, const QString &value);

    AppContext &m_context;
    std::vector<std::unique_ptr<ModulesConfig>> m_modules;
    QString m_locale;
    QString m_missingSection;
    bool m_downloadCertificate = false;
    QString m_certificateValue;
    std::unique_ptr<CertificateDownloadController> m_certificate;
    int m_previousCount = 0;
};
