// Loading the model configuration: 40 files of about 150 KB in a temporary configAll.
// Prints the time of processDllFiles divided by a lower bound measured in the same run (read
// every file, Base64-decode it, parse it; no checks, no merge).

#include "core/base/dir_provider.h"
#include "core/base/log_utils.h"
#include "core/modelconfig/data_converter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A model entry shaped like a real one: sections with long lists of form items.
QJsonObject makeModel(int index, int items)
{
    // Each item carries eight LanguageType/LanguageText pairs, so the name lists make up most of a
    // file; 198 items per model is the count that brings the Base64 text to the size the caller
    // comments on.
    QJsonArray list;
    for (int i = 0; i < items; ++i) {
        QJsonArray names;
        for (int lang = 1; lang <= 8; ++lang)
            names.append(QJsonObject {
                {QStringLiteral("LanguageType"), lang},
                {QStringLiteral("LanguageText"), QStringLiteral("Parameter %1 text %2").arg(i).arg(lang)}});
        // KeyType cycles 101 to 106 and KeyLength 1, 2, 4 with the item index; item 5, for
        // example, gets KeyID 105, KeyType 106 and KeyLength 4.
        list.append(QJsonObject {{QStringLiteral("Name"), names},
                                 {QStringLiteral("KeyID"), 100 + i},
                                 {QStringLiteral("KeyType"), 101 + i % 6},
                                 {QStringLiteral("KeyLength"), 1 << (i % 3)},
                                 {QStringLiteral("FunctionType"), 1},
                                 {QStringLiteral("ItemType"), QStringLiteral("inputNumber")},
                                 {QStringLiteral("Min"), 0},
                                 {QStringLiteral("Max"), 1000},
                                 {QStringLiteral("DefaultValue"), QStringLiteral("12")}});
    }
    return QJsonObject {
        {QStringLiteral("ModelName"), QStringLiteral("BENCH-%1").arg(index)},
        {QStringLiteral("BasicSettingConfig"),
         QJsonObject {{QStringLiteral("IsEnable"), true}, {QStringLiteral("BasicSettingList"), list}}}};
}

// Times only the work no loader can skip: listing the folder unsorted, then for each file reading
// it whole, decoding Base64 and parsing JSON.
double lowerBoundMs(const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    qsizetype keep = 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Unsorted);
    for (const QFileInfo &info : files) {
        QFile f(info.absoluteFilePath());
        f.open(QIODevice::ReadOnly);
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromBase64(f.readAll()));
        // Summing the top-level key counts makes use of each parsed document, and a zero total
        // shows that nothing parsed at all.
        keep += doc.object().size();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (keep == 0)
        std::fprintf(stderr, "nothing parsed\n");
    return ms;
}

double processMs(const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    // The result is checked only after the clock stops, so the check costs nothing in the figure;
    // a failed load is reported but its time still returns and enters the minimum.
    const ModelConfigLoad load = DataConverter::processDllFiles(folder);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // Each file holds one model, so a ModelList of 40 entries means every file's model reached the
    // merged document.
    if (!load.ok() || load.document->value(QStringLiteral("ModelList")).toArray().size() != 40)
        std::fprintf(stderr, "load failed: %s\n", qPrintable(load.error));
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    LogUtils::setConsoleSink([](const QString &) {});
    QTemporaryDir base;
    // The base folder is set before configAll is looked up, so the files land inside the temporary
    // directory, which QTemporaryDir removes when main returns.
    DirProvider::setBaseFolder(base.path());
    const QString folder = getSpecifiedPath(QStringLiteral("configAll"));

    qsizetype total = 0;
    for (int i = 0; i < 40; ++i) {
        // ~150 KB of Base64 per file.
        const QByteArray json
            = QJsonDocument(QJsonObject {{QStringLiteral("ModelList"), QJsonArray {makeModel(i, 198)}}})
                  .toJson(QJsonDocument::Compact);
        QFile f(QDir(folder).filePath(QStringLiteral("model%1.dll").arg(i)));
        f.open(QIODevice::WriteOnly);
        // total counts the Base64 bytes written, from which avg_kb is total / 40 / 1024.
        total += f.write(json.toBase64());
    }

    // Interleave the two measurements and keep the best of each, so that a busy machine
    // disturbs both alike.
    std::vector<double> bound, actual;
    for (int round = 0; round < 15; ++round) {
        bound.push_back(lowerBoundMs(folder));
        actual.push_back(processMs(folder));
    }
    const double b = *std::min_element(bound.begin(), bound.end());
    const double a = *std::min_element(actual.begin(), actual.end());
    std::printf("files=40 avg_kb=%.0f lower_bound_ms=%.2f processDllFiles_ms=%.2f\n",
                double(total) / 40 / 1024, b, a);
    // A loader at 26 ms against a bound of 20 ms gives ratio 1.30, right at the target.
    std::printf("ratio=%.2f target<=1.3\n", a / b);
    return 0;
}
