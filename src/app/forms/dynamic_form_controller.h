#pragma once

#include "core/batch/task_records.h"
#include "core/codec/expected.h"
#include "core/forms/form_field_model.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

class AppContext;

// The state of one generated form that the embedding page does not own.
struct DynamicFormScreenState
{
    FormData oldData; // values last read from the printer or last sent
    QString buzzerKey; // "" without a buzzer field
    QStringList buzzerChildList {QString()}; // the buzzer field's three sub-fields, or one ""
    bool reading = false; // a single-field read is running
    // Millimetre fields of the last read whose printer's DPI was unknown: shown empty,
    // read-only, with the tip "lengthNeedsDpi", until a read with a known DPI.
    QSet<QString> lengthsWithoutDpi;
};

// The logic of a generated parameter form: reads the fields from the first selected printer,
// keeps the edited values, collects the changed writable fields and writes them to every
// selected printer through the batch runner. The embedding page owns the field list and the
// form values (formData); the view draws from fields()/formData() and redraws on changed().
class DynamicFormController : public QObject
{
    Q_OBJECT
public:
    // Called first by every handleChange with the field and its value.
    using OnChange = std::function<void(const FormFieldModel &field, const QString &value)>;

    // `formData` belongs to the embedding page and must outlive the controller.
    DynamicFormController(AppContext &context, FormData &formData, QObject *parent = nullptr);

    AppContext &context() const { return m_context; }

    // A freshly parsed field list (each time the page is drawn); recomputes the buzzer key
    // and sub-fields. Hidden flags start as parsed; the current values' bindings are applied.
    void setFields(QList<FormFieldModel> fields);
    const QList<FormFieldModel> &fields() const { return m_fields; }
    QList<FormFieldModel> visibleFields() const;

    FormData &formData() const { return m_formData; }
    const DynamicFormScreenState &state() const { return m_state; }

    bool readOnly = false;
    bool showItemButtons = false;
    OnChange onChange;

    // What a row shows besides its control.
    bool isBuzzerChild(const QString &key) const;
    bool showsSettingButton(const FormFieldModel &field) const; // showItemButtons, writable, not a sub-field
    bool showsReadButton(const FormFieldModel &field) const; // ... and exactly one printer open
    // A field that is written to one printer at a time (not "IsAllowAll", an address say)
    // while several printers are selected: it is neither written nor editable then.
    bool leftOutOfBatch(const FormFieldModel &field) const;
    static bool showsScanWifi(const FormFieldModel &field); // paramName contains "WIFI名称"

    // A control's edit, by the rules of its kind: the value is stored; a select change then
    // applies the bindings (handleChange); an "inputNumber" lone "-" stores "".
    void setValue(const QString &key, const QString &value);

    // Whole-form or single-field read from the first selected printer. The page shows the
    // "reading" overlay before a whole read; this closes it.
    QCoro::Task<> readData(bool single = false, QString key = QString());
    // The changed writable fields as write items, or none (the reason was toasted).
    std::optional<QList<WriteItem>> submit();
    std::optional<QList<WriteItem>> submitSpecifiedItem(const QString &key);
    // Writes to every selected printer; result toast or grouped failure dialog; closes the
    // overlay; 500 ms later reconnect1 is started.
    QCoro::Task<> writeData(QList<WriteItem> items);
    // Empties formData and oldData and redraws.
    void reset();
    // Applies the field's bindings (depth first) and redraws.
    void handleChange(const FormFieldModel &field);

    // The row buttons: "setting" writes the one field to every selected printer, "read" reads
    // it (ignored while a single-field read runs), "scanWifi" puts the PC's Wi-Fi name in.
    QCoro::Task<> settingItem(QString key);
    QCoro::Task<> readItem(QString key);
    QCoro::Task<> scanWifi(QString key);

    // One field exchange and one printer's whole write; both always complete with a result.
    QCoro::Task<Result> makeFormItemTask(QString printerId, WriteItem item, Type type, bool clearBuffer);
    QCoro::Task<SinglePrinterTaskResult> makeSinglePrinterTask(SinglePrinterTaskParams params);

