/*
 * The controller behind a printer-settings form built from model-defined fields. It keeps the
 * field list and their values in the shared FormData, shows or hides dependent fields through each
 * field's ParamBindList and each option's ItemBindList, and reads values from or writes them to
 * the selected printers. A read goes readData → readFields → printerToRead and dpiForRead →
 * readField for each field, turning lengths in printer dots into millimetres with the DPI. A write
 * starts in submit or submitSpecifiedItem, which turn changed fields into WriteItems, then
 * writeData runs makeSinglePrinterTask for each printer in batchIdsList, records the outcome in
 * the audit trail and shows it. m_state.oldData holds the last read or submitted value of each
 * key, which decides what counts as a change and what a re-shown field gets back; every coroutine
 * keeps a QPointer to itself and stops after a wait once the controller is gone.
 */
#include "app/forms/dynamic_form_controller.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/common/page_operation.h"
#include "app/common/rights.h"
#include "app/printers/reconnect.h"
#include "app/printers/service_check.h"
#include "core/base/log_utils.h"
#include "core/batch/async_task_completer.h"
#include "core/codec/buzzer.h"
#include "core/codec/custom_instruction.h"
#include "core/forms/form_exchange.h"
#include "core/forms/form_parser.h"
#include "core/forms/millimetres.h"
#include "core/i18n/translator.h"
#include "core/printservice/pis_channel.h"
#include "core/printservice/promise.h"
#include "core/storage/audit_trail.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <QCoroTimer>

#include <cmath>
#include <stdexcept>

namespace {

// An error that ends a whole read or write; its text is logged.
struct FormError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Every call here is on the read path, where readData catches the FormError as a std::exception,
// hides the loading overlay, toasts "readFail" and logs the text.
[[noreturn]] void raise(const QString &reason)
{
    throw FormError(reason.toStdString());
}

// A length item has RangeType equal to the number 2 and a GetDPIType that is not the number 0. A
// missing or non-number GetDPIType counts as "not 0", so {"RangeType":2} alone qualifies while
// {"GetDPIType":0,"RangeType":2} does not.
bool isMillimetreItem(const QJsonObject &source)
{
    const QJsonValue getDpiType = source.value(QStringLiteral("GetDPIType"));
    const QJsonValue rangeType = source.value(QStringLiteral("RangeType"));
    return !(getDpiType.isDouble() && getDpiType.toDouble() == 0) && rangeType.isDouble()
        && rangeType.toDouble() == 2;
}

// The strings of a JSON array; a value that is not an array gives an empty list, and an entry that
// is not a string gives an empty string.
QStringList textList(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &entry : value.toArray())
        out.append(entry.toString());
    return out;
}

// Trims first, so " 12.5 " gives 12.5; text that does not parse, or parses to an infinite or NaN
// value, gives nullopt, so callers need not check finiteness themselves.
std::optional<double> number(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A number of dots or millimetres as the whole number the printer or the form takes,
// halves away from zero.
QString rounded(double value)
{
    // Example: 2.5 → "3", -2.5 → "-3", 2.4 → "2"; the cast to qint64 follows the rounding, so no
    // fraction is left in the text.
    return QString::number(qint64(std::round(value)));
}

// Follow-up command names: each once, in order of first appearance, "reset_printer" last
// because it restarts the printer and would swallow whatever came after it.
QStringList orderFollowUps(const QStringList &names)
{
    QStringList ordered;
    bool reset = false;
    // Example: ["a", "reset_printer", "b", "a"] gives ["a", "b", "reset_printer"]; several
    // "reset_printer" entries still give a single one at the end.
    for (const QString &name : names) {
        if (name == QLatin1String("reset_printer"))
            reset = true;
        else if (!ordered.contains(name))
            ordered.append(name);
    }
    if (reset)
        ordered.append(QStringLiteral("reset_printer"));
    return ordered;
}

// The resolution one printer's write converts millimetre lengths with.
struct WriteDpi
{
    // The parsed resolution; 0 when the text is empty or not an integer.
    int dpi = 0;
    // True only for a positive integer, the only case in which lengths are converted.
    bool convert = false;
    // A model that names a DPI field but whose printer did not tell its resolution: a length
    // sent unconverted would set the printer to a wrong size, so such fields are not sent.
    bool unknown = false;
};

// Example: "300" gives dpi 300, convert true, unknown false; "" or "0" gives convert false, and
// unknown is true only when the system config has a DPI form item, so a model without one sends
// its lengths as typed.
WriteDpi writeDpi(const QString &dpiText, const SystemConfig &config)
{
    WriteDpi out;
    bool ok = false;
    out.dpi = dpiText.trimmed().toInt(&ok);
    out.convert = ok && out.dpi > 0;
    out.unknown = !out.convert && findDpiFormItem(config).has_value();
    return out;
}

// Parameters are locked until unlocked; only key writes ("FunctionType" 1) need it.
bool needsUnlock(const QList<WriteItem> &items)
{
    // Only a FunctionType that is the JSON number 1 counts; a string "1" or a missing key does not
    // ask for the unlock command.
    return std::any_of(items.cbegin(), items.cend(), [](const WriteItem &item) {
        const QJsonValue type = item.source.value(QStringLiteral("FunctionType"));
        return type.isDouble() && type.toDouble() == 1;
    });
}

// A millimetre item's value as this printer's dots, or why it is not sent.
Expected<QString> lengthForPrinter(const WriteItem &item, const WriteDpi &dpi)
{
    // The model expects a conversion but this printer's DPI is unknown: the item fails for this
    // printer and is not sent.
    if (dpi.unknown)
        return fail(QStringLiteral("dpi is null"));
    // No DPI form item in the model and no resolution: the value goes as the person typed it.
    if (!dpi.convert)
        return item.value;
    // The millimetre text must be a number; "abc" makes the item fail with a message naming the
    // value.
    const std::optional<double> millimetres = number(item.value);
    if (!millimetres)
        return fail(QStringLiteral("\"%1\" is not a number").arg(item.value));
    // Converted with this printer's own resolution, not the one the form was read with, because
    // printers in one batch may differ.
    const qint64 dots = millimetresToDots(*millimetres, dpi.dpi);
    // The range shown is that of the first printer; one of another resolution may take less.
    // Its own range decides, and a value beyond it is not sent.
    const QJsonValue minDots = item.source.value(QStringLiteral("Min"));
    const QJsonValue maxDots = item.source.value(QStringLiteral("Max"));
    // Min and Max are printer dots; both 0 means no range (as in valueProblem and
    // applyMillimetreRange), so the check runs only when at least one of them is non-zero.
    if (minDots.isDouble() && maxDots.isDouble() && (minDots.toDouble() != 0 || maxDots.toDouble() != 0)
        && (dots < minDots.toDouble() || dots > maxDots.toDouble())) {
        // The message shows this printer's own limits back in millimetres, so the person sees the
        // range that refused the value.
        const MillimetreRange own = millimetreRange(minDots.toDouble(), maxDots.toDouble(), dpi.dpi);
        return fail(
            trKey(QStringLiteral("outOfPrinterRange"))
                .replace(QStringLiteral("{value}"), item.value)
                .replace(QStringLiteral("{range}"), QStringLiteral("%1–%2 mm").arg(own.min).arg(own.max)));
    }
    // The dots as a whole number, which is what the printer takes.
    return QString::number(dots);
}

// The command names of a form item's "FollowUp" text ("a;b").
QStringList followUpNames(const QString &followUp)
{
    QStringList names;
    // Example: " a ; ;b" splits into [" a ", " ", "b"]; the whitespace-only entry is dropped and
    // the rest trimmed, giving ["a", "b"].
    for (const QString &name : followUp.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!name.trimmed().isEmpty())
            names.append(name.trimmed());
    return names;
}

} // namespace

