// The sample model configurations, the common-configuration asset and the demo fleet are
// data the console is built against: every form item has what the form parser requires,
// every text exists in the eight languages, bindings point at fields that exist, and each
// model offers what it is meant to show.

#include "sim_harness.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// An unreadable file or content that is not a JSON object gives an empty object. Callers then fail
// on missing values instead of stopping.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Only the first entry of a model file's ModelList is examined.
QJsonObject model(const QString &file)
{
    return readJson(QStringLiteral(VESMAR_SOURCE_DIR "/data/models/") + file)
        .value("ModelList")
        .toArray()
        .first()
        .toObject();
}

// Every form-item list of a model entry, by its place.
QMap<QString, QJsonArray> formLists(const QJsonObject &entry)
{
    // Basic settings and printer info are always inserted, as empty arrays when absent. Connection
    // lists are inserted only when the model declares them. Because QMap sorts by key, lists are
    // visited in name order.
    QMap<QString, QJsonArray> lists;
    lists.insert("BasicSettingList",
                 entry.value("BasicSettingConfig").toObject().value("BasicSettingList").toArray());
    const QJsonObject connect = entry.value("ConnectSettingConfig").toObject();
    for (const char *module : {"USBSettingList", "COMSettingList", "BTSettingList", "NetSettingList",
                               "NetSettingList1", "WiFiSettingList"})
        if (connect.contains(module))
            lists.insert(module, connect.value(module).toObject().value("ParamList").toArray());
    lists.insert("PrinterInfoList",
                 entry.value("PrinterInfoConfig")
                     .toObject()
                     .value("PrinterInfoList")
                     .toObject()
                     .value("ParamList")
                     .toArray());
    return lists;
}

// Returns an empty string when the list is acceptable, otherwise a short description of the
// problem. mayBeEmpty lets an empty array pass. Otherwise the set of LanguageType values must be
// exactly 1 to 8: nine entries with type 1 repeated still pass, but eight entries where a 9
// replaces the 8 fail.
QString languageProblem(const QJsonValue &list, bool mayBeEmpty)
{
    const QJsonArray entries = list.toArray();
    if (!list.isArray())
        return u"no LanguageList"_s;
    if (entries.isEmpty() && mayBeEmpty)
        return {};
    QSet<int> types;
    for (const QJsonValue &e : entries) {
        if (e.toObject().value("LanguageText").toString().trimmed().isEmpty())
            return u"an empty text"_s;
        types.insert(e.toObject().value("LanguageType").toInt());
    }
    return types == QSet<int> {1, 2, 3, 4, 5, 6, 7, 8} ? QString() : u"not the eight languages"_s;
}

} // namespace

class TestSimSampleModels : public QObject
{
    Q_OBJECT

private slots:
    // One row per JSON file in the models folder, in name order, so a newly added model file is
    // checked without any change here.
    void formItemsAreComplete_data()
    {
        QTest::addColumn<QString>("file");
        for (const QString &file :
             QDir(VESMAR_SOURCE_DIR "/data/models").entryList({"*.json"}, QDir::Files, QDir::Name))
            QTest::newRow(qPrintable(file)) << file;
    }

