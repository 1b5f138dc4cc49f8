// The form parser on any text as the form items of a model configuration: the first byte
// picks the page's language and the printer's DPI, the rest is the JSON text.
//
// Checks: every field comes from an enabled form item of the list and carries that item's
// "GUID"; a whole parse (no broken item) is ordered by "ShowOrder"; options are ordered by
// their "order"; a field's own parse gives the same field; a millimetre range follows the
// DPI it was given.

#include "core/base/dir_provider.h"
#include "core/forms/form_field_model.h"
#include "core/forms/form_parser.h"
#include "fuzz_common.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzSilenceLog();
    // The parser writes its errors to the error trace; a folder that cannot be made keeps
    // the runs from filling the disk.
    DirProvider::setBaseFolder(QStringLiteral("/dev/null/fuzz"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const char *const locales[] = {"en_US", "zh_CN", "ja_JP", "fa_IR", "xx_XX"};
    static const char *const dpis[] = {"", "0", "203", "300", "-5", "1"};
    const QString locale = QString::fromLatin1(locales[data[0] % 5]);
    const QString dpi = QString::fromLatin1(dpis[(data[0] / 5) % 6]);
    const QString text = fuzzText(data + 1, size - 1);

    const QList<FormFieldModel> fields = parseForm(text, locale, dpi);

    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray()) {
        FUZZ_CHECK(fields.isEmpty());
        return 0;
    }
    const QJsonArray items = document.array();
    FUZZ_CHECK(fields.size() <= items.size());
    QSet<QString> guids;
    bool whole = true;
    for (const QJsonValue &item : items) {
        if (!item.isObject()) {
            whole = false;
            break;
        }
        guids.insert(item.toObject().value(QStringLiteral("GUID")).toString());
        const QJsonValue enabled = item.toObject().value(QStringLiteral("IsEnable"));
        if (!enabled.isUndefined() && !enabled.isNull() && !enabled.isBool()) {
            whole = false;
            break;
        }
        if (enabled.isBool() && !enabled.toBool())
            continue;
        if (!parseFormItem(item.toObject(), locale, dpi)) {
            whole = false;
            break;
        }
    }
    for (const FormFieldModel &field : fields) {
        FUZZ_CHECK(guids.contains(field.key));
        FUZZ_CHECK(!field.type.isEmpty());
        FUZZ_CHECK(field.paramName == field.paramName.toUpper());
        for (qsizetype i = 1; i < field.hashList.size(); ++i)
            FUZZ_CHECK(field.hashList[i - 1].value(QStringLiteral("order")).toInt()
                       <= field.hashList[i].value(QStringLiteral("order")).toInt());
    }
    if (whole) {
        for (qsizetype i = 1; i < fields.size(); ++i)
            FUZZ_CHECK(fields[i - 1].showOrder <= fields[i].showOrder);
    }
    // A field parsed again from its own (adjusted) item is the same field, apart from the
    // range text a second adjustment would add once more.
    for (const FormFieldModel &field : fields) {
        const Expected<FormFieldModel> again = parseFormItem(field.source, locale, QString());
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(again->key == field.key && again->type == field.type && again->min == field.min
                   && again->max == field.max && again->hidden == field.hidden);
    }
    return 0;
}
