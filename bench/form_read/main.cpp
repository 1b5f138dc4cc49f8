// bench_form_read: DynamicFormController::readData of a 40-field form (a model made for the
// run: 30 numbered keys, 10 of them lengths in millimetres, and 10 named values) from one
// vesmar-sim printer that answers each exchange after 10 ms. The printer is a serial one, so
// the read does not reconnect it first (the console reconnects only network and USB
// printers before a read); what is measured is the buffer flush and the 40 field exchanges
// with their decoding, conversion, bindings and redraw notifications. The ratio is the
// measured time (median of the rounds) divided by 40 × 10 ms.

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/forms/dynamic_form_controller.h"
#include "core/base/log_utils.h"
#include "core/codec/custom_instruction.h"
#include "core/forms/form_parser.h"
#include "core/i18n/translator.h"
#include "core/printservice/http_client.h"
#include "core/printservice/promise.h"
#include "support/sim_process.h"
#include "support/temp_base.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kFields = 40;
constexpr int kLatencyMs = 10;

// Counts what the controller reports; the bench fails on any failure dialog or toast other
// than the read success.
class CountingFeedback : public Feedback
{
public:
    int successes = 0;
    int failures = 0;
    void toast(const QString &text) override { text == trKeySuccess ? ++successes : ++failures; }
    void showLoading(const QString &) override { }
    void hideLoading() override { }
    void showInfoList(const QString &, const QList<InfoItem> &) override { ++failures; }
    void showInfoGroup(const QString &, const QList<InfoGroupItem> &) override { ++failures; }
    QCoro::Task<bool> confirm(const QString &, const QString &) override { co_return true; }
    QCoro::Task<QString> pickOpenFile(const QString &, const QStringList &) override { co_return QString(); }
    QCoro::Task<QString> pickSaveFile(const QString &, const QString &, const QStringList &) override
    {
        co_return QString();
    }
    QString trKeySuccess;
};

