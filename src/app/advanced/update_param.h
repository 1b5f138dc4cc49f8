#pragma once

#include <QJsonObject>
#include <QString>

// The "UpdateParam" section of the current model configuration.
struct UpdateParam
{
    bool isEnable = false;
    int functionType = 0;
    QJsonObject printerUpdateParam;
    QJsonObject wiFiUpdateParam;

    static UpdateParam fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
};

// The transfer method tables: the method name sent as "method" for a settings map's
// "FunctionType", "" for a code the table does not know.
QString functionType(int code); // printer firmware
QString wifiFunctionType(int code); // Wi-Fi module firmware
QString fontFunctionType(int code); // font
QString webFunctionType(int code); // web file