    void formItemsAreComplete()
    {
        QFETCH(QString, file);
        const QJsonObject entry = model(file);
        QVERIFY(!entry.value("ModelName").toString().isEmpty());
        const auto lists = formLists(entry);
        for (auto list = lists.begin(); list != lists.end(); ++list) {
            // GUIDs are gathered per list. Comparing the set size with the list size catches
            // duplicates: three items where two share a GUID give 2 against 3.
            QSet<QString> guids;
            for (const QJsonValue &v : list.value())
                guids.insert(v.toObject().value("GUID").toString());
            QCOMPARE(guids.size(), list.value().size());
            for (const QJsonValue &v : list.value()) {
                const QJsonObject item = v.toObject();
                const QString where = list.key() + u" / "_s + item.value("ParamName").toString();
                // JSON numbers always read as doubles, so isDouble is the check for every numeric
                // key, including integer ones.
                for (const char *key :
                     {"GUID", "ParamName", "ValID", "KeyEncode", "FollowUp", "BindParamGUID"})
                    QVERIFY2(item.value(key).isString(), qPrintable(where + u": "_s + QLatin1String(key)));
                for (const char *key :
                     {"ShowOrder", "InputType", "FunctionType", "KeyID", "KeyType", "KeyLength",
                      "KeyScalerType", "KeyScalerParam", "GetDPIType", "RangeType"})
                    QVERIFY2(item.value(key).isDouble(), qPrintable(where + u": "_s + QLatin1String(key)));
                for (const char *key : {"IsReadOnly", "IsAllowNull"})
                    QVERIFY2(item.value(key).isBool(), qPrintable(where + u": "_s + QLatin1String(key)));
                QVERIFY2(item.value("ParamBindList").isArray() && item.value("ParamTip").isObject(),
                         qPrintable(where));
                // An item's own texts must cover all eight languages, while its tip may have an
                // empty language list.
                QVERIFY2(languageProblem(item.value("LanguageList"), false).isEmpty(), qPrintable(where));
                QVERIFY2(
                    languageProblem(item.value("ParamTip").toObject().value("LanguageList"), true).isEmpty(),
                    qPrintable(where));
                // A scale parameter of 0 makes every numeric write fail.
                QVERIFY2(item.value("KeyScalerParam").toInt() != 0, qPrintable(where));
                // Items with FunctionType 2 need a non-empty ValID. Items with FunctionType 1 need
                // a positive KeyID and KeyLength.
                const int function = item.value("FunctionType").toInt();
                if (function == 2)
                    QVERIFY2(!item.value("ValID").toString().isEmpty(), qPrintable(where));
                if (function == 1)
                    QVERIFY2(item.value("KeyID").toInt() > 0 && item.value("KeyLength").toInt() > 0,
                             qPrintable(where));
                // Bindings are resolved only against GUIDs of the same list, so an item bound to a
                // GUID in another list fails.
                for (const QJsonValue &bound : item.value("ParamBindList").toArray())
                    QVERIFY2(guids.contains(bound.toString()), qPrintable(where));
                if (!item.value("BindParamGUID").toString().isEmpty())
                    QVERIFY2(guids.contains(item.value("BindParamGUID").toString()), qPrintable(where));
                for (const QJsonValue &o : item.value("HashList").toArray()) {
                    const QJsonObject option = o.toObject();
                    QVERIFY2(option.value("HashName").isString() && option.value("ShowOrder").isDouble(),
                             qPrintable(where));
                    QVERIFY2(languageProblem(option.value("LanguageList"), false).isEmpty(),
                             qPrintable(where));
                    // An option may only bind items that its parameter already lists in
                    // ParamBindList.
                    for (const QJsonValue &bound : option.value("ItemBindList").toArray())
                        QVERIFY2(item.value("ParamBindList").toArray().contains(bound), qPrintable(where));
                }
            }
        }
        // Entries of the function list must also carry all eight language texts.
        for (const QJsonValue &f : entry.value("FunctionParam").toObject().value("FunctionList").toArray())
            QVERIFY(languageProblem(f.toObject().value("LanguageList"), false).isEmpty());
    }

    void labelPrinter203OffersEverything()
    {
        const QJsonObject entry = model("lx_203d.json");
        const auto lists = formLists(entry);
        QSet<int> kinds;
        bool millimetres = false, dpiField = false, resetFollowUp = false, buzzer = false;
        // The flags collect, across every form list of this model, whether at least one item has
        // each feature checked below.
        for (const QJsonArray &list : lists)
            for (const QJsonValue &v : list) {
                const QJsonObject item = v.toObject();
                kinds.insert(item.value("InputType").toInt());
                // This needs an item with RangeType 2 that also defines both Min and Max.
                millimetres
                    |= item.value("RangeType").toInt() == 2 && item.contains("Min") && item.contains("Max");
                // The name comparison ignores case, so "dpi" or "Dpi" also counts.
                dpiField |= item.value("ParamName").toString().toUpper() == u"DPI"_s;
                resetFollowUp |= item.value("FollowUp").toString().contains(u"reset_printer"_s);
                // This needs an item with KeyID 219 that binds exactly three other items.
                buzzer |= item.value("KeyID").toInt() == 219
                    && item.value("ParamBindList").toArray().size() == 3;
            }
        // Comparing whole sets means input types 1 to 7 must all appear and no other type may
        // appear.
        QCOMPARE(kinds, (QSet<int> {1, 2, 3, 4, 5, 6, 7}));
        QVERIFY(millimetres && dpiField && resetFollowUp && buzzer);
        const QJsonObject connect = entry.value("ConnectSettingConfig").toObject();
        QVERIFY(!connect.contains("NetSettingList1"));
        const QJsonObject wifi = connect.value("WiFiSettingList").toObject();
        QVERIFY(wifi.value("DownloadCertificate").toObject().value("IsEnable").toBool());
        QStringList security;
        // Security options are read from the parameter with this exact name. Each option
        // contributes the text of the first entry in its LanguageList, whatever that entry's
        // LanguageType is.
        for (const QJsonValue &v : wifi.value("ParamList").toArray())
            if (v.toObject().value("ParamName").toString() == u"加密类型"_s)
                for (const QJsonValue &o : v.toObject().value("HashList").toArray())
                    security << o.toObject()
                                    .value("LanguageList")
                                    .toArray()
                                    .first()
                                    .toObject()
                                    .value("LanguageText")
                                    .toString();
        // Besides the two named methods, at least one more option must exist.
        QVERIFY(security.contains("EAP-TLS") && security.contains("EAP-PEAP") && security.size() > 2);
        const QJsonObject update = entry.value("UpdateParam").toObject();
        QVERIFY(update.value("PrinterUpdateParam").toObject().value("IsEnable").toBool());
        QVERIFY(update.value("WiFiUpdateParam").toObject().value("IsEnable").toBool());
        const QJsonObject files = entry.value("FileParam").toObject();
        for (const char *section : {"FontParam", "WebFileDownloadParam", "ImageDownloadParam",
                                    "TemplateDownloadParam", "AutoTemplateDownloadParam", "VectorParam"})
            QVERIFY2(files.value(section).toObject().value("IsEnable").toBool(), section);
        QVERIFY(!entry.value("FunctionParam").toObject().value("FunctionList").toArray().isEmpty());
        // Here FunctionType is read as a string, unlike the numeric FunctionType of form items, so
        // a number stored here would read as an empty string and fail.
        QCOMPARE(entry.value("FunctionParam")
                     .toObject()
                     .value("PrintTestText")
                     .toObject()
                     .value("FunctionType")
                     .toString(),
                 u"KV-L820MAX"_s);
        QVERIFY(entry.value("PrinterInfoConfig")
                    .toObject()
                    .value("PrinterVersion")
                    .toObject()
                    .value("IsEnable")
                    .toBool());
    }

