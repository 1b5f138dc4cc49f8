#include "core/printservice/http_get_config.h"

#include "core/base/dir_provider.h"
#include "core/base/log_utils.h"
#include "core/base/regular_file.h"

#include <QFile>

namespace {

// The port the file holds, or why it holds none.
struct PortFile
{
    QString port;
    QString problem; // "" when the port is usable or the file is missing
};

PortFile readPortFile()
{
    const QString path = getSpecifiedFilePath(QStringLiteral("config"), QStringLiteral("port.config"));
    if (path.isEmpty() || !QFile::exists(path))
        return {};
    const QString name = QStringLiteral("config/port.config");
    QFile file(path);
    QString error;
    if (!openRegularFile(file, &error))
        return {QString(), QStringLiteral("%1: cannot be read (%2)").arg(name, error)};
    // A port file is a few bytes; anything much longer is not one.
    const QByteArray raw = file.read(64);
    const QString text = QString::fromUtf8(raw).trimmed();
    bool digitsOnly = !text.isEmpty();
    for (QChar c : text)
        digitsOnly = digitsOnly && c >= u'0' && c <= u'9';
    const uint port = digitsOnly && text.size() <= 5 ? text.toUInt() : 0;
    if (port < 1 || port > 65535 || !file.atEnd()) {
        // The number belongs on the first line; name the first line that is not it.
        const QList<QByteArray> lines = raw.split('\n');
        int line = 1;
        while (line < lines.size() && lines.at(line - 1).trimmed().isEmpty())
            ++line;
        return {QString(),
                QStringLiteral("%1 line %2 holds no port number from 1 to 65535: \"%3\"")
                    .arg(name)
                    .arg(line)
                    .arg(QString::fromUtf8(lines.value(line - 1).left(32)).trimmed())};
    }
    return {text, QString()};
}

} // namespace

QString readSeverPort()
{
    const PortFile file = readPortFile();
    if (!file.problem.isEmpty()) {
        LogUtils::d(QStringLiteral("readPort: ") + file.problem + QStringLiteral(" return 19999"));
        return kDefaultServicePort;
    }
    if (file.port.isEmpty()) {
        LogUtils::d(QStringLiteral("readPort not port configFile return 19999"));
        return kDefaultServicePort;
    }
    LogUtils::d(QStringLiteral("readPort read sever port is ") + file.port);
    return file.port;
}

std::optional<QString> portFileProblem()
{
    const PortFile file = readPortFile();
    if (file.problem.isEmpty())
        return std::nullopt;
    return file.problem;
}