DynamicFormController::DynamicFormController(AppContext &context, FormData &formData, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_formData(formData)
{
}

// Takes a fresh field list (a redraw), re-marks lengths still waiting for a DPI, recomputes the
// buzzer key and its children, and restores visibility from the current values.
void DynamicFormController::setFields(QList<FormFieldModel> fields)
{
    m_fields = std::move(fields);
    // lengthsWithoutDpi lives in m_state and survives the redraw, while the new fields arrive
    // without the read-only mark and tip.
    for (FormFieldModel &field : m_fields)
        if (m_state.lengthsWithoutDpi.contains(field.key))
            markLengthWithoutDpi(field);
    m_state.buzzerKey = getBuzzerKey(m_fields);
    m_state.buzzerChildList = readBuzzerListFormField(m_fields);

    // A redraw brings freshly parsed fields whose dependents start hidden; show again those
    // that the parents' current values show, without touching any value.
    QSet<QString> dependents;
    // Every key named in any ParamBindList is a dependent; only parents that no other field binds
    // start the walk, so a dependent parent is judged only after its own parent has decided
    // whether it is hidden.
    for (const FormFieldModel &field : std::as_const(m_fields))
        for (const QString &key : textList(field.source.value(QStringLiteral("ParamBindList"))))
            dependents.insert(key);
    // One visited set for all roots: a field reached from one root is not walked again from
    // another, and a loop in the bind lists ends.
    QSet<QString> visited;
    for (const FormFieldModel &field : std::as_const(m_fields)) {
        if (field.hasBindChildren && !dependents.contains(field.key))
            applyVisibility(field.key, m_formData.value(field.key), visited);
    }
    emit changed();
}

// Sets hidden on each field bound to parentKey: it is shown only when the ItemBindList of the
// option matching value names it. Unlike applyBindings it touches no value; a hidden child with
// dependents is walked with an empty value so its own dependents follow.
void DynamicFormController::applyVisibility(const QString &parentKey, const QString &value,
                                            QSet<QString> &visited)
{
    // Guards against loops in the bind lists and against walking a parent twice.
    if (visited.contains(parentKey))
        return;
    visited.insert(parentKey);
    const qsizetype parent = indexOf(parentKey);
    if (parent < 0)
        return;
    const QJsonObject source = m_fields.at(parent).source;
    const QStringList bound = textList(source.value(QStringLiteral("ParamBindList")));
    const QStringList shown = itemBindList(source, value);
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (!bound.contains(m_fields.at(i).key))
            continue;
        m_fields[i].hidden = !shown.contains(m_fields.at(i).key);
        if (m_fields.at(i).hasBindChildren)
            applyVisibility(m_fields.at(i).key,
                            m_fields.at(i).hidden ? QString() : m_formData.value(m_fields.at(i).key),
                            visited);
    }
}

// The ItemBindList of the first HashList option whose HashValue, through optionValue, equals
// value; no match gives an empty list, which hides every field bound to the parent.
QStringList DynamicFormController::itemBindList(const QJsonObject &source, const QString &value)
{
    for (const QJsonValue &entry : source.value(QStringLiteral("HashList")).toArray()) {
        const QJsonObject option = entry.toObject();
        if (optionValue(option.value(QStringLiteral("HashValue"))) == value)
            return textList(option.value(QStringLiteral("ItemBindList")));
    }
    return {};
}

// A linear search by exact key; -1 when absent. Callers look an index up again after each wait
// because the list may have been replaced by a redraw.
qsizetype DynamicFormController::indexOf(const QString &key) const
{
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).key == key)
            return i;
    return -1;
}

// Returns copies, so a caller's list does not follow later changes to hidden.
QList<FormFieldModel> DynamicFormController::visibleFields() const
{
    QList<FormFieldModel> out;
    for (const FormFieldModel &field : m_fields)
        if (!field.hidden)
            out.append(field);
    return out;
}

// Without a buzzer field in the model no key is a buzzer sub-field, whatever the child list holds.
bool DynamicFormController::isBuzzerChild(const QString &key) const
{
    return !m_state.buzzerKey.isEmpty() && checkISBuzzerChild(key, m_state.buzzerChildList);
}

// A per-field write button needs buttons on, a writable form and field, a field that is not a
// buzzer sub-field (those travel inside the buzzer field's value) and a field not left out of the
// current batch.
bool DynamicFormController::showsSettingButton(const FormFieldModel &field) const
{
    return showItemButtons && !readOnly && !field.isReadOnly && !isBuzzerChild(field.key)
        && !leftOutOfBatch(field);
}

// A field not marked isAllowAll is written to one printer at a time; with two or more printers in
// the batch it is left out. Example: batch of 1 → false, batch of 3 → true.
bool DynamicFormController::leftOutOfBatch(const FormFieldModel &field) const
{
    return !field.isAllowAll && m_context.printers().batchIdsList.size() >= 2;
}

// Reading one field is offered only while exactly one printer is connected.
bool DynamicFormController::showsReadButton(const FormFieldModel &field) const
{
    return showItemButtons && m_context.printers().connectIdsList.size() == 1 && !isBuzzerChild(field.key);
}

// Decided by the parameter name containing the text the code looks for, not by the field's type.
bool DynamicFormController::showsScanWifi(const FormFieldModel &field)
{
    return field.paramName.contains(QStringLiteral("WIFI名称"));
}

// An unknown key is ignored. A lone "-" in a number field is stored as empty; only a select runs
// the bindings, select and radioGroup emit changed, and other types store silently.
void DynamicFormController::setValue(const QString &key, const QString &value)
{
    const qsizetype index = indexOf(key);
    if (index < 0)
        return;
    const FormFieldModel field = m_fields.at(index);
    if (field.type == QLatin1String("inputNumber") && value == QLatin1String("-"))
        m_formData.insert(key, QString());
    else
        m_formData.insert(key, value);
    if (field.type == QLatin1String("select")) {
        emit changed();
        handleChange(field);
    } else if (field.type == QLatin1String("radioGroup")) {
        emit changed();
    }
}

