/*
 * Maps each file kind to its fixed description and to a table that turns a section's
 * "FunctionType" code into the transfer method to send. fileTransferParams gets the row from
 * fileTransferMethod, which falls back to the kind's default code. It then fills in the package
 * size and, for "diy" rows only, the section's own transfer fields. intValue lets every numeric
 * field arrive either as a JSON number or as a numeric string.
 */
#include "core/modelconfig/file_kinds.h"

#include <QHash>

namespace {

using Table = QHash<int, FileTransferMethod>;

FileTransferMethod row(const char *method, int prefixEnable, bool diy = false)
{
    return FileTransferMethod {QLatin1String(method), prefixEnable, diy};
}

const Table &table(FileKind kind)
{
    // Each table is built once, on first use. A code that is not listed has no row; for example,
    // Templates code 6 gives none.
    static const Table images {
        {1, row("common", 0)},  {2, row("file", 0)},      {3, row("bin", 1)},
        {4, row("bin", 0)},     {5, row("zpl", 0)},       {6, row("filebmp", 1)},
        {7, row("filebmp", 0)}, {8, row("diy", 0, true)}, {9, row("posPrinter", 0)},
    };
    static const Table templates {
        {1, row("file", 1)}, {2, row("file", 0)},      {3, row("bin", 1)},
        {4, row("bin", 0)},  {5, row("diy", 0, true)},
    };
    static const Table autoTemplates {{1, row("file", 1)}, {2, row("file", 0)}, {3, row("diy", 0, true)}};
    static const Table fonts {{1, row("file", 0)}, {2, row("bin", 0)}, {3, row("diy", 0, true)}};
    switch (kind) {
    case FileKind::Images:
        return images;
    case FileKind::Templates:
        return templates;
    case FileKind::AutoTemplates:
        return autoTemplates;
    // VectorFonts, and any value outside the enum, get the fonts table.
    case FileKind::VectorFonts:
        break;
    }
    return fonts;
}

// A number must be integral, so 3.5 gives `fallback`. A string is trimmed first, so " 3 " gives 3
// and "3a" gives `fallback`. Booleans, null, arrays and objects also give `fallback`.
int intValue(const QJsonValue &value, int fallback)
{
    if (value.isDouble())
        return value.toInt(fallback);
    if (value.isString()) {
        bool ok = false;
        const int n = value.toString().trimmed().toInt(&ok);
        return ok ? n : fallback;
    }
    return fallback;
}

} // namespace

const QList<FileKindInfo> &fileKinds()
{
    // The list order must match the enum order, because fileKindInfo indexes the list with the
    // enum value.
    static const QList<FileKindInfo> kinds {
        {FileKind::Images, QStringLiteral("picture"), QStringLiteral("ImageDownloadParam"),
         QStringLiteral("bitmaps"), QStringLiteral("image"), 5},
        {FileKind::Templates, QStringLiteral("template"), QStringLiteral("TemplateDownloadParam"),
         QStringLiteral("labels"), QStringLiteral("template"), 2},
        {FileKind::AutoTemplates, QStringLiteral("autoTemple"), QStringLiteral("AutoTemplateDownloadParam"),
         QStringLiteral("autoform"), QStringLiteral("auto template"), 2},
        {FileKind::VectorFonts, QStringLiteral("vectorParam"), QStringLiteral("VectorParam"),
         QStringLiteral("fonts"), QStringLiteral("vector font"), 2},
    };
    return kinds;
}

const FileKindInfo &fileKindInfo(FileKind kind)
{
    return fileKinds().at(int(kind));
}

std::optional<FileKind> fileKindByCategory(const QString &category)
{
    for (const FileKindInfo &info : fileKinds())
        if (info.category == category)
            return info.kind;
    return std::nullopt;
}

std::optional<FileTransferMethod> fileTransferMethod(FileKind kind, const QJsonValue &functionType)
{
    // A missing, unparsable or 0 code uses the kind's default. An image section without
    // "FunctionType" takes code 5, the "zpl" row with prefixEnable 0. A template section with "3"
    // takes the "bin" row with prefixEnable 1.
    int code = intValue(functionType, 0);
    if (code == 0)
        code = fileKindInfo(kind).defaultCode;
    const Table &rows = table(kind);
    const auto it = rows.constFind(code);
    if (it == rows.cend())
        return std::nullopt;
    return *it;
}

std::optional<FileTransferParams> fileTransferParams(FileKind kind, const QJsonObject &section)
{
    const std::optional<FileTransferMethod> method
        = fileTransferMethod(kind, section.value(QLatin1String("FunctionType")));
    if (!method)
        return std::nullopt;
    FileTransferParams params;
    params.type = fileKindInfo(kind).downloadType;
    params.method = method->method;
    params.prefixEnable = method->prefixEnable;
    params.packageSize = intValue(section.value(QLatin1String("PackageLength")), 0);
    if (method->diy) {
        params.preMethod = intValue(section.value(QLatin1String("pre_method")), 0);
        // A "download_method" of 0 becomes 1, the same value that non-diy rows keep by default.
        params.downloadMethod = intValue(section.value(QLatin1String("download_method")), 0) + 1;
        params.binParam = section.value(QLatin1String("bin_param")).toString();
        params.afterCmd = section.value(QLatin1String("after_cmd")).toString();
    }
    return params;
}

bool isReceiptImageConfig(const QJsonObject &fileParam)
{
    const QJsonObject images = fileParam.value(QLatin1String("ImageDownloadParam")).toObject();
    // A missing "ImageDownloadParam" reads as an empty object, so the code is 0 and the result is
    // false.
    return intValue(images.value(QLatin1String("FunctionType")), 0) == kReceiptImageFunctionType;
}
