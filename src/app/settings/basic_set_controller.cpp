/*
 * Backs the basic settings page: one DynamicFormController over m_formData, filled by draw from
 * the model configuration's BasicSettingList, plus a button row that depends on how many printers
 * are selected. connectPrinterCount events are compared with m_previousCount to choose between a
 * full redraw (pageChanged), a button-only update (buttonsChanged) and nothing. A model change
 * clears the values and redraws. setting and read hand off to the shared form actions. storage and
 * load move the form values to and from a JSON backup file, checked against the selected printers'
 * models.
 */
#include "app/settings/basic_set_controller.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/printers/reconnect.h"
#include "app/settings/form_actions.h"
#include "app/settings/settings_common.h"
#include "core/base/log_utils.h"
#include "core/base/regular_file.h"
#include "core/forms/form_parser.h"
#include "core/i18n/translator.h"
#include "core/modelconfig/system_config.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <QSaveFile>
#include <QSet>

namespace {

// Compact UTF-8 JSON of the object, used only for the log line after a backup is written.
QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

BasicSetController::BasicSetController(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_form(context, m_formData)
    , m_previousCount(int(context.printers().batchIdsList.size()))
{
    // The basic form is editable and shows per-item buttons; the port module forms do not show
    // them.
    m_form.readOnly = false;
    m_form.showItemButtons = true;
    connect(&m_context.printers(), &HttpApi::connectPrinterCount, this,
            &BasicSetController::onConnectPrinterCount);
    // The page is built once per login: another model brings its own fields, and the values
    // read from the printer before are not this model's.
    connect(&m_context, &AppContext::selectedModelChanged, this, [this] {
        m_formData.clear();
        m_form.reset();
        draw();
        emit pageChanged();
    });
    draw();
}

BasicSetController::~BasicSetController() = default;

void BasicSetController::draw()
{
    m_locale = settings::currentLocale();
    const QJsonValue list
        = m_context.systemConfig().getBasicConfig().value(QStringLiteral("BasicSettingList"));
    // Fields are parsed anew on every draw from the current locale and the connected printer's
    // dpi. draw itself never clears m_formData.
    m_form.setFields(parseForm(settings::formItemsText(list), m_locale, m_context.connectedPrinterDpi));
    getButtonList();
}

void BasicSetController::getButtonList()
{
    // The order is fixed: setting, read (only with exactly one printer), load, storage. With 0 or
    // 2 or more printers the row is setting, load, storage.
    QStringList buttons {QStringLiteral("setting")};
    if (m_context.printers().batchIdsList.size() == 1)
        buttons << QStringLiteral("read");
    buttons << QStringLiteral("load") << QStringLiteral("storage");
    m_buttons = buttons;
}

void BasicSetController::onConnectPrinterCount(int count)
{
    const int previous = m_previousCount;
    bool redraw = false;
    // This first test tracks crossing between one and several printers. For example, 1 to 3 and 0
    // to 2 both redraw, 3 to 1 redraws, and 2 to 4 does not.
    if (previous <= 1 && count >= 2) {
        LogUtils::d(
            QStringLiteral("基础设置监听*****basic refresh ****** one connect change to more connect"));
        redraw = true;
    } else if (previous >= 2 && count <= 1) {
        LogUtils::d(QStringLiteral("基础设置监听*****basic refresh ****** more connect change to one "));
        redraw = true;
    } else {
        LogUtils::d(QStringLiteral("基础设置监听*****basic refresh ****** one or more connect no change"));
    }
    // A selection that starts from none drops the old values and form state. So 0 to 1 clears and
    // redraws, even though the first test did not ask for a redraw.
    if (previous == 0 && count > 0) {
        LogUtils::d(QStringLiteral("基础设置监听*****basic refresh ****** 66 refresh1"));
        m_formData.clear();
        m_form.reset();
        redraw = true;
    } else if (previous == 1 || count == 1) {
        LogUtils::d(QStringLiteral("基础设置监听*****basic refresh ****** 66 refresh2"));
        getButtonList();
        if (!redraw)
            emit buttonsChanged();
    }
    // Updated before the redraw, so anything reading previousCount() on pageChanged sees the new
    // count.
    m_previousCount = count;
    if (redraw) {
        draw();
        emit pageChanged();
    }
}

QCoro::Task<> BasicSetController::setting()
{
    co_await writeFormToPrinters(m_context, m_form);
}

QCoro::Task<> BasicSetController::read()
{
    co_await readFormFromPrinter(m_context, m_form);
}

QJsonObject BasicSetController::backupObject() const
{
    // Password fields stay out of the file (and so out of the log line that shows it): a
    // backup is a plain text file that travels between machines.
    QSet<QString> secret;
    // Password keys are taken from the fields of the form as it is currently drawn.
    for (const FormFieldModel &field : m_form.fields())
        if (field.type == QLatin1String("password"))
            secret.insert(field.key);
    QJsonObject config;
    for (auto it = m_formData.cbegin(); it != m_formData.cend(); ++it)
        if (!secret.contains(it.key()))
            config.insert(it.key(), it.value());
    // For example, with two selected models the result is
    // {"support":["M1","M2"],"config":{"speed":"3"}}.
    return QJsonObject {{QStringLiteral("support"),
                         QJsonArray::fromStringList(settings::selectedModels(m_context.printers()))},
                        {QStringLiteral("config"), config}};
}

QCoro::Task<> BasicSetController::storage()
{
    // The controller can be destroyed while the dialog is open. self then becomes null and the
    // coroutine returns without touching members.
    QPointer<BasicSetController> self(this);
    QStringList filters;
    filters << QStringLiteral("JSON (*.json)");
    QString path
        = co_await m_context.feedback().pickSaveFile(tr_("storage"), QStringLiteral("config.json"), filters);
    if (!self)
        co_return;
    if (path.isEmpty()) {
        LogUtils::d(QStringLiteral("selectedDirectory == null"));
        co_return;
    }
    // A dialog that already added the extension must not get a second one.
    if (!path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive))
        path += QStringLiteral(".json");
    const QJsonObject backup = backupObject();
    // Open, write and commit must all succeed. Otherwise the earlier file at that path stays as it
    // was, and the reason goes to both logs.
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written)
        written = file.write(QJsonDocument(backup).toJson(QJsonDocument::Compact)) >= 0 && file.commit();
    if (!written) {
        const QString reason = file.errorString();
        LogUtils::d(QStringLiteral("saveFile failed -> ") + path + QStringLiteral(" : ") + reason);
        debugLog(QStringLiteral("storage: ") + path + QStringLiteral(": ") + reason);
        // The person sees only the generic storageFail text; the reason is written only to the
        // logs.
        m_context.feedback().toast(tr_("storageFail"));
        co_return;
    }
    LogUtils::d(QStringLiteral("saveFile -> ") + path);
    LogUtils::d(QStringLiteral("formData -> ") + jsonText(backup.value(QStringLiteral("config")).toObject()));
}