// With oldData emptied, the next submit treats every non-empty value as a change.
void DynamicFormController::reset()
{
    m_formData.clear();
    m_state.oldData.clear();
    emit changed();
}

// The key is copied before the bindings run, because they may write into the very element `field`
// refers to.
void DynamicFormController::handleChange(const FormFieldModel &field)
{
    // `field` may be an element of m_fields, which the bindings change.
    const QString key = field.key;
    QSet<QString> visited;
    applyBindings(key, visited);
    emit changed();
}

// Walks the fields bound to key and, unlike applyVisibility, rewrites their values: a hidden child
// gets "", a shown child without a remembered value loses its key, and a shown child with one gets
// it back, clamped to its range.
void DynamicFormController::applyBindings(const QString &key, QSet<QString> &visited)
{
    // A model whose bind lists form a loop would otherwise recurse without end.
    if (visited.contains(key))
        return;
    visited.insert(key);
    const qsizetype index = indexOf(key);
    if (index < 0)
        return;
    const FormFieldModel field = m_fields.at(index);
    LogUtils::d(QStringLiteral("*** handleChange ***   field.label--------------> ") + field.label);
    const QString value = m_formData.value(field.key);
    // The optional hook is called for the changed field and again for each dependent parent
    // reached below, each with its current value.
    if (onChange)
        onChange(field, value);

    const QStringList bound = textList(field.source.value(QStringLiteral("ParamBindList")));
    // A field that binds nothing ends the walk once the hook has run.
    if (bound.isEmpty())
        return;
    const QStringList shown = itemBindList(field.source, value);
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        FormFieldModel &child = m_fields[i];
        if (!bound.contains(child.key))
            continue;
        child.hidden = !shown.contains(child.key);
        if (child.hidden) {
            // Hidden fields are skipped by submit, so the empty value is never written.
            m_formData.insert(child.key, QString());
        } else if (!m_state.oldData.contains(child.key)) {
            // Removing the key leaves value() returning an empty string, so the field shows as
            // blank.
            m_formData.remove(child.key);
        } else {
            QString restored = m_state.oldData.value(child.key);
            // A restored number stays within the field's range; a field with only one end
            // is held to that end.
            if (child.type == QLatin1String("inputNumber") && !restored.isEmpty()) {
                // Only a parsable number is clamped; "abc" is restored as it is.
                if (const std::optional<double> n = number(restored)) {
                    double limited = *n;
                    if (child.min && limited < *child.min)
                        limited = *child.min;
                    if (child.max && limited > *child.max)
                        limited = *child.max;
                    // Replaced only when clamped, so "5.0" inside the range keeps its text.
                    // Example: min 1, max 100, restored "150" gives "100"; "-3" gives "1". The
                    // cast to qint64 drops any fraction of the limit.
                    if (limited != *n)
                        restored = QString::number(qint64(limited));
                }
            }
            m_formData.insert(child.key, restored);
        }
        if (child.hasBindChildren)
            applyBindings(child.key, visited);
    }
}

// readField clears the read-only mark again once a read finds the DPI known.
void DynamicFormController::markLengthWithoutDpi(FormFieldModel &field)
{
    field.isReadOnly = true;
    field.tip = trKey(QStringLiteral("lengthNeedsDpi"));
}

// A single-field read is refused while another single read runs and sets m_state.reading for its
// length; a full read neither checks nor sets the flag. The flag is cleared only while the
// controller still exists.
QCoro::Task<> DynamicFormController::readData(bool single, QString key)
{
    if (single) {
        if (m_state.reading)
            co_return;
        m_state.reading = true;
    }
    const QPointer<DynamicFormController> self(this);
    // An unreachable print service ends the read at once, clearing the single-read flag.
    if (!co_await printServiceReachable(m_context)) {
        if (self && single)
            m_state.reading = false;
        co_return;
    }
    if (!self)
        co_return;
    try {
        // Any exception from the read, including a FormError from raise, ends the whole read with
        // one toast.
        co_await readFields(single, key);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        const QString error = QString::fromUtf8(e.what());
        m_context.feedback().hideLoading();
        m_context.feedback().toast(trKey(QStringLiteral("readFail")));
        LogUtils::d(QStringLiteral("error:") + error + QStringLiteral(", ")
                    + QStringLiteral("DynamicFormController::readData"));
        debugLog(error);
    }
    if (single && self)
        m_state.reading = false;
}

QCoro::Task<> DynamicFormController::readFields(bool single, QString key)
{
    // The page, and this controller with it, may go at every wait (logout); the context
    // outlives both.
    const QPointer<DynamicFormController> self(this);
    AppContext &context = m_context;
    const std::optional<QString> printerId = co_await printerToRead();
    // No printer to read (an empty selection) ends the read; printerToRead has already hidden the
    // overlay.
    if (!self || !printerId)
        co_return;
    const std::optional<QString> dpiText = co_await dpiForRead(*printerId);
    if (!self || !dpiText)
        co_return;
    // An empty or non-integer DPI text gives 0 dots.
    const ReadDpi dpi {*dpiText, dpiText->trimmed().toInt()};
    // Lengths count as unknown only when the model names a DPI field; without one, values are
    // shown as the printer gives them.
    const bool lengthsUnknown = dpi.dots <= 0 && findDpiFormItem(m_context.systemConfig()).has_value();
    QList<InfoItem> failures;

    // The list may be replaced while a read waits (a redraw); walk a copy of the keys.
    const QList<FormFieldModel> fields = m_fields;
    for (qsizetype j = 0; j < fields.size(); ++j) {
        const FormFieldModel &field = fields.at(j);
        // Keys are matched without regard to letter case; the loop stops after the first match.
        if (single && field.key.toUpper() != key.toUpper())
            continue;
        // A buzzer sub-field is not read by itself: its value arrives inside the buzzer field's
        // answer (storeReadValue).
        if (isBuzzerChild(field.key))
            continue;
        // The "first" flag is true only for the field at index 0 of the list; it is passed on as
        // makeFormItemTask's clearBuffer.
        co_await readField(*printerId, field, j == 0, dpi, lengthsUnknown, failures);
        if (!self)
            co_return;
        if (single)
            break;
    }

    // Failures are listed in one dialog; the success toast is shown only after a full read without
    // failures.
    context.feedback().hideLoading();
    if (!failures.isEmpty())
        context.feedback().showInfoList(trKey(QStringLiteral("readFail")), failures);
    else if (!single)
        context.feedback().toast(trKey(QStringLiteral("readSuccess")));
}