QJsonObject formItem(int i)
{
    const QJsonArray languages {
        QJsonObject {{"LanguageType", 1}, {"LanguageText", QStringLiteral("Field %1").arg(i)}}};
    QJsonObject item {{"GUID", QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0'))},
                      {"ParamName", QStringLiteral("字段%1").arg(i)},
                      {"LanguageList", languages},
                      {"ParamTip", QJsonObject {{"TipName", ""}, {"LanguageList", QJsonArray {}}}},
                      {"InputType", 5},
                      {"ShowOrder", i},
                      {"IsReadOnly", false},
                      {"IsAllowNull", true},
                      {"IsAllowAll", true},
                      {"MinValue", 0},
                      {"MaxValue", 65535},
                      {"ParamBindList", QJsonArray {}},
                      {"BindParamGUID", ""},
                      {"KeyScalerType", 0},
                      {"KeyScalerParam", 1},
                      {"KeyEncode", ""},
                      {"GetDPIType", 1},
                      {"RangeType", 0},
                      {"FollowUp", "save_param_zone"}};
    if (i < 30) {
        item.insert("FunctionType", 1);
        item.insert("KeyID", 400 + i);
        item.insert("KeyType", 104);
        item.insert("KeyLength", 2);
        item.insert("ValID", "");
        item.insert("DefaultValue", QString::number(800 + i));
        if (i % 3 == 0) {
            item.insert("RangeType", 2);
            item.insert("Min", 8);
            item.insert("Max", 4000);
        }
    } else {
        item.insert("InputType", 1);
        item.insert("FunctionType", 2);
        item.insert("KeyID", 0);
        item.insert("KeyType", 0);
        item.insert("KeyLength", 0);
        item.insert("ValID", QStringLiteral("bench_value_%1").arg(i));
        item.insert("DefaultValue", QStringLiteral("value %1").arg(i));
    }
    return item;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption roundsOption("rounds", "Measured rounds (median is reported).", "n", "7");
    parser.addHelpOption();
    parser.addOption(roundsOption);
    parser.process(app);
    const int rounds = std::max(1, parser.value(roundsOption).toInt());

    TempBase base;
    QJsonArray items;
    for (int i = 0; i < kFields; ++i)
        items.append(formItem(i));
    const QJsonObject model {
        {"ModelName", "BENCH-40"},
        {"BasicSettingConfig", QJsonObject {{"IsEnable", true}, {"BasicSettingList", items}}},
        {"GeneralParameters", QJsonObject {{"Dpi", QJsonObject {{"ParameterValues", 203}}}}}};
    QTemporaryDir models;
    {
        QFile file(QDir(models.path()).filePath("bench40.json"));
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        file.write(QJsonDocument(QJsonObject {{"ModelList", QJsonArray {model}}}).toJson());
    }
    const QJsonObject printer {{"sn", "S1"},          {"name", "Bench"},
                               {"model", "BENCH-40"}, {"interface", "COM"},
                               {"comPort", "COM3"},   {"baudRate", 115200},
                               {"parity", "n"},       {"stopBit", "1"},
                               {"flowControl", "n"},  {"faults", QJsonObject {{"latencyMs", kLatencyMs}}}};
    SimProcess sim(QJsonArray {printer}, models.path());
    if (!sim.start()) {
        std::fprintf(stderr, "bench_form_read: %s\n", qPrintable(sim.error()));
        return 2;
    }
    sim.useFor(base);
    // Keep the diagnostic lines off the terminal; they still go to the log file.
    LogUtils::setConsoleSink([](const QString &) {});

    CountingFeedback feedback;
    feedback.trKeySuccess = trKey(QStringLiteral("readSuccess"));
    AppContext context(&feedback);
    const QJsonObject open {{"model", "ANY"}, {"desc", ""},     {"type", "COM3"}, {"baunrate", 115200},
                            {"party", "n"},   {"stopbit", "1"}, {"control", "n"}};
    const QString printerId = sim.task("PrinterOpen", open).value("printerid").toString();
    if (printerId.isEmpty()) {
        std::fprintf(stderr, "bench_form_read: the printer does not open\n");
        return 2;
    }
    TbDevice device;
    device.id = 1;
    device.name = QStringLiteral("Bench");
    device.model = QStringLiteral("BENCH-40");
    device.interface = 1;
    device.serialNumber = QStringLiteral("COM3");
    context.printers().rebuildPrinterAllList({device});
    context.printers().enterOpened(1, printerId, QStringLiteral("connected"));
    context.connectedPrinterDpi = QStringLiteral("203");

    FormData formData;
    DynamicFormController form(context, formData);
    form.setFields(
        parseForm(QString::fromUtf8(QJsonDocument(items).toJson()), QStringLiteral("en_US"), "203"));
    if (form.fields().size() != kFields) {
        std::fprintf(stderr, "bench_form_read: the form has %d fields\n", int(form.fields().size()));
        return 2;
    }

    // One warm-up read sets up the connection.
    QCoro::waitFor(form.readData());
    QList<double> times;
    for (int r = 0; r < rounds; ++r) {
        formData.clear();
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(form.readData());
        times.append(timer.nsecsElapsed() / 1e6);
        if (formData.size() != kFields || formData.value("F03") != QStringLiteral("100")) {
            std::fprintf(stderr, "bench_form_read: the read did not fill the form (%d values)\n",
                         int(formData.size()));
            return 1;
        }
    }
    if (feedback.failures != 0 || feedback.successes != rounds + 1) {
        std::fprintf(stderr, "bench_form_read: %d failures reported\n", feedback.failures);
        return 1;
    }
    const int tasks = sim.taskCount(QStringLiteral("S1"), QStringLiteral("WriteAndReadData_Value_Key"));

    // For the reading of the ratio: the same 41 exchanges (the flush and 40 key reads) posted
    // bare, one after another, in this run: what the simulated printer and the transport cost
    // here before any form logic.
    const QString command = *getKey(400, 104, 2);
    QList<double> bare;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(getReadData(printerId, 1));
        for (int i = 0; i < kFields; ++i)
            QCoro::waitFor(getResponseData(printerId, command, false, 0));
        bare.append(timer.nsecsElapsed() / 1e6);
    }

    std::sort(times.begin(), times.end());
    std::sort(bare.begin(), bare.end());
    const double median = times.at(times.size() / 2);
    const double bareMedian = bare.at(bare.size() / 2);
    const double reference = double(kFields) * kLatencyMs;
    std::printf("fields=%d latency_ms=%d rounds=%d elapsed_ms=%.1f (min %.1f, max %.1f) reference_ms=%.1f "
                "field_exchanges=%d bare_exchanges_ms=%.1f (one exchange %.2f ms)\n",
                kFields, kLatencyMs, rounds, median, times.first(), times.last(), reference, tasks,
                bareMedian, bareMedian / (kFields + 1));
    // What the form adds to the exchanges it cannot do without.
    std::printf("form_overhead_ratio=%.3f (elapsed / bare exchanges)\n", median / bareMedian);
    std::printf("ratio=%.3f target<=1.1\n", median / reference);
    return 0;
}