QCoro::Task<> BasicSetController::load()
{
    QPointer<BasicSetController> self(this);
    // Reconnection comes before the file dialog, so the selection checked below is the one left
    // after reconnecting.
    co_await reconnect(m_context);
    if (!self)
        co_return;
    QStringList filters;
    filters << QStringLiteral("JSON (*.json)");
    const QString path = co_await m_context.feedback().pickOpenFile(tr_("load"), filters);
    if (!self)
        co_return;
    if (path.isEmpty()) {
        LogUtils::d(QStringLiteral("result == null"));
        co_return;
    }
    QFile file(path);
    // A file that cannot be opened or parsed, or a config that is not an object, ends the load
    // with a log line only. Only a missing support list or an unsupported model produces a toast.
    if (!openRegularFile(file)) {
        LogUtils::d(QStringLiteral("jsonContent error -> ") + file.errorString() + QStringLiteral(" , ")
                    + path);
        co_return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        LogUtils::d(QStringLiteral("jsonContent error -> ") + error.errorString()
                    + QStringLiteral(" , at offset ") + QString::number(error.offset));
        co_return;
    }
    const QJsonObject backup = document.object();
    const QJsonValue support = backup.value(QStringLiteral("support"));
    if (!support.isArray()) {
        m_context.feedback().toast(tr_("formatError"));
        co_return;
    }
    QStringList supported;
    for (const QJsonValue &model : support.toArray())
        supported.append(model.toString());
    // Every selected printer's model must appear in support. The first missing one is named in the
    // toast and nothing is loaded. For example, support ["A"] with printers of models A and B
    // stops at B.
    for (const QString &model : settings::selectedModels(m_context.printers())) {
        if (!supported.contains(model)) {
            m_context.feedback().toast(tr_("noSupportMachine") + model);
            co_return;
        }
    }
    const QJsonValue config = backup.value(QStringLiteral("config"));
    if (!config.isObject()) {
        LogUtils::d(QStringLiteral("jsonContent error -> \"config\" is not an object , ") + path);
        co_return;
    }
    const QJsonObject values = config.toObject();
    // Values are merged: keys in the file overwrite existing ones, keys absent from the file keep
    // their current values, and each value is converted to text with settings::valueText.
    for (auto it = values.begin(); it != values.end(); ++it)
        m_formData.insert(it.key(), settings::valueText(it.value()));
    draw();
    emit pageChanged();
}