    void otherModels()
    {
        // The other two models each show a different configuration: the second network list
        // enabled with Wi-Fi disabled, and a receipt model whose image download uses FunctionType
        // 9.
        const QJsonObject label300 = model("lx_300c.json");
        QVERIFY(label300.value("ConnectSettingConfig")
                    .toObject()
                    .value("NetSettingList1")
                    .toObject()
                    .value("IsEnable")
                    .toBool());
        QVERIFY(!label300.value("ConnectSettingConfig")
                     .toObject()
                     .value("WiFiSettingList")
                     .toObject()
                     .value("IsEnable")
                     .toBool());
        const QJsonObject receipt = model("rx_80e.json");
        QCOMPARE(receipt.value("FileParam")
                     .toObject()
                     .value("ImageDownloadParam")
                     .toObject()
                     .value("FunctionType")
                     .toInt(),
                 9);
    }

    void commonConfigurationNamesSampleModels()
    {
        // The asset is parsed as JSON despite its extension. An unreadable or non-JSON file gives
        // an empty object, which fails here.
        const QJsonObject common = readJson(VESMAR_SOURCE_DIR "/data/assets/commonConfig.ini");
        QVERIFY(!common.isEmpty());
        QSet<QString> models;
        for (const QString &file : {u"lx_203d.json"_s, u"lx_300c.json"_s, u"rx_80e.json"_s})
            models.insert(model(file).value("ModelName").toString());
        // Every key must be a sample model name. Each value must be a non-empty array of strings,
        // none of which is itself a sample model name.
        for (auto it = common.begin(); it != common.end(); ++it) {
            QVERIFY2(models.contains(it.key()), qPrintable(it.key()));
            QVERIFY(!it.value().toArray().isEmpty());
            for (const QJsonValue &variant : it.value().toArray())
                QVERIFY(variant.isString() && !models.contains(variant.toString()));
        }
    }

    void demoFleetCoversModelsInterfacesAndStates()
    {
        // The same demo fleet file is loaded in process through SimHarness, and the check requires
        // that it loads with no warnings.
        vesmar::sim::SimulatorOptions options;
        options.fleetFile = QStringLiteral(VESMAR_SOURCE_DIR "/data/fleet/demo.json");
        SimHarness sim(QJsonArray {}, options);
        QVERIFY2(sim.started(), qPrintable(sim.startError()));
        QCOMPARE(sim.simulator().warnings(), QStringList());
        const QJsonArray printers
            = sim.request("GET", "/sim/printers?brief=1").json.value("printers").toArray();
        QSet<QString> models, interfaces;
        int troubled = 0;
        for (const QJsonValue &p : printers) {
            models.insert(p.toObject().value("model").toString());
            interfaces.insert(p.toObject().value("interface").toString());
            // A printer counts as troubled when its brief entry lists any status condition.
            troubled += !p.toObject().value("statusConditions").toArray().isEmpty() ? 1 : 0;
        }
        // This requires at least twelve printers and all three sample models, all three interfaces
        // and at least three troubled printers, without fixing the exact fleet contents.
        QVERIFY(printers.size() >= 12);
        QCOMPARE(models, (QSet<QString> {"LX-203D", "LX-300C", "RX-80E"}));
        QCOMPARE(interfaces, (QSet<QString> {"USB", "COM", "NET"}));
        QVERIFY(troubled >= 3);
    }
};

QTEST_GUILESS_MAIN(TestSimSampleModels)
#include "test_sim_sample_models.moc"
