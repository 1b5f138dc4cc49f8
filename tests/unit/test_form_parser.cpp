// Form fields from the form items of the model configuration: kinds, languages, options,
// the millimetre range of a length field, and what a broken form item does to the form.

#include "core/base/log_utils.h"
#include "core/forms/form_field_model.h"
#include "core/forms/form_parser.h"
#include "support/temp_base.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Stands for a key that an item leaves out.
const QJsonValue absent = QStringLiteral("(absent)");

// Builds a LanguageList with English as type 1 and Chinese as type 2; the tests expect en_US to
// pick the first and zh_CN the second.
QJsonArray languages(const QString &en, const QString &zh)
{
    return QJsonArray {QJsonObject {{"LanguageType", 1}, {"LanguageText", en}},
                       QJsonObject {{"LanguageType", 2}, {"LanguageText", zh}}};
}

// A complete form item with every key the parser requires.
QJsonObject item(const QString &guid, int showOrder, const QJsonObject &more = {})
{
    QJsonObject o {
        {"GUID", guid},
        {"ParamName", "名称" + guid},
        {"LanguageList", languages("Name " + guid, "名称 " + guid)},
        {"ParamTip", QJsonObject {{"TipName", "提示"}, {"LanguageList", languages("Tip", "提示")}}},
        {"InputType", 1},
        {"ShowOrder", showOrder},
        {"IsReadOnly", false},
        {"IsAllowNull", true},
        {"ParamBindList", QJsonArray {}},
        {"BindParamGUID", ""},
        {"FunctionType", 1},
        {"KeyID", 200},
        {"KeyType", 102},
        {"KeyLength", 1},
        {"KeyScalerType", 0},
        {"KeyScalerParam", 1},
        {"KeyEncode", ""},
        {"ValID", ""},
        {"GetDPIType", 1},
        {"RangeType", 0},
        {"FollowUp", ""}};
    // Each key of `more` overrides the default, and the absent marker deletes the key instead, so
    // a row can leave out a required key or change its JSON type.
    for (auto it = more.begin(); it != more.end(); ++it) {
        if (it.value() == absent)
            o.remove(it.key());
        else
            o.insert(it.key(), it.value());
    }
    return o;
}

// `parseForm` takes text, so the items are serialised into one compact JSON array.
QString text(const QJsonArray &items)
{
    return QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact));
}

QStringList keysOf(const QList<FormFieldModel> &fields)
{
    QStringList out;
    for (const FormFieldModel &f : fields)
        out << f.key;
    return out;
}

// The length field of the examples: 8 to 800 dots.
QJsonObject lengthItem(const QJsonObject &more = {})
{
    // MinValue and MaxValue, 5 to 50, are the range that stays when no millimetre range can be
    // worked out from Min and Max.
    QJsonObject extra {{"InputType", 5}, {"RangeType", 2}, {"Min", 8},
                       {"Max", 800},     {"MinValue", 5},  {"MaxValue", 50}};
    for (auto it = more.begin(); it != more.end(); ++it)
        extra.insert(it.key(), it.value());
    return item("len", 1, extra);
}

} // namespace

// Each test builds on `item()`, which holds every required key, so a row changes only what it
// tests.
class TestFormParser : public QObject
{
    Q_OBJECT

private slots:
    // InputType 1 to 7 each map to one kind; an unknown number and a missing key both fall back to
    // "input".
    void kinds_data()
    {
        QTest::addColumn<QJsonValue>("inputType");
        QTest::addColumn<QString>("kind");
        QTest::newRow("1") << QJsonValue(1) << "input";
        QTest::newRow("2") << QJsonValue(2) << "select";
        QTest::newRow("3") << QJsonValue(3) << "ip";
        QTest::newRow("4") << QJsonValue(4) << "mac";
        QTest::newRow("5") << QJsonValue(5) << "inputNumber";
        QTest::newRow("6") << QJsonValue(6) << "password";
        QTest::newRow("7") << QJsonValue(7) << "radioGroup";
        QTest::newRow("unknown 9") << QJsonValue(9) << "input";
        QTest::newRow("absent") << absent << "input";
    }
    void kinds()
    {
        QFETCH(QJsonValue, inputType);
        QFETCH(QString, kind);
        const QList<FormFieldModel> fields
            = parseForm(text({item("a", 1, {{"InputType", inputType}})}), "en_US", QString());
        QCOMPARE(fields.size(), 1);
        QCOMPARE(fields.first().type, kind);
    }

