/*
 * Maps the print service's reply codes to messages. Two static tables, built once on first use,
 * hold localization keys and texts shown untranslated. errorCode looks in the key table first and
 * translates through trKey, then tries the text table, and falls back to "unknown". The JSON
 * overload passes on only whole, finite numbers within int range, and errorCode715 handles the
 * message of a failed open.
 */
#include "core/codec/error_text.h"

#include "core/base/log_utils.h"
#include "core/i18n/translator.h"

#include <cmath>

const QHash<int, QString> &errorText()
{
    // Built in a lambda so that entries can be written relative to libCustomCodeBegin. A
    // function-local static is initialized only on the first call, even when several threads call
    // at once.
    static const QHash<int, QString> table = [] {
        // With a base of 700, b + 1 is code 701 and b + 46 is 746.
        const int b = libCustomCodeBegin;
        return QHash<int, QString> {
            // General
            {601, QStringLiteral("parFailure")},
            {602, QStringLiteral("strAnaFailure")},
            {603, QStringLiteral("anaException")},
            {604, QStringLiteral("requestMethodInvalid")},
            {605, QStringLiteral("continueTraversal")},
            {606, QStringLiteral("systemMemory")},
            {607, QStringLiteral("parameterError")},
            {608, QStringLiteral("interfaceNotSupported")},
            {609, QStringLiteral("UndefinedGeneralFailure")},
            {699, QStringLiteral("abnormal")},
            // Transfer progress and file download
            {b + 1, QStringLiteral("working")},
            {b + 2, QStringLiteral("begin")},
            {b + 3, QStringLiteral("progress")},
            {b + 4, QStringLiteral("cancel")},
            {b + 5, QStringLiteral("restartFailed")},
            {b + 6, QStringLiteral("downFailed")},
            {b + 7, QStringLiteral("fileContentEmpty")},
            {b + 8, QStringLiteral("receivedMissing")},
            {b + 9, QStringLiteral("respondFailed")},
            {b + 10, QStringLiteral("spaceNotEnough")},
            {b + 11, QStringLiteral("fileDataError")},
            {b + 12, QStringLiteral("deviceNotFound")},
            {b + 13, QStringLiteral("illegalImage")},
            {b + 14, QStringLiteral("alreadyExists")},
            {b + 15, QStringLiteral("errorPrint")},
            {b + 16, QStringLiteral("errorNofound")},
            {b + 17, QStringLiteral("alreadyExisted")},
            // Data checks
            {b + 31, QStringLiteral("lengthError")},
            {b + 32, QStringLiteral("crcCheckError")},
            {b + 33, QStringLiteral("timeout")},
            {b + 34, QStringLiteral("writeFail")},
            {b + 35, QStringLiteral("failed")},
            // File checks
            {b + 41, QStringLiteral("typeError")},
            {b + 42, QStringLiteral("headerError")},
            {b + 43, QStringLiteral("crcError")},
            {b + 44, QStringLiteral("readError")},
            {b + 45, QStringLiteral("checkError")},
            {b + 46, QStringLiteral("nameMis")},
            // Library and model
            {-1, QStringLiteral("invalidParams")},
            {-2, QStringLiteral("noEnoughBuffer")},
            {-3, QStringLiteral("invalidModelType")},
            {-4, QStringLiteral("noSupport")},
            {-6, QStringLiteral("badHandle")},
            {-7, QStringLiteral("noImplement")},
            {-8, QStringLiteral("invalidModel")},
            {-9, QStringLiteral("noMemory")},
            {-10, QStringLiteral("noTarget")},
            {-11, QStringLiteral("invalidEnviron")},
            {-20, QStringLiteral("openFileError")},
            {-21, QStringLiteral("loadImgError")},
            {-22, QStringLiteral("imgError")},
            {-25, QStringLiteral("imgBadSize")},
            {-30, QStringLiteral("invalidData")},
            {-31, QStringLiteral("openLogError")},
            // Driver
            {-101, QStringLiteral("driverError")},
            {-102, QStringLiteral("driverStateError")},
            // Port
            {-301, QStringLiteral("setPortError")},
            {-302, QStringLiteral("nameLong")},
            {-304, QStringLiteral("osLow")},
            {-308, QStringLiteral("invalidHandle")},
            {-309, QStringLiteral("noOpenPort")},
            {-310, QStringLiteral("portAlOpen")},
            {-311, QStringLiteral("openFail")},
            {-312, QStringLiteral("getError")},
            {-313, QStringLiteral("setTypeError")},
            {-321, QStringLiteral("writeFailed")},
            {-322, QStringLiteral("writeTimeout")},
            {-331, QStringLiteral("configFailed")},
            {-332, QStringLiteral("noDataRead")},
            {-341, QStringLiteral("flushFailed")},
            {-351, QStringLiteral("invalidBaud")},
            {-352, QStringLiteral("invalidHand")},
            {-353, QStringLiteral("invalidParity")},
            {-354, QStringLiteral("invalidByteSize")},
            {-355, QStringLiteral("invalidStopBit")},
            {-356, QStringLiteral("invalidFlowCtrl")},
            {-361, QStringLiteral("connectAbort")},
            {-371, QStringLiteral("invalidUsbPath")},
            {-372, QStringLiteral("noFoundUsb")},
            {-373, QStringLiteral("usbBusy")},
        };
    }();
    return table;
}

const QHash<int, QString> &errorUnknown()
{
    // errorCode returns this text without translating it.
    static const QHash<int, QString> table {{-7115, QStringLiteral("printerExist")}};
    return table;
}

QString errorCode(int code)
{
    // Every lookup is logged, whether a message is found or not.
    LogUtils::console(QStringLiteral("code ") + QString::number(code));
    // The key table is checked first, so it would win for a code that appeared in both tables.
    if (const auto it = errorText().constFind(code); it != errorText().constEnd())
        return trKey(*it);
    if (const auto it = errorUnknown().constFind(code); it != errorUnknown().constEnd())
        return *it;
    return QStringLiteral("unknown");
}

QString errorCode(const QJsonValue &code)
{
    // Only a whole JSON number is a code; "715" (text) or 715.5 find no entry.
    if (code.isDouble()) {
        // A magnitude below 1e9 keeps the value inside int range before the cast: 715.0 becomes
        // 715, while 1e10 or NaN gives "unknown".
        const double v = code.toDouble();
        if (std::isfinite(v) && v == std::trunc(v) && std::abs(v) < 1e9)
            return errorCode(int(v));
    }
    // Codes that are not numbers are logged through their variant text; a string "715" logs as 715
    // and still gives "unknown".
    LogUtils::console(QStringLiteral("code ") + code.toVariant().toString());
    return QStringLiteral("unknown");
}

QString errorCode715(const QString &message)
{
    // Only this one message has its own key; any other message is used directly as a localization
    // key.
    if (message == QLatin1String("ERROR_ALREADY_EXIST"))
        return trKey(QStringLiteral("errorAlreadyExist"));
    return trKey(message);
}
