/*
 * Backs the port settings page: one DynamicFormController per entry of kModules, each over its own
 * ModulesConfig values, made active or inactive by draw from the matching section of the model's
 * port configuration. A missing required section turns every module off and is recorded in
 * m_missingSection. Selection-count events rebuild each module's buttons, and startAfresh clears
 * all values when a selection starts from none. A change to the field whose ParamName equals
 * kEncryptionType drives the certificate block through setCertificateValue. setting and read
 * forward one active module's form to the shared form actions.
 */
#include "app/settings/port_set_controller.h"

#include "app/common/app_context.h"
#include "app/settings/form_actions.h"
#include "app/settings/settings_common.h"
#include "core/base/log_utils.h"
#include "core/forms/form_parser.h"
#include "core/modelconfig/system_config.h"

#include <QJsonObject>
#include <QPointer>
#include <QTimer>

namespace {

// One port module: its id, the translation key of its title, and the port-configuration section it
// is built from.
struct ModuleDefinition
{
    const char *id;
    const char *titleKey;
    const char *section;
};

// This order is the order of m_modules and of activeModules(). NetSettingList1 is not in
// requiredSections, so its absence never turns the whole page off.
constexpr ModuleDefinition kModules[] = {
    {"usb", "usbSetting", "USBSettingList"},    {"com", "portSetting", "COMSettingList"},
    {"ble", "bleSetting", "BTSettingList"},     {"net", "netSetting", "NetSettingList"},
    {"net1", "netSetting1", "NetSettingList1"}, {"wifi", "wifiSetting", "WiFiSettingList"},
};

// The ParamName of the field whose chosen option drives the certificate block.
const QString kEncryptionType = QStringLiteral("加密类型");

} // namespace

const QStringList &PortSetController::requiredSections()
{
    // Sections that must be objects while port settings are enabled. They are checked in this
    // order, and only the first missing one is recorded.
    static const QStringList sections {QStringLiteral("USBSettingList"), QStringLiteral("COMSettingList"),
                                       QStringLiteral("BTSettingList"), QStringLiteral("NetSettingList"),
                                       QStringLiteral("WiFiSettingList")};
    return sections;
}