    // Disabled items leave the form; the rest is sorted by "ShowOrder"; the field's flags and
    // texts come from its item.
    void fieldsFromItems()
    {
        // The items are out of order, and the disabled item "off" has the lowest ShowOrder, so it
        // would come first if it were kept.
        const QJsonArray items {
            item("c", 3,
                 {{"IsEnable", true}, {"IsAllowNull", false}, {"IsAllowAll", true}, {"MaxLength", 16}}),
            item("off", 0, {{"IsEnable", false}}),
            item("a", 1, {{"ParamBindList", QJsonArray {"b"}}, {"ParamName", "Wifi名称"}}),
            item("b", 2, {{"BindParamGUID", "a"}, {"IsReadOnly", true}}),
            item("d", 4, {{"BindParamGUID", absent}}),
        };
        // zh_CN selects the Chinese LanguageText, so the label is "名称 a" rather than the English
        // one.
        const QList<FormFieldModel> fields = parseForm(text(items), "zh_CN", QString());
        QCOMPARE(keysOf(fields), (QStringList {"a", "b", "c", "d"}));
        const FormFieldModel &a = fields.at(0), &b = fields.at(1), &c = fields.at(2), &d = fields.at(3);
        QCOMPARE(a.label, QStringLiteral("名称 a"));
        QCOMPARE(a.tip, QStringLiteral("提示"));
        // The test expects the ASCII letters of ParamName upper-cased while the Chinese characters
        // stay as they are.
        QCOMPARE(a.paramName, QStringLiteral("WIFI名称"));
        // `hasBindChildren` follows a non-empty ParamBindList, and IsAllowNull true means the
        // field is not required.
        QVERIFY(a.hasBindChildren && !a.hidden && !a.required && !a.isAllowAll);
        // b is hidden because its BindParamGUID names a parent, while c, with an empty one, stays
        // shown.
        QVERIFY(b.hidden && b.isReadOnly && !b.hasBindChildren);
        QVERIFY(c.required && c.isAllowAll && !c.hidden);
        // `maxLength` is set only for an item that gives MaxLength.
        QCOMPARE(c.maxLength, std::optional<int>(16));
        QVERIFY(d.hidden); // an item without "BindParamGUID" starts hidden
        // `source` keeps the whole item, so later code can read keys that the model has no member
        // for.
        QCOMPARE(a.source.value("GUID").toString(), QStringLiteral("a"));
    }