// Reconnects first, so the ids are fresh, then reads from the first printer of the selection,
// mapped to its print-service id.
QCoro::Task<std::optional<QString>> DynamicFormController::printerToRead()
{
    const QPointer<DynamicFormController> self(this);
    AppContext &context = m_context;
    HttpApi &api = context.printers();
    co_await reconnect1(context);
    if (!self)
        co_return std::nullopt;
    // An empty selection hides the overlay and gives no printer.
    if (api.batchIdsList.isEmpty()) {
        LogUtils::d(QStringLiteral("重连1batchIdsList是空的"));
        m_context.feedback().hideLoading();
        co_return std::nullopt;
    }
    const QString printerId = api.printerIdMap.value(api.batchIdsList.first());

    LogUtils::d(QStringLiteral("---- clear catch start ----"));
    // A read whose reply is not looked at, logged as clearing, runs before any field is read; only
    // the wait matters here.
    const ServiceReply cleared = co_await getReadData(printerId, 1);
    Q_UNUSED(cleared);
    if (!self)
        co_return std::nullopt;
    LogUtils::d(QStringLiteral("---- clear catch end ----"));
    co_return printerId;
}

QCoro::Task<std::optional<QString>> DynamicFormController::dpiForRead(QString printerId)
{
    // Lengths are shown in millimetres, converted with the printer's DPI. When the shell could
    // not read it, it is asked again; when it is still unknown, a length would show printer
    // dots as millimetres and a value edited from it would be converted again on the write,
    // so such fields show nothing and are not offered for writing.
    const QPointer<DynamicFormController> self(this);
    AppContext &context = m_context;
    HttpApi &api = context.printers();
    // Starts from the DPI the context holds for the connected printer.
    QString dpiText = context.connectedPrinterDpi;
    // Example: "300 " → true, "0", "" or "abc" → false.
    const auto known = [](const QString &text) { return text.trimmed().toInt() > 0; };
    // The DPI is asked for again only when it is unknown and the model has a DPI field; without
    // one, lengths are never converted and the DPI is not needed.
    if (!known(dpiText) && findDpiFormItem(m_context.systemConfig())) {
        // An if, not a conditional expression: g++ 12 mishandles the temporaries of a
        // co_await inside ?:.
        const DpiReader reader = dpiReader;
        QString again;
        if (reader)
            again = co_await reader(printerId);
        else
            again = co_await readDpiByConfig(m_context.systemConfig(), printerId);
        if (!self)
            co_return std::nullopt;
        LogUtils::d(QStringLiteral("***readData***   DPI unknown at selection, read again: ") + again);
        // A still-unknown answer leaves the old text, which the caller then treats as unknown.
        if (known(again)) {
            dpiText = again.trimmed();
            // Stored back into the context only if this printer is still first in the selection,
            // since the selection may change during the wait.
            if (api.printerIdMap.value(api.batchIdsList.value(0)) == printerId)
                context.connectedPrinterDpi = dpiText;
        }
    }
    // The text may still be unknown; nullopt means only that the controller went away.
    co_return dpiText;
}

QCoro::Task<> DynamicFormController::readField(QString printerId, FormFieldModel field, bool first,
                                               ReadDpi dpi, bool lengthsUnknown, QList<InfoItem> &failures)
{
    LogUtils::d(QStringLiteral("************************** read  ") + field.label
                + QStringLiteral(" start **************************"));
    // A field whose definition does not parse ends the whole read with its label in the message.
    const Expected<FormItemConfig> config = FormItemConfig::fromSource(field.source);
    if (!config)
        raise(field.label + QStringLiteral(": ") + config.error());

    // With no DPI, a length is left empty, made read-only and listed as a failure rather than
    // shown in printer dots.
    if (lengthsUnknown && isMillimetreItem(field.source)) {
        leaveLengthUnread(field, failures);
        co_return;
    }
    // QSet::remove reports whether the key was there, i.e. whether the field had been locked for
    // want of a DPI.
    if (m_state.lengthsWithoutDpi.remove(field.key)) {
        // Known again: the field is offered as its definition says.
        // Its tip and range follow from the DPI below.
        if (const qsizetype index = indexOf(field.key); index >= 0)
            m_fields[index].isReadOnly = field.source.value(QStringLiteral("IsReadOnly")).toBool();
    }

    const QPointer<DynamicFormController> self(this);
    WriteItem item;
    item.key = field.key;
    item.source = field.source;
    const Result result = co_await makeFormItemTask(printerId, item, Type::read, first);
    if (!self)
        co_return;

    // The value is stored even after a failed read, so the field shows what the read gave back.
    storeReadValue(field, shownLength(field, *config, dpi, result.data), result.success);
    const qsizetype index = indexOf(field.key);
    if (index >= 0) {
        // The element is looked up again after the wait; its range and tip follow the DPI, and the
        // bindings then run with the new value.
        applyMillimetreRange(field, *config, dpi, m_fields[index]);
        handleChange(m_fields.at(index));
    } else {
        // The field left the list during the wait (a redraw); only the value is kept.
        emit changed();
    }

    if (!result.success)
        failures.append(InfoItem {field.label, result.msg});
    LogUtils::d(QStringLiteral("************************** read ") + field.label
                + QStringLiteral(" end **************************"));
}

// Value and oldData are both empty, so submit sees no change; the key is remembered so a redraw
// keeps the field locked.
void DynamicFormController::leaveLengthUnread(const FormFieldModel &field, QList<InfoItem> &failures)
{
    LogUtils::d(QStringLiteral("***readData***   no DPI, the length is not read: ") + field.label);
    m_formData.insert(field.key, QString());
    m_state.oldData.insert(field.key, QString());
    m_state.lengthsWithoutDpi.insert(field.key);
    if (const qsizetype index = indexOf(field.key); index >= 0)
        markLengthWithoutDpi(m_fields[index]);
    failures.append(InfoItem {field.label, trKey(QStringLiteral("lengthNeedsDpi"))});
    emit changed();
}

// Printer dots become millimetres: dots / DPI × 25.4, rounded. Example: 600 dots at 300 DPI is 2
// inches, 50.8 mm, shown as "51". The value passes unchanged when there is no DPI text, the item
// is not RangeType 2, the value is empty, or the DPI is not positive.
QString DynamicFormController::shownLength(const FormFieldModel &field, const FormItemConfig &config,
                                           const ReadDpi &dpi, QString value)
{
    if (dpi.text.isEmpty() || config.rangeType != 2 || value.isEmpty())
        return value;
    if (dpi.dots <= 0) {
        LogUtils::d(QStringLiteral("***readData***   readPrinterDPI<0"));
        return value;
    }
    LogUtils::d(QStringLiteral("***readData***   StartChange data by dpi,old data is->") + value);
    const std::optional<double> dots = number(value);
    // A non-number length ends the whole read.
    if (!dots)
        raise(QStringLiteral("the value \"%1\" of %2 is not a number").arg(value, field.label));
    value = rounded(*dots / dpi.dots * 25.4);
    LogUtils::d(QStringLiteral("***readData***   End Change data by dpi,new data is->") + value);
    return value;
}

