/*
 * Converts the "UpdateParam" section between JSON and its struct. It also maps a settings map's
 * numeric "FunctionType" to the method name of each transfer kind through one-based tables.
 */
#include "app/advanced/update_param.h"

#include <QStringList>

UpdateParam UpdateParam::fromJson(const QJsonObject &json)
{
    UpdateParam p;
    // Missing keys read as false, 0 and empty objects, which are the struct's defaults.
    p.isEnable = json.value(QStringLiteral("IsEnable")).toBool();
    p.functionType = json.value(QStringLiteral("FunctionType")).toInt();
    p.printerUpdateParam = json.value(QStringLiteral("PrinterUpdateParam")).toObject();
    p.wiFiUpdateParam = json.value(QStringLiteral("WiFiUpdateParam")).toObject();
    return p;
}

QJsonObject UpdateParam::toJson() const
{
    return QJsonObject {{QStringLiteral("IsEnable"), isEnable},
                        {QStringLiteral("FunctionType"), functionType},
                        {QStringLiteral("PrinterUpdateParam"), printerUpdateParam},
                        {QStringLiteral("WiFiUpdateParam"), wiFiUpdateParam}};
}

namespace {

QString lookUp(const QStringList &table, int code)
{
    // Codes are one-based, so 1 picks the first entry; 0, negative codes and codes past the
    // table's end give "".
    return code >= 1 && code <= table.size() ? table.at(code - 1) : QString();
}

} // namespace

QString functionType(int code)
{
    // For example, functionType(8) gives "diy" and functionType(10) gives "".
    static const QStringList table {
        QStringLiteral("bin"),     QStringLiteral("dfu-standard"), QStringLiteral("ymodem"),
        QStringLiteral("dfu-img"), QStringLiteral("ext4"),         QStringLiteral("ext4_extend"),
        QStringLiteral("binota"),  QStringLiteral("diy"),          QStringLiteral("posPrinter")};
    return lookUp(table, code);
}

QString wifiFunctionType(int code)
{
    static const QStringList table {QStringLiteral("bin"), QStringLiteral("diy")};
    return lookUp(table, code);
}

QString fontFunctionType(int code)
{
    // Codes 1 to 4 all give "bin", 5 gives "diy" and 6 gives "".
    static const QStringList table {QStringLiteral("bin"), QStringLiteral("bin"), QStringLiteral("bin"),
                                    QStringLiteral("bin"), QStringLiteral("diy")};
    return lookUp(table, code);
}

QString webFunctionType(int code)
{
    // Only code 1 is known here.
    static const QStringList table {QStringLiteral("diy")};
    return lookUp(table, code);
}