PortSetController::PortSetController(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_certificate(std::make_unique<CertificateDownloadController>(context))
    , m_previousCount(int(context.printers().batchIdsList.size()))
{
    for (const ModuleDefinition &definition : kModules) {
        auto module = std::make_unique<ModulesConfig>();
        module->id = QString::fromLatin1(definition.id);
        module->titleKey = QString::fromLatin1(definition.titleKey);
        module->section = QString::fromLatin1(definition.section);
        // module->values lives inside the heap-allocated ModulesConfig, so its address stays fixed
        // while m_modules grows.
        module->form = std::make_unique<DynamicFormController>(context, module->values);
        module->form->readOnly = false;
        module->form->showItemButtons = false;
        // Every module's onChange goes to onFieldChange, which ignores all fields except the
        // kEncryptionType one.
        module->form->onChange
            = [this](const FormFieldModel &field, const QString &value) { onFieldChange(field, value); };
        m_modules.push_back(std::move(module));
    }
    connect(&m_context.printers(), &HttpApi::connectPrinterCount, this,
            &PortSetController::onConnectPrinterCount);
    // The page is built once per login: another model brings its own port modules.
    connect(&m_context, &AppContext::selectedModelChanged, this, &PortSetController::startAfresh);
    draw();
}

PortSetController::~PortSetController()
{
    // The forms go before the values they point to, and no hook may call back into a
    // controller that is going away.
    for (auto &module : m_modules) {
        module->form->onChange = nullptr;
        module->form.reset();
    }
}

ModulesConfig *PortSetController::module(const QString &id) const
{
    // Linear search by id. It returns nullptr for an unknown id, which getButtonList, setting and
    // read treat as doing nothing.
    for (const auto &module : m_modules)
        if (module->id == id)
            return module.get();
    return nullptr;
}

QStringList PortSetController::activeModules() const
{
    QStringList ids;
    for (const auto &module : m_modules)
        if (module->active)
            ids.append(module->id);
    return ids;
}

void PortSetController::setCertificateValue(const QString &value)
{
    if (m_certificateValue == value)
        return;
    m_certificateValue = value;
    // The certificate controller is updated before the signal, so listeners find it already
    // switched.
    m_certificate->setEncryptionType(value);
    emit certificateValueChanged(value);
}

void PortSetController::draw()
{
    m_locale = settings::currentLocale();
    const QJsonObject port = m_context.systemConfig().getPortConfig();
    m_missingSection.clear();
    // The required-section check runs only when IsEnable is true. When it is false no section
    // counts as missing, and each module still reads its own IsEnable.
    if (port.value(QStringLiteral("IsEnable")).toBool()) {
        for (const QString &section : requiredSections()) {
            if (!port.value(section).isObject()) {
                m_missingSection = section;
                LogUtils::d(QStringLiteral("port settings: the model configuration has no section ")
                            + section);
                break;
            }
        }
    }
    const QJsonObject wifi = port.value(QStringLiteral("WiFiSettingList")).toObject();
    m_downloadCertificate = wifi.value(QStringLiteral("DownloadCertificate"))
                                .toObject()
                                .value(QStringLiteral("IsEnable"))
                                .toBool();
    for (auto &module : m_modules) {
        const QJsonObject section = port.value(module->section).toObject();
        // A module is active only when no required section is missing and its own section has
        // IsEnable true. For example, a configuration without BTSettingList turns off usb and wifi
        // as well.
        module->active = m_missingSection.isEmpty() && section.value(QStringLiteral("IsEnable")).toBool();
        if (module->active)
            module->form->setFields(
                parseForm(settings::formItemsText(section.value(QStringLiteral("ParamList"))), m_locale,
                          m_context.connectedPrinterDpi));
        else
            module->form->setFields({});
        getButtonList(module->id);
    }
}

void PortSetController::getButtonList(const QString &moduleId)
{
    ModulesConfig *target = module(moduleId);
    if (!target)
        return;
    QStringList buttons {QStringLiteral("setting")};
    // Port modules never get load or storage; read appears only with exactly one printer.
    if (m_context.printers().batchIdsList.size() == 1)
        buttons << QStringLiteral("read");
    target->buttons = buttons;
}

void PortSetController::onConnectPrinterCount(int count)
{
    const int previous = m_previousCount;
    // Unlike the basic page, every count change rebuilds the buttons; only a change from 0 to 1 or
    // more clears values.
    const bool newSelection = previous == 0 && count >= 1;
    for (auto &module : m_modules) {
        getButtonList(module->id);
        // Inactive modules get their list updated too, but buttonsChanged is emitted only for
        // active ones.
        if (module->active)
            emit buttonsChanged(module->id);
    }
    // Set before startAfresh, so listeners reacting to pageChanged see the new count.
    m_previousCount = count;
    if (newSelection)
        startAfresh();
}

void PortSetController::startAfresh()
{
    for (auto &module : m_modules) {
        module->values.clear();
        module->form->reset();
    }
    // This also resets the certificate controller's encryption type, unless the value is already
    // empty.
    setCertificateValue(QString());
    draw();
    emit pageChanged();
}

void PortSetController::onFieldChange(const FormFieldModel &field, const QString &value)
{
    if (field.source.value(QStringLiteral("ParamName")).toString() != kEncryptionType)
        return;
    // The chosen value is matched against each option's "value", and the certificate block is set
    // from the matching option's "label". A value with no matching option changes nothing.
    for (const QVariantMap &option : field.hashList) {
        if (option.value(QStringLiteral("value")).toString() != value)
            continue;
        const QString label = option.value(QStringLiteral("label")).toString();
        // The form is still applying the change; the certificate block follows afterwards.
        QTimer::singleShot(0, this, [this, label] { setCertificateValue(label); });
        return;
    }
}

QCoro::Task<> PortSetController::setting(QString moduleId)
{
    ModulesConfig *target = module(moduleId);
    // An unknown id or an inactive module ends the call at once.
    if (!target || !target->active)
        co_return;
    co_await writeFormToPrinters(m_context, *target->form);
}

QCoro::Task<> PortSetController::read(QString moduleId)
{
    ModulesConfig *target = module(moduleId);
    if (!target || !target->active)
        co_return;
    co_await readFormFromPrinter(m_context, *target->form);
}