void DynamicFormController::storeReadValue(const FormFieldModel &field, const QString &value, bool success)
{
    // A plain field, or a failed read, stores the answer as it is, both as the shown value and as
    // the remembered one.
    if (!isBuzzerFormItem(field.source) || !success) {
        m_formData.insert(field.key, value);
        m_state.oldData.insert(field.key, value);
        return;
    }
    // The buzzer's answer holds four bytes: the field's own, then one per child field.
    for (int i = 0; i < 4; ++i) {
        const Expected<QString> byte = getBuzzerData(value, i);
        if (!byte)
            raise(field.label + QStringLiteral(": ") + byte.error());
        if (i == 0) {
            m_formData.insert(field.key, *byte);
            m_state.oldData.insert(field.key, *byte);
        } else if (i < m_state.buzzerChildList.size() + 1) {
            m_state.oldData.insert(m_state.buzzerChildList.at(i - 1), *byte);
        }
    }
}

void DynamicFormController::applyMillimetreRange(const FormFieldModel &field, const FormItemConfig &config,
                                                 const ReadDpi &dpi, FormFieldModel &target)
{
    // No range is set without a DPI text, for items not converted by DPI or not RangeType 2, or
    // for a DPI below 1.
    if (dpi.text.isEmpty() || config.getDPIType == 0 || config.rangeType != 2 || dpi.dots < 1)
        return;
    const QJsonValue minDots = field.source.value(QStringLiteral("Min"));
    const QJsonValue maxDots = field.source.value(QStringLiteral("Max"));
    // A convertible length needs numeric Min and Max; without them the whole read ends.
    if (!minDots.isDouble() || !maxDots.isDouble())
        raise(field.label + QStringLiteral(": \"Min\" or \"Max\" is missing or not a number"));
    // Minimum rounded up, maximum down: a value inside the shown range is sent as dots
    // inside the printer's range.
    const MillimetreRange range = millimetreRange(minDots.toDouble(), maxDots.toDouble(), dpi.dots);
    const int min = range.min;
    const int max = range.max;
    target.min = min;
    target.max = max;
    target.tip
        = (min == 0 && max == 0) ? QStringLiteral("mm") : QStringLiteral("(%1-%2mm)").arg(min).arg(max);
}

QString DynamicFormController::valueProblem(const FormFieldModel &field, const QString &value)
{
    // An empty value is left to the required check in submit.
    if (value.isEmpty())
        return QString();
    if (field.type == QLatin1String("inputNumber")) {
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        // A value that is not an integer is not judged here ("12.5" passes), and limits of 0 and 0
        // mean no range.
        const bool noRange = field.min && field.max && *field.min == 0 && *field.max == 0;
        if (!ok || noRange)
            return QString();
        // Example: min 1, max 10, value "12" gives a message with the range "1–10"; with only a
        // minimum of 1 the range reads "≥ 1".
        if ((field.min && n < *field.min) || (field.max && n > *field.max)) {
            QString range;
            if (field.min && field.max)
                range = QStringLiteral("%1–%2").arg(*field.min).arg(*field.max);
            else if (field.min)
                range = QStringLiteral("≥ %1").arg(*field.min);
            else
                range = QStringLiteral("≤ %1").arg(*field.max);
            return trKey(QStringLiteral("valueOutOfRange"))
                .replace(QStringLiteral("{field}"), field.label)
                .replace(QStringLiteral("{value}"), value)
                .replace(QStringLiteral("{range}"), range);
        }
        return QString();
    }
    if (field.type == QLatin1String("ip")) {
        // All four parts, each 0 to 255; an address left wholly empty is for the required check.
        const QStringList parts = value.split(QLatin1Char('.'));
        bool valid = parts.size() == 4;
        bool allEmpty = true;
        for (const QString &part : parts) {
            bool ok = false;
            const int n = part.toInt(&ok);
            allEmpty = allEmpty && part.isEmpty();
            valid = valid && ok && n >= 0 && n <= 255 && part.size() <= 3;
        }
        if (valid || allEmpty)
            return QString();
        return field.label + QStringLiteral(": ")
            + trKey(QStringLiteral("invalidIpAddress")).replace(QStringLiteral("{value}"), value);
    }
    return QString();
}

// The label of the first option whose value text equals value; a value matching no option is shown
// as it is.
QString DynamicFormController::shownValue(const FormFieldModel &field, const QString &value)
{
    // A choice reads as its label, not as the number the printer stores.
    for (const QVariantMap &option : field.hashList)
        if (option.value(QStringLiteral("value")).toString() == value)
            return option.value(QStringLiteral("label")).toString();
    return value;
}

void DynamicFormController::recordWrite(qint64 id, const QList<WriteItem> &items, const QList<Result> &failed,
                                        const QString &error)
{
    // The audit line names the printer by name and serial number when it is still known, otherwise
    // by its id.
    const std::optional<Item> printer = m_context.printers().getPrinterInfoById(id);
    const QString name = printer
        ? AuditTrail::printerName(printer->deviceRecord.name, printer->deviceRecord.sn.value_or(QString()))
        : QString::number(id);
    QSet<QString> failedKeys;
    QStringList failures;
    // Each refused field is named by its label when the field is still in the list, otherwise by
    // its key.
    for (const Result &result : failed) {
        const qsizetype index = indexOf(result.key);
        failedKeys.insert(result.key);
        const QString label = index >= 0 ? m_fields.at(index).label : result.key;
        failures.append(label.isEmpty() ? result.msg : label + QStringLiteral(": ") + result.msg);
    }
    if (!error.isEmpty())
        failures.append(error);
    QList<AuditTrail::Change> changes;
    // A printer that failed as a whole took nothing.
    if (error.isEmpty()) {
        // Only fields that were taken are recorded; a field missing from the list is skipped.
        for (const WriteItem &item : items) {
            // The buzzer's sub-fields travel inside the buzzer field's value.
            if (failedKeys.contains(item.key)
                || (isBuzzerChild(item.key) && failedKeys.contains(m_state.buzzerKey)))
                continue;
            const qsizetype index = indexOf(item.key);
            if (index < 0)
                continue;
            const FormFieldModel &field = m_fields.at(index);
            AuditTrail::Change change;
            change.field = field.label;
            change.secret = field.type == QLatin1String("password");
            // A password field is recorded as changed without its old or new value.
            if (!change.secret) {
                // The old value comes from m_writtenFrom, which submit fills before the write and
                // writeData empties after every printer's record.
                change.oldValue = shownValue(field, m_writtenFrom.value(item.key));
                change.newValue = shownValue(field, item.value);
            }
            changes.append(change);
        }
    }
    AuditTrail(m_context.logsCode()).settingsWritten(name, changes, failures);
}