    // Tests replace the Wi-Fi name reader and the DPI reader (of the write path, and of a read
    // whose first printer's DPI was unknown at selection).
    using WifiNameReader = std::function<QCoro::Task<QString>()>;
    using DpiReader = std::function<QCoro::Task<QString>(QString printerId)>;
    WifiNameReader wifiNameReader;
    DpiReader dpiReader;

    // Why a value cannot be written ("Print darkness: 99 is outside 0–30", an address part
    // above 255), naming the field; "" when it can. Empty values are for the required check.
    static QString valueProblem(const FormFieldModel &field, const QString &value);

signals:
    // The fields' hidden flags or the values changed: redraw.
    void changed();
    // A write was refused because of this field: the view brings it into view and focuses it.
    void fieldFocusRequested(const QString &key);
    // The reconnection that follows a write (500 ms after it) has finished.
    void delayedReconnectDone();

private:
    // The result of a write that every printer took: "writeSuccess", and for several printers
    // the fields written and those left out.
    QString writtenText(const QList<WriteItem> &items, qsizetype printers) const;
    qsizetype indexOf(const QString &key) const;
    // The "ItemBindList" of the option whose "HashValue" is `value`; empty when none matches.
    static QStringList itemBindList(const QJsonObject &source, const QString &value);
    // handleChange without the redraw; `visited` stops a loop of bind lists.
    void applyBindings(const QString &key, QSet<QString> &visited);
    // Hidden flags of the dependents of a parent with this value; values stay as they are.
    void applyVisibility(const QString &parentKey, const QString &value, QSet<QString> &visited);
    // The steps of a read: the printer, its DPI, then each field.
    QCoro::Task<> readFields(bool single, QString key);
    // The printer a read asks: the first selected one after a reconnection, with what it still
    // had to say taken up. None when nothing is selected (the overlay goes then) or the page
    // went.
    QCoro::Task<std::optional<QString>> printerToRead();
    // The DPI text lengths are converted with: the one read at selection, else read now;
    // none when the page went meanwhile.
    QCoro::Task<std::optional<QString>> dpiForRead(QString printerId);
    struct ReadDpi
    {
        QString text; // as read ("" when none)
        int dots = 0; // per inch; 0 or less when unknown
    };
    // One field: read from the printer, converted, stored, its range set from the DPI; a
    // failure is added to `failures`.
    QCoro::Task<> readField(QString printerId, FormFieldModel field, bool first, ReadDpi dpi,
                            bool lengthsUnknown, QList<InfoItem> &failures);
    // A length without a known DPI: shown empty, not offered for writing, named in `failures`.
    void leaveLengthUnread(const FormFieldModel &field, QList<InfoItem> &failures);
    // A read value as the form shows it: printer dots of a length in millimetres.
    static QString shownLength(const FormFieldModel &field, const FormItemConfig &config, const ReadDpi &dpi,
                               QString value);
    // Keeps a read value as the field's value and as the value before any edit; the buzzer's
    // answer is split among it and its child fields.
    void storeReadValue(const FormFieldModel &field, const QString &value, bool success);
    // A length's minimum and maximum in millimetres, and its tip, from the DPI.
    static void applyMillimetreRange(const FormFieldModel &field, const FormItemConfig &config,
                                     const ReadDpi &dpi, FormFieldModel &target);
    // A value as the audit trail shows it: a choice by its label.
    static QString shownValue(const FormFieldModel &field, const QString &value);
    // One audit entry per printer of a write: the fields it took, old -> new, and those it
    // refused; password values are never written.
    void recordWrite(qint64 id, const QList<WriteItem> &items, const QList<Result> &failed,
                     const QString &error);
    static void markLengthWithoutDpi(FormFieldModel &field);
    // The buzzer item's value with its sub-fields' values packed in, as one printer's write sends it.
    Expected<QString> packedBuzzerValue(const WriteItem &item) const;

    AppContext &m_context;
    FormData &m_formData;
    QList<FormFieldModel> m_fields;
    DynamicFormScreenState m_state;
    // The value each field had before the write that is under way (for the audit trail).
    QHash<QString, QString> m_writtenFrom;
    // Labels of changed fields that the last submit left out because several printers are
    // selected; the result names them.
    QStringList m_leftOut;
};
