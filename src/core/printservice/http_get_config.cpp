#include "core/printservice/http_get_config.h"

#include "core/base/dir_provider.h"
#include "core/base/log_utils.h"

#include <QFile>

QString readSeverPort()
{
    const QString path = getSpecifiedFilePath(QStringLiteral("config"), QStringLiteral("port.config"));
    if (path.isEmpty()) {
        LogUtils::d(QStringLiteral("readPort not port configFile return 19999(getPortFile.isNotEmpty)"));
        return kDefaultServicePort;
    }
    QFile file(path);
    if (!file.exists()) {
        LogUtils::d(QStringLiteral("readPort not port configFile return 19999"));
        return kDefaultServicePort;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        LogUtils::d(
            QStringLiteral("readPort cannot read port configFile (%1) return 19999").arg(file.errorString()));
        return kDefaultServicePort;
    }
    // A port file is a few bytes; anything much longer is not one.
    const QByteArray raw = file.read(64);
    const QString text = QString::fromUtf8(raw).trimmed();
    bool digitsOnly = !text.isEmpty();
    for (QChar c : text)
        digitsOnly = digitsOnly && c >= u'0' && c <= u'9';
    const uint port = digitsOnly && text.size() <= 5 ? text.toUInt() : 0;
    if (port < 1 || port > 65535 || !file.atEnd()) {
        LogUtils::d(QStringLiteral("readPort port configFile holds no port number (%1) return 19999")
                        .arg(QString::fromUtf8(raw.left(32))));
        return kDefaultServicePort;
    }
    LogUtils::d(QStringLiteral("readPort read sever port is ") + text);
    return text;
}