// Collects the changed values of visible, writable fields as WriteItems, after the required and
// value checks. nullopt means nothing is to be written; each check that fails toasts why and
// brings the field into view, except when no field is writable at all.
std::optional<QList<WriteItem>> DynamicFormController::submit()
{
    QList<FormFieldModel> writable;
    m_leftOut.clear();
    for (const FormFieldModel &field : std::as_const(m_fields)) {
        if (field.hidden || field.isReadOnly)
            continue;
        if (!leftOutOfBatch(field))
            writable.append(field);
        else if (m_formData.value(field.key) != m_state.oldData.value(field.key))
            m_leftOut.append(field.label); // changed, but not for several printers at once
    }
    LogUtils::console(QStringLiteral("批量设置的测试") + QString::number(writable.size()));
    // Nothing writable returns without any message.
    if (writable.isEmpty())
        return std::nullopt;

    QStringList missing;
    QString firstMissing;
    // Every missing required field is named, but only the first is brought into view.
    for (const FormFieldModel &field : std::as_const(writable)) {
        if (field.required && m_formData.value(field.key).isEmpty()) {
            LogUtils::d(QStringLiteral("控件内容->") + m_formData.value(field.key));
            LogUtils::d(trKey(QStringLiteral("unNoneTip")) + QStringLiteral("->") + field.label);
            missing.append(field.label);
            if (firstMissing.isEmpty())
                firstMissing = field.key;
        }
    }
    if (!missing.isEmpty()) {
        // Which fields, and the first of them brought into view.
        m_context.feedback().toast(trKey(QStringLiteral("unNoneTip")) + QStringLiteral(": ")
                                   + missing.join(QStringLiteral(", ")));
        emit fieldFocusRequested(firstMissing);
        return std::nullopt;
    }
    // Values are checked in field order and the first problem stops the submit.
    for (const FormFieldModel &field : std::as_const(writable)) {
        const QString problem = valueProblem(field, m_formData.value(field.key));
        if (!problem.isEmpty()) {
            m_context.feedback().toast(problem);
            emit fieldFocusRequested(field.key);
            return std::nullopt;
        }
    }

    QList<WriteItem> items;
    std::optional<WriteItem> buzzerItem;
    for (const FormFieldModel &field : std::as_const(writable)) {
        const QString value = m_formData.value(field.key);
        // Only values that differ from the last read or submitted one are sent.
        if (value == m_state.oldData.value(field.key))
            continue;
        m_writtenFrom.insert(field.key, m_state.oldData.value(field.key));
        // oldData takes the new value here, before any printer is written, and the value it
        // replaces goes to m_writtenFrom for the audit trail.
        m_state.oldData.insert(field.key, value);
        items.append(WriteItem {value, field.key, field.source});
        // A changed buzzer sub-field is sent inside the buzzer field's value, so the buzzer field
        // is queued once as well; the sub-field's own item stays in the list for the audit trail
        // but is skipped when sending.
        if (!buzzerItem && isBuzzerChild(field.key)) {
            const qsizetype buzzer = indexOf(m_state.buzzerKey);
            if (buzzer >= 0)
                buzzerItem = WriteItem {m_formData.value(m_state.buzzerKey), m_state.buzzerKey,
                                        m_fields.at(buzzer).source};
        }
    }
    if (items.isEmpty()) {
        // No change at all: either "nothing changed", or the names of the changed fields that a
        // batch leaves out.
        m_context.feedback().toast(m_leftOut.isEmpty() ? trKey(QStringLiteral("tbNotChangeTip"))
                                                       : trKey(QStringLiteral("notWrittenToSeveral"))
                                           + QStringLiteral(": ") + m_leftOut.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    if (buzzerItem) {
        // The buzzer field is added only if it did not change itself, so it is sent once.
        const bool present = std::any_of(items.cbegin(), items.cend(), [this](const WriteItem &item) {
            return item.key == m_state.buzzerKey;
        });
        if (!present) {
            LogUtils::console(QStringLiteral("蜂鸣器子集改变，全局下发蜂鸣器开关"));
            items.append(*buzzerItem);
        }
    }
    return items;
}

// Writes one field by itself. It refuses a field left out of the batch, a length locked for want
// of a DPI, an empty value and an invalid one; hidden and read-only fields are not checked here.
std::optional<QList<WriteItem>> DynamicFormController::submitSpecifiedItem(const QString &key)
{
    const qsizetype index = indexOf(key);
    if (index < 0)
        return std::nullopt;
    const FormFieldModel &field = m_fields.at(index);
    m_leftOut.clear();
    if (leftOutOfBatch(field)) {
        m_context.feedback().toast(field.label + QStringLiteral(": ")
                                   + trKey(QStringLiteral("onePrinterOnly")));
        return std::nullopt;
    }
    if (m_state.lengthsWithoutDpi.contains(key)) {
        m_context.feedback().toast(trKey(QStringLiteral("lengthNeedsDpi")));
        return std::nullopt;
    }
    const QString value = m_formData.value(key);
    if (value.isEmpty()) {
        m_context.feedback().toast(QStringLiteral("item ") + field.label + QStringLiteral(" is null"));
        return std::nullopt;
    }
    const QString problem = valueProblem(field, value);
    if (!problem.isEmpty()) {
        m_context.feedback().toast(problem);
        emit fieldFocusRequested(key);
        return std::nullopt;
    }
    // As in submit, the old value is kept for the audit trail and oldData takes the new one before
    // the write.
    m_writtenFrom.insert(key, m_state.oldData.value(key));
    m_state.oldData.insert(key, value);
    return QList<WriteItem> {WriteItem {value, key, field.source}};
}

QCoro::Task<> DynamicFormController::settingItem(QString key)
{
    const std::optional<QList<WriteItem>> items = submitSpecifiedItem(key);
    if (!items)
        co_return;
    // The form keeps no busy mark: the overlay alone holds the person back.
    PageOperation operation(this, m_context.feedback(), std::function<void(bool)>(),
                            trKey(QStringLiteral("writing")));
    if (m_context.printers().batchIdsList.isEmpty())
        co_return;
    // A short pause with the overlay up before the write; a page closed meanwhile ends it.
    co_await QCoro::sleepFor(std::chrono::milliseconds(100));
    if (operation.pageGone())
        co_return;
    operation.finish();
    co_await writeData(*items);
}

// A single read already running makes this do nothing.
QCoro::Task<> DynamicFormController::readItem(QString key)
{
    if (m_state.reading)
        co_return;
    co_await readData(true, key);
}

QCoro::Task<> DynamicFormController::scanWifi(QString key)
{
    const QPointer<DynamicFormController> self(this);
    // The name is stored as the hook or readConnectedWifiName gives it, even when empty.
    const WifiNameReader reader = wifiNameReader; // runs from a copy: this may go meanwhile
    QString name;
    if (reader)
        name = co_await reader();
    else
        name = co_await readConnectedWifiName();
    if (!self)
        co_return;
    m_formData.insert(key, name);
    LogUtils::d(QStringLiteral("read wifiName is:") + name);
    emit changed();
}

QCoro::Task<> DynamicFormController::writeData(QList<WriteItem> items)
{
    HttpApi &api = m_context.printers();
    Feedback &feedback = m_context.feedback();
    // Without the right to change printer settings the write stops with a toast.
    if (!rights::mayChangePrinterSettings(m_context)) {
        feedback.hideLoading();
        feedback.toast(tr_("needEditRight"));
        co_return;
    }
    LogUtils::console(QStringLiteral("下载个数") + QString::number(items.size()));
    // No items or no selected printer: the overlay is hidden and nothing is sent.
    if (items.isEmpty() || api.batchIdsList.isEmpty()) {
        feedback.hideLoading();
        co_return;
    }
    const QPointer<DynamicFormController> self(this);
    if (!co_await printServiceReachable(m_context) || !self)
        co_return;
    // The printers' ids must not change under the write: a reconnection that runs (the one
    // after an earlier write, say) ends first, and one that is only due is dropped.
    co_await waitForReconnection(m_context);
    if (!self)
        co_return;
    // Marks a new operation on the printer API; the count read after the write lets the delayed
    // reconnection see whether another operation began meanwhile.
    api.beginOperation();
    // The wait for a reconnection may have emptied the selection.
    if (api.batchIdsList.isEmpty()) {
        feedback.hideLoading();
        co_return;
    }
    try {
        QList<SinglePrinterTaskParams> params;
        // One task per selected printer, each carrying the same items inside a QVariant.
        for (qint64 id : std::as_const(api.batchIdsList))
            params.append(SinglePrinterTaskParams {id, QVariant::fromValue(items)});
        std::function<QCoro::Task<SinglePrinterTaskResult>(SinglePrinterTaskParams)> task
            = [this](SinglePrinterTaskParams p) { return makeSinglePrinterTask(std::move(p)); };
        // Results come back for every printer; only failures are in each result's list.
        const QList<SinglePrinterTaskResult> results = co_await asyncTaskCompleter1(params, task);
        if (!self)
            co_return;

        // The audit trail: what each printer took and what it refused.
        for (const SinglePrinterTaskResult &result : results) {
            QList<Result> failed;
            for (const QVariant &entry : result.list)
                failed.append(entry.value<Result>());
            recordWrite(result.id, items, failed, result.failed ? result.error : QString());
        }
        // Cleared only after all records, since each record reads the old values from it.
        for (const WriteItem &item : std::as_const(items))
            m_writtenFrom.remove(item.key);

        QList<InfoGroupItem> groups;
        // Dialog blocks in the order of the selection, whatever order the printers finished in.
        for (qint64 id : std::as_const(api.batchIdsList)) {
            for (const SinglePrinterTaskResult &result : results) {
                // A printer that took every field and did not fail as a whole gets no block in the
                // dialog.
                if (result.id != id || (result.list.isEmpty() && !result.failed))
                    continue;
                InfoGroupItem group;
                const std::optional<Item> printer = api.getPrinterInfoById(id);
                group.title = printer ? printer->deviceRecord.name : QString::number(id);
                for (const QVariant &entry : result.list) {
                    const Result failed = entry.value<Result>();
                    const qsizetype index = indexOf(failed.key);
                    group.items.append(
                        InfoItem {index >= 0 ? m_fields.at(index).label : failed.key, failed.msg});
                }
                // A failure of the whole printer is added as an item without a label.
                if (result.failed)
                    group.items.append(InfoItem {QString(), result.error});
                groups.append(group);
            }
        }
        // Printers that left the selection while the write ran still have their results.
        for (const SinglePrinterTaskResult &result : results) {
            // Results of printers no longer selected get their blocks after those of the
            // selection, in the order the results came.
            if (api.batchIdsList.contains(result.id) || (result.list.isEmpty() && !result.failed))
                continue;
            InfoGroupItem group;
            const std::optional<Item> printer = api.getPrinterInfoById(result.id);
            group.title = printer ? printer->deviceRecord.name : QString::number(result.id);
            for (const QVariant &entry : result.list) {
                const Result failed = entry.value<Result>();
                const qsizetype index = indexOf(failed.key);
                group.items.append(InfoItem {index >= 0 ? m_fields.at(index).label : failed.key, failed.msg});
            }
            if (result.failed)
                group.items.append(InfoItem {QString(), result.error});
            groups.append(group);
        }

        // No block at all means every printer took every field: a toast instead of a dialog.
        if (groups.isEmpty())
            feedback.toast(writtenText(items, results.size()));
        else
            feedback.showInfoGroup(trKey(QStringLiteral("writeFail")), groups);
        feedback.hideLoading();

        AppContext *context = &m_context;
        const quint64 operations = api.operationCount();
        // With this controller as the context object, the timer's callback is dropped if the
        // controller is destroyed before half a second passes.
        QTimer::singleShot(500, this, [this, context, operations] {
            LogUtils::d(QStringLiteral("0.5秒后执行重连"));
            if (context->printers().operationCount() != operations) {
                // Another read, write or reconnection began meanwhile and reconnects itself;
                // closing its printers now would take their ids from under it.
                LogUtils::d(QStringLiteral("Reconnection after the write skipped: another operation began"));
                emit delayedReconnectDone();
                return;
            }
            // The reconnection runs detached, and delayedReconnectDone is emitted when it
            // finishes, or at once if it was skipped.
            QCoro::connect(reconnect1(*context), this,
                           [this](const QList<connectResult> &) { emit delayedReconnectDone(); });
        });
    } catch (const std::exception &e) {
        // Exceptions during the write end it with one toast and a log line, once the controller is
        // known to exist.
        if (!self)
            co_return;
        const QString error = QString::fromUtf8(e.what());
        feedback.hideLoading();
        feedback.toast(trKey(QStringLiteral("writeFail")));
        LogUtils::d(QStringLiteral("下发异常-----------") + error);
        debugLog(error);
    }
}

QString DynamicFormController::writtenText(const QList<WriteItem> &items, qsizetype printers) const
{
    const QString done = trKey(QStringLiteral("writeSuccess"));
    // For one printer the plain success text is enough.
    if (printers < 2)
        return done;
    // Several printers: what was written, and what was changed but left out, by name.
    QStringList written;
    for (const WriteItem &item : items) {
        const qsizetype index = indexOf(item.key);
        const QString label = index >= 0 ? m_fields.at(index).label : item.key;
        // Labels are listed once each, in the order of the items, so a buzzer sub-field and a
        // field sharing a label appear once. Example: two printers, items A and B, left out C
        // gives "done: A, B" and a second line naming C.
        if (!written.contains(label))
            written.append(label);
    }
    QString text = done + QStringLiteral(": ") + written.join(QStringLiteral(", "));
    if (!m_leftOut.isEmpty())
        text += QStringLiteral("\n") + trKey(QStringLiteral("notWrittenToSeveral")) + QStringLiteral(": ")
            + m_leftOut.join(QStringLiteral(", "));
    return text;
}

QCoro::Task<Result> DynamicFormController::makeFormItemTask(QString printerId, WriteItem item, Type type,
                                                            bool clearBuffer)
{
    // Reads or writes one item through sendData; clearBuffer is passed on unchanged.
    const Result result = co_await sendData(printerId, item.key, item.source, clearBuffer, type, item.value);
    co_return result;
}

Expected<QString> DynamicFormController::packedBuzzerValue(const WriteItem &item) const
{
    // Only sub-fields that hold a value in the form go into the packed value.
    QJsonObject subValues;
    for (const QString &child : std::as_const(m_state.buzzerChildList))
        if (m_formData.contains(child))
            subValues.insert(child, m_formData.value(child));
    QList<QJsonObject> buzzerValues;
    buzzerValues.append(
        QJsonObject {{QStringLiteral("value"), item.value}, {QStringLiteral("source"), item.source}});
    // saveBuzzer packs the buzzer field's value with its sub-fields' values; its failure makes the
    // buzzer item fail for this printer.
    return saveBuzzer(m_state.buzzerChildList, buzzerValues, subValues);
}

QCoro::Task<SinglePrinterTaskResult>
DynamicFormController::makeSinglePrinterTask(SinglePrinterTaskParams params)
{
    // The result's list holds only failures, each a Result inside a QVariant.
    SinglePrinterTaskResult outcome;
    outcome.id = params.id;
    const QList<WriteItem> items = params.data.value<QList<WriteItem>>();
    // The page may go while the printer is written; the rest of this printer's write is then
    // dropped (its result has nobody to be shown to).
    const QPointer<DynamicFormController> self(this);
    // After each wait: if the controller is gone, one failure is added and the caller returns at
    // once.
    const auto gone = [&self, &outcome] {
        if (self)
            return false;
        outcome.list.append(QVariant::fromValue(
            Result::make(QString(), Status::fail, QString(),
                         QStringLiteral("the page closed during the write"), Type::write)));
        return true;
    };
    auto failWith = [&outcome](const QString &key, const QString &msg) {
        outcome.list.append(
            QVariant::fromValue(Result::make(key, Status::fail, QString(), msg, Type::write)));
    };

    // 1. The printer's print-service id.
    const QString printerId = m_context.printers().printerIdMap.value(params.id);
    // A printer without a print-service id gets a single "not connected" failure and is not
    // written.
    if (printerId.isEmpty()) {
        LogUtils::d(QStringLiteral("makeSinglePrinterTask: printer ") + QString::number(params.id)
                    + QStringLiteral(" has no print-service id"));
        failWith(QString(), trKey(QStringLiteral("noConnected")));
        co_return outcome;
    }

    // 2. This printer's own resolution for the lengths given in millimetres.
    const DpiReader reader = dpiReader; // runs from a copy: this may go meanwhile
    QString dpiText;
    if (reader)
        dpiText = co_await reader(printerId);
    else
        dpiText = co_await readDpiByConfig(m_context.systemConfig(), printerId);
    if (gone())
        co_return outcome;
    LogUtils::d(QStringLiteral("*** makeSinglePrinterTask ***  download item,current printer dpi is->")
                + dpiText);
    // The resolution this printer's lengths are converted with, worked out once for all its items.
    const WriteDpi dpi = writeDpi(dpiText, m_context.systemConfig());

    // 3. Parameters are locked until unlocked.
    if (needsUnlock(items)) {
        // The unlock command is sent once before the fields; its reply is not looked at.
        const Expected<QString> unlock = doCommand(QStringLiteral("unlock_para"));
        const ServiceReply reply = co_await getWriteData(printerId, unlock.value_or(QString()));
        Q_UNUSED(reply);
        if (gone())
            co_return outcome;
    }

    // 4. The fields, one after the other.
    QStringList followUps;
    // True until the first item is actually sent, so skipped items do not take the first-item
    // flag.
    bool first = true;
    for (const WriteItem &original : items) {
        const qsizetype index = indexOf(original.key);
        const QString paramName = index >= 0 ? m_fields.at(index).paramName
                                             : original.source.value(QStringLiteral("ParamName")).toString();
        // Buzzer sub-fields are not sent by themselves; their values go inside the buzzer field's
        // packed value.
        if (isBuzzerChild(original.key)) {
            LogUtils::d(QStringLiteral("buzzerChildList 跳过") + paramName);
            continue;
        }
        WriteItem item = original;
        const QJsonValue followUp = item.source.value(QStringLiteral("FollowUp"));
        // An item must carry a FollowUp text; without one it fails and is not sent.
        if (!followUp.isString()) {
            failWith(item.key, QStringLiteral("the form item has no text \"FollowUp\""));
            continue;
        }
        if (isMillimetreItem(item.source)) {
            // A length that cannot be converted, or lies outside this printer's range, fails by
            // itself while the other items are still sent.
            const Expected<QString> length = lengthForPrinter(item, dpi);
            if (!length) {
                failWith(item.key, length.error());
                continue;
            }
            item.value = *length;
        }
        if (isBuzzerFormItem(item.source)) {
            const Expected<QString> packed = packedBuzzerValue(item);
            if (!packed) {
                failWith(item.key, packed.error());
                continue;
            }
            item.value = *packed;
        }
        // The follow-ups are collected before the item is sent, so they run even when the item
        // itself is refused.
        followUps.append(followUpNames(followUp.toString()));
        const Result result = co_await makeFormItemTask(printerId, item, Type::write, first);
        if (gone())
            co_return outcome;
        first = false;
        // Only refused items are kept; a successful write leaves no entry.
        if (!result.success)
            outcome.list.append(QVariant::fromValue(result));
    }

    // 5. Follow-up commands, each once, "reset_printer" last.
    LogUtils::console(QStringLiteral("followUpList--> ") + followUps.join(QLatin1Char(',')));
    // Each follow-up command runs once, "reset_printer" last; a command that cannot be built is
    // recorded as a failure, and replies are not looked at.
    for (const QString &name : orderFollowUps(followUps)) {
        const Expected<QString> command = doCommand(name);
        if (!command) {
            LogUtils::d(QStringLiteral("makeSinglePrinterTask: the follow-up command ") + name
                        + QStringLiteral(" cannot be sent: ") + command.error());
            failWith(QString(), name + QStringLiteral(": ") + command.error());
            continue;
        }
        const ServiceReply reply = co_await getWriteData(printerId, *command);
        Q_UNUSED(reply);
        if (gone())
            co_return outcome;
    }
    co_return outcome;
}