    // The label and tip fall back to "ParamName" and "TipName" when the page's language has
    // no text or an empty one.
    void languageFallback_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tip");
        // English has its own texts. The Chinese entry is empty, and Japanese has no entry at all;
        // both fall back to ParamName and TipName.
        QTest::newRow("english") << "en_US"
                                 << "Width"
                                 << "Tip";
        QTest::newRow("chinese text is empty") << "zh_CN"
                                               << "宽度"
                                               << "提示";
        QTest::newRow("no japanese entry") << "ja_JP"
                                           << "宽度"
                                           << "提示";
    }
    void languageFallback()
    {
        QFETCH(QString, locale);
        QFETCH(QString, label);
        QFETCH(QString, tip);
        const QJsonObject o
            = item("w", 1,
                   {{"ParamName", "宽度"},
                    {"LanguageList", languages("Width", "")},
                    {"ParamTip", QJsonObject {{"TipName", "提示"}, {"LanguageList", languages("Tip", "")}}}});
        // `parseFormItem` returns an Expected, so a failing item carries its reason in `error()`,
        // which is printed if the check fails.
        const Expected<FormFieldModel> field = parseFormItem(o, locale, QString());
        QVERIFY2(field, qPrintable(field.error()));
        QCOMPARE(field->label, label);
        QCOMPARE(field->tip, tip);
    }

    // Options sorted by "ShowOrder", labelled in the page's language or by "HashName", with
    // the value as a form value holds it.
    void options()
    {
        // The options are listed out of order. One has a text HashValue while the others have
        // numbers, one has an empty English text, and one has no languages.
        const QJsonArray hashList {
            QJsonObject {{"HashName", "三"},
                         {"HashValue", 3},
                         {"ShowOrder", 3},
                         {"LanguageList", languages("Three", "三")}},
            QJsonObject {{"HashName", "一"},
                         {"HashValue", "1"},
                         {"ShowOrder", 1},
                         {"LanguageList", languages("", "一")}},
            QJsonObject {
                {"HashName", "二"}, {"HashValue", 2}, {"ShowOrder", 2}, {"LanguageList", QJsonArray {}}},
        };
        const QList<QVariantMap> options = parseFormItemColumns(hashList, "en_US");
        QCOMPARE(options.size(), 3);
        QStringList labels, values, orders;
        for (const QVariantMap &o : options) {
            labels << o.value("label").toString();
            values << o.value("value").toString();
            orders << o.value("order").toString();
        }
        // After sorting by ShowOrder, 一 (empty English text) and 二 (no languages) fall back to
        // HashName. Values and orders come out as text whatever their JSON type.
        QCOMPARE(labels, (QStringList {"一", "二", "Three"}));
        QCOMPARE(values, (QStringList {"1", "2", "3"}));
        QCOMPARE(orders, (QStringList {"1", "2", "3"}));
        // A missing HashList gives no options rather than an error.
        QVERIFY(parseFormItemColumns(QJsonValue(QJsonValue::Undefined), "en_US").isEmpty());
    }

    // A length the printer counts in dots gets its range in millimetres of the connected
    // printer, and the range goes before the default tip.
    void millimetreRange_data()
    {
        QTest::addColumn<QJsonObject>("more");
        QTest::addColumn<QString>("dpi");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("tip");
        const QJsonObject noTipInLanguage {
            {"ParamTip", QJsonObject {{"TipName", "毫米"}, {"LanguageList", QJsonArray {}}}}};
        // At 203 dpi, 8 dots are 8 / 203 × 25.4 = 1.0 mm and 800 dots are 100.1 mm, giving 1 to
        // 100. The range is prefixed to TipName because the item has no tip in English.
        QTest::newRow("203 dpi") << noTipInLanguage << "203" << 1 << 100 << "(1-100)毫米";
        // 800 dots are 67.7 mm at 300 dpi: 68 mm would be sent as 803 dots, beyond the printer's.
        QTest::newRow("300 dpi") << noTipInLanguage << "300" << 1 << 67 << "(1-67)毫米";
        // A tip found in the page's language is shown unchanged; only the TipName fallback gets
        // the range prefix.
        QTest::newRow("tip in the language is kept") << QJsonObject {} << "203" << 1 << 100 << "Tip";
        // Without a usable DPI, the field keeps MinValue and MaxValue, 5 to 50, and the tip gets
        // no prefix; "0" and GetDPIType 0 below do the same.
        QTest::newRow("no DPI") << noTipInLanguage << "" << 5 << 50 << "毫米";
        QTest::newRow("DPI 0") << noTipInLanguage << "0" << 5 << 50 << "毫米";
        QJsonObject off = noTipInLanguage;
        off.insert("GetDPIType", 0);
        QTest::newRow("GetDPIType 0") << off << "203" << 5 << 50 << "毫米";
        QJsonObject noGetDpiType = noTipInLanguage;
        noGetDpiType.insert("GetDPIType", absent);
        // A missing GetDPIType converts just as GetDPIType 1 does.
        QTest::newRow("GetDPIType absent") << noGetDpiType << "203" << 1 << 100 << "(1-100)毫米";
        QJsonObject zero = noTipInLanguage;
        zero.insert("Min", 0);
        zero.insert("Max", 1);
        // 0 dots are 0 mm and 1 dot is 0.125 mm, rounded down to 0. For this 0-0 range the test
        // expects no prefix.
        QTest::newRow("range rounds to 0-0") << zero << "203" << 0 << 0 << "毫米";
        QJsonObject half = noTipInLanguage;
        half.insert("Min", -20);
        half.insert("Max", 20); // 20 / 203 × 25.4 = 2.502…; 3 mm would be sent as 24 dots
        // The minimum rounds up and the maximum down: -2.502 becomes -2 and 2.502 becomes 2, so
        // both ends stay inside the dot range.
        QTest::newRow("negative end") << half << "203" << -2 << 2 << "(-2-2)毫米";
        QJsonObject label = noTipInLanguage;
        label.insert("Min", 8);
        label.insert("Max", 4000); // 4000 / 300 × 25.4 = 338.67; 339 mm would be 4004 dots
        QTest::newRow("maximum rounded down") << label << "300" << 1 << 338 << "(1-338)毫米";
    }
    void millimetreRange()
    {
        QFETCH(QJsonObject, more);
        QFETCH(QString, dpi);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(QString, tip);
        QJsonObject o = lengthItem();
        // `lengthItem` copies every key as given, so the absent marker is handled here, where a
        // key can be removed.
        for (auto it = more.begin(); it != more.end(); ++it) {
            if (it.value() == absent)
                o.remove(it.key());
            else
                o.insert(it.key(), it.value());
        }
        const QString json = text({o});
        // The DPI is passed as text; the rows show that an empty text and "0" both count as no
        // DPI.
        const QList<FormFieldModel> fields = parseForm(json, "en_US", dpi);
        QCOMPARE(fields.size(), 1);
        QCOMPARE(fields.first().min, std::optional<int>(min));
        QCOMPARE(fields.first().max, std::optional<int>(max));
        QCOMPARE(fields.first().tip, tip);
        // The converted maximum is also written back into the item's MaxValue, not only into the
        // model.
        QCOMPARE(fields.first().source.value("MaxValue").toInt(), max);
        // Each parse starts from the text again: the prefix does not pile up.
        QCOMPARE(parseForm(json, "en_US", dpi).first().tip, tip);
    }

    // A broken form item ends the parse there: the fields before it, unsorted, and the
    // reason on the console and in the error trace.
    void brokenItemStopsTheParse_data()
    {
        QTest::addColumn<QJsonValue>("broken");
        // Each row breaks one rule: a required key missing, a key of the wrong JSON type, an
        // option or length range without a part it needs, or an element that is not an object.
        QTest::newRow("no GUID") << QJsonValue(item("x", 0, {{"GUID", absent}}));
        QTest::newRow("no IsReadOnly") << QJsonValue(item("x", 0, {{"IsReadOnly", absent}}));
        QTest::newRow("ShowOrder is text") << QJsonValue(item("x", 0, {{"ShowOrder", "1"}}));
        QTest::newRow("IsAllowNull is a number") << QJsonValue(item("x", 0, {{"IsAllowNull", 0}}));
        QTest::newRow("no ParamBindList") << QJsonValue(item("x", 0, {{"ParamBindList", absent}}));
        QTest::newRow("no ParamTip") << QJsonValue(item("x", 0, {{"ParamTip", absent}}));
        QTest::newRow("MinValue is text") << QJsonValue(item("x", 0, {{"MinValue", "1"}}));
        QTest::newRow("option without HashName")
            << QJsonValue(item("x", 0, {{"HashList", QJsonArray {QJsonObject {{"HashValue", 1}}}}}));
        QTest::newRow("length without Max") << QJsonValue(item("x", 0, {{"RangeType", 2}, {"Min", 8}}));
        QTest::newRow("not an object") << QJsonValue(42);
    }
    void brokenItemStopsTheParse()
    {
        QFETCH(QJsonValue, broken);
        TempBase base;
        QStringList console;
        LogUtils::setConsoleSink([&console](const QString &line) { console << line; });
        // The broken item sits third. c, after it, has the lowest ShowOrder, so its absence and
        // the unsorted order b, a show that the parse stopped at the broken item and skipped
        // sorting.
        const QJsonArray items {item("b", 2), item("a", 1), broken, item("c", 0)};
        const QList<FormFieldModel> fields = parseForm(text(items), "en_US", "203");
        LogUtils::setConsoleSink({});
        QCOMPARE(keysOf(fields), (QStringList {"b", "a"}));
        // The sink catches the reason the parser logs to the console.
        QVERIFY(!console.filter(QStringLiteral("Error parsing JSON data: ")).isEmpty());
    }

    void notAList_data()
    {
        QTest::addColumn<QString>("json");
        // Text that is not a JSON array, including invalid and empty text, gives an empty form.
        QTest::newRow("invalid JSON") << "[{\"GUID\": ";
        QTest::newRow("an object") << "{}";
        QTest::newRow("empty text") << "";
    }
    void notAList()
    {
        QFETCH(QString, json);
        TempBase base;
        QVERIFY(parseForm(json, "en_US", QString()).isEmpty());
    }

    // The instruction description needs all ten keys with their types.
    void formItemConfig()
    {
        const Expected<FormItemConfig> config
            = FormItemConfig::fromSource(item("k", 1, {{"KeyID", 202}, {"ValID", "v"}, {"RangeType", 2}}));
        QVERIFY2(config, qPrintable(config.error()));
        // `toString` prints nine of the ten keys; KeyEncode is required but not printed.
        QCOMPARE(
            config->toString(),
            QStringLiteral("FormItemConfig{functionType:1, keyID:202, keyLength:1, valID:v, keyType:102, "
                           "keyScalerType:0, keyScalerParam:1, getDPIType:1, rangeType:2}"));
        // Removing any one of the ten keys makes `fromSource` fail, and the error names that key.
        for (const char *key : {"FunctionType", "KeyID", "KeyLength", "KeyType", "ValID", "KeyScalerType",
                                "KeyScalerParam", "KeyEncode", "GetDPIType", "RangeType"}) {
            const Expected<FormItemConfig> missing
                = FormItemConfig::fromSource(item("k", 1, {{QLatin1String(key), absent}}));
            QVERIFY2(!missing && missing.error().contains(QLatin1String(key)), key);
        }
        // Types are checked strictly: KeyID given as text or as a fraction, or ValID given as a
        // number, is refused.
        QVERIFY(!FormItemConfig::fromSource(item("k", 1, {{"KeyID", "202"}})));
        QVERIFY(!FormItemConfig::fromSource(item("k", 1, {{"KeyID", 2.5}})));
        QVERIFY(!FormItemConfig::fromSource(item("k", 1, {{"ValID", 3}})));
    }

    void resultTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QString>("shown");
        // An empty msg is replaced by the status's fixed text, while a message of its own is kept.
        QTest::newRow("success") << int(Status::success) << ""
                                 << "成功";
        QTest::newRow("fail") << int(Status::fail) << ""
                              << "失败";
        QTest::newRow("function type") << int(Status::errorFunctionType) << ""
                                       << "非法的 FunctionType";
        QTest::newRow("own message") << int(Status::fail) << "busy"
                                     << "busy";
    }
    void resultTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, msg);
        QFETCH(QString, shown);
        const Result read = Result::make("k", Status(status), "d", msg, Type::read);
        QCOMPARE(read.msg, shown);
        QCOMPARE(read.success, Status(status) == Status::success);
        // `dpiIfNeedChange` stays empty for a read and is "0" for a write, whatever the status.
        QCOMPARE(read.dpiIfNeedChange, QString());
        QCOMPARE(Result::make("k", Status(status), "", msg, Type::write).dpiIfNeedChange,
                 QStringLiteral("0"));
    }
};

// QTEST_GUILESS_MAIN runs the tests without a GUI application, and the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestFormParser)
#include "test_form_parser.moc"
