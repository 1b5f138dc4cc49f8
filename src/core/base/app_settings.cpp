/*
 * Reads the installation's INI settings file into an AppSettings value cached for the process, and
 * checks the file's syntax line by line for error messages. current() fills the cache on first
 * use, and reload() replaces it. Both go through readSettings, which starts from the struct's
 * defaults and overwrites only the keys that are present and usable. fileProblem does not use
 * QSettings: it reads the raw text and reports the first line that lineProblem rejects, counting
 * lines from 1.
 */
#include "core/base/app_settings.h"

#include "core/base/dir_provider.h"
#include "core/base/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <optional>

namespace {
// Empty until current() or reload() runs. A change of base folder takes effect only through
// reload().
std::optional<AppSettings> g_settings;

const QString kShownName = QStringLiteral("config/vesmar.ini");

// Why a line of an INI file is none: a section header, a key=value pair, a comment or blank.
std::optional<QString> lineProblem(const QString &line)
{
    const QString text = line.trimmed();
    if (text.isEmpty() || text.startsWith(QLatin1Char(';')) || text.startsWith(QLatin1Char('#')))
        return std::nullopt;
    if (text.startsWith(QLatin1Char('['))) {
        // The size test rejects "[]", which has no name; "[a]" (size 3) passes.
        if (text.endsWith(QLatin1Char(']')) && text.size() > 2)
            return std::nullopt;
        return QStringLiteral("an unfinished section header");
    }
    // "=value" has no key and is rejected, while "key=" with an empty value passes.
    if (!text.contains(QLatin1Char('=')) || text.startsWith(QLatin1Char('=')))
        return QStringLiteral("neither [section] nor key=value");
    return std::nullopt;
}

AppSettings readSettings()
{
    AppSettings s;
    const QString path = AppSettings::filePath();
    // QSettings would wait forever on a FIFO put in the file's place.
    if (QFileInfo::exists(path) && !isReadableRegularFile(path))
        return s;
    QSettings ini(AppSettings::filePath(), QSettings::IniFormat);
    auto text = [&ini](const char *key, QString &field) {
        const QVariant v = ini.value(QLatin1String(key));
        if (!v.isValid())
            return;
        // QSettings splits unquoted values at commas; put such a value back together.
        field = v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
    };
    text("configServer/production", s.configServerProduction);
    text("configServer/test", s.configServerTest);
    text("updateServer/address", s.updateServer);
    text("updateServer/publisherKey", s.updatePublisherKey);
    bool megabytesOk = false;
    const qint64 megabytes
        = ini.value(QStringLiteral("updateServer/maxInstallerMB")).toLongLong(&megabytesOk);
    // Non-numbers, zero, negatives and anything above 1048576 keep the default. For example, 100
    // becomes 104857600 bytes.
    if (megabytesOk && megabytes > 0 && megabytes <= 1024 * 1024)
        s.updateMaxInstallerBytes = megabytes * 1024 * 1024;
    text("accounts/initialAdminPassword", s.initialAdminPassword);
    text("printService/program", s.printServiceProgram);
    const QVariant args = ini.value(QStringLiteral("printService/arguments"));
    // A comma-separated list: each item is one argument, spaces inside kept.
    if (args.isValid()) {
        // QSettings has already split the comma list, so toStringList gives one item per argument.
        // Empty items, from "a,,b" or a trailing comma, are dropped.
        s.printServiceArguments = args.toStringList();
        s.printServiceArguments.removeAll(QString());
    }
    return s;
}
} // namespace

const AppSettings &AppSettings::current()
{
    if (!g_settings)
        g_settings = readSettings();
    return *g_settings;
}

void AppSettings::reload()
{
    g_settings = readSettings();
}

std::optional<QString> AppSettings::fileProblem()
{
    const QString path = filePath();
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QFile file(path);
    QString error;
    if (!openRegularFile(file, &error))
        return QStringLiteral("%1: cannot be read (%2)").arg(kShownName, error);
    QString text = QString::fromUtf8(file.readAll());
    // An editor's byte order mark is no part of the first line.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Lines are split only at '\n'. The '\r' of CRLF endings stays on each line and is removed by
    // trimmed() inside lineProblem.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (const std::optional<QString> problem = lineProblem(lines.at(i)))
            return QStringLiteral("%1 line %2: %3: \"%4\"")
                .arg(kShownName)
                .arg(i + 1)
                .arg(*problem, lines.at(i).trimmed().left(40));
    return std::nullopt;
}

QString AppSettings::filePath()
{
    return QDir(DirProvider::baseFolder()).filePath(QStringLiteral("config/vesmar.ini"));
}
