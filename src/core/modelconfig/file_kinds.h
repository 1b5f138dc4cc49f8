#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The kinds of files that the file management of the administrator tools sends to printers
// and finds on them, each configured by its section of the model's "FileParam".
enum class FileKind { Images, Templates, AutoTemplates, VectorFonts };

struct FileKindInfo
{
    FileKind kind;
    QString labelKey; // "picture", "template", "autoTemple", "vectorParam"
    QString section; // "ImageDownloadParam", ...
    QString category; // what the printer calls its files: "bitmaps", "labels", "autoform", "fonts"
    QString downloadType; // "type" of the transfer: "image", "template", "auto template", "vector font"
    int defaultCode; // the "FunctionType" of a section that gives none (or 0)
};

// The four kinds, in the order the file type choice lists them.
const QList<FileKindInfo> &fileKinds();
const FileKindInfo &fileKindInfo(FileKind kind);
std::optional<FileKind> fileKindByCategory(const QString &category);

// "FunctionType" of an image section that marks a receipt printer: its stored images are
// handled by receipt-printer commands.
constexpr int kReceiptImageFunctionType = 9;

// A transfer method row: the "method" sent, its "prefixEnable", and whether it takes the
// section's own ("diy") transfer parameters.
struct FileTransferMethod
{
    QString method;
    int prefixEnable = 0;
    bool diy = false;
    bool operator==(const FileTransferMethod &) const = default;
};

// The row of a kind's method table for a section's "FunctionType" (missing or 0: the kind's
// default code). None for a code that is not a row of the table.
std::optional<FileTransferMethod> fileTransferMethod(FileKind kind, const QJsonValue &functionType);

// Everything "FileDownLoad" needs for a file of a kind, besides the printer and the path.
struct FileTransferParams
{
    QString type;
    QString method;
    int packageSize = 0;
    int prefixEnable = 0;
    int preMethod = 0;
    int downloadMethod = 1;
    QJsonValue binParam = QString();
    QJsonValue afterCmd = QString();
};

// The parameters for a kind from its section: "PackageLength" (missing: 0) as the package
// size, and for the "diy" rows the section's "pre_method", "download_method" plus one,
// "bin_param" and "after_cmd"; every other row goes with 0, 1, "" and "". None when the
// section's "FunctionType" is not a row of the kind's table.
std::optional<FileTransferParams> fileTransferParams(FileKind kind, const QJsonObject &section);

// Whether the "FileParam" section marks a receipt printer (images with "FunctionType" 9).
bool isReceiptImageConfig(const QJsonObject &fileParam);
