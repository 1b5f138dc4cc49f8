/*
 * Holds the merged model configuration from its DataConverter and the entry picked for the current
 * printer model. Both loads pass through adopt, which hands on the damaged list and takes a sound
 * document; otherwise it keeps the configuration or empties it. getBatchPrinterConfig picks the
 * current entry by model name, and the section getters read from that entry.
 */
#include "core/modelconfig/system_config.h"

#include "core/base/log_utils.h"

#include <QJsonArray>

namespace {
// `keepPrevious`: a reload that gives nothing sound keeps what was loaded before; only a
// first load falls back to an empty configuration.
bool adopt(SystemConfig &config, const ModelConfigLoad &load, QString *error, QStringList *damaged,
           bool keepPrevious)
{
    // The damaged list is passed on even when the load succeeds, so a caller can warn about the
    // files left out.
    if (damaged)
        *damaged = load.damaged;
    if (load.ok()) {
        config.setWhole(*load.document);
        return true;
    }
    LogUtils::d(QStringLiteral("load model configuration failed: ") + load.error);
    if (error)
        *error = load.error;
    // An empty earlier configuration counts as nothing to keep, so it is replaced by the empty
    // ModelList document, just as on a first load.
    if (keepPrevious && !config.whole().isEmpty()) {
        LogUtils::d(QStringLiteral("load model configuration failed: the configuration loaded before stays"));
        return false;
    }
    config.setWhole(QJsonObject {{QStringLiteral("ModelList"), QJsonArray()}});
    return false;
}
} // namespace

bool SystemConfig::initSystemConfig(QString *error, QStringList *damaged)
{
    // Goes through the converter cache, so a second call returns the first document without
    // reading the folder again.
    return adopt(*this, m_converter.jsonData(), error, damaged, false);
}

bool SystemConfig::initSystemConfigRestart(QString *error, QStringList *damaged)
{
    return adopt(*this, m_converter.jsonDataRestart(), error, damaged, true);
}

void SystemConfig::reset()
{
    m_whole = QJsonObject();
    m_current.reset();
}

std::optional<QJsonObject> SystemConfig::findModel(const QString &model) const
{
    // A missing or non-array "ModelList" reads as empty, so the result is none.
    const QJsonArray list = m_whole.value(QLatin1String("ModelList")).toArray();
    for (const QJsonValue &entry : list) {
        const QJsonObject object = entry.toObject();
        if (object.value(QLatin1String("ModelName")).toString() == model)
            return object;
    }
    return std::nullopt;
}

QStringList SystemConfig::modelNames() const
{
    QStringList names;
    const QJsonArray list = m_whole.value(QLatin1String("ModelList")).toArray();
    for (const QJsonValue &entry : list)
        names.append(entry.toObject().value(QLatin1String("ModelName")).toString());
    return names;
}

QString SystemConfig::getBatchPrinterConfig(const std::optional<QString> &firstSelectedModel)
{
    LogUtils::console(QStringLiteral("getBatchPrinterConfig model: ")
                      + firstSelectedModel.value_or(QStringLiteral("none")));
    // With nothing selected, the current entry is left as it was.
    if (!firstSelectedModel)
        return QStringLiteral("已连接的打印机列表为空");
    // A model that is not found clears any earlier current entry, so every section getter then
    // returns an empty object.
    m_current = findModel(*firstSelectedModel);
    if (!m_current)
        return QStringLiteral("获取当前连接打印机配置失败！");
    return QString();
}

QJsonObject SystemConfig::section(const QString &key) const
{
    if (!m_current)
        return QJsonObject();
    return m_current->value(key).toObject();
}

QJsonObject SystemConfig::getBasicConfig() const
{
    return section(QStringLiteral("BasicSettingConfig"));
}
QJsonObject SystemConfig::getPortConfig() const
{
    return section(QStringLiteral("ConnectSettingConfig"));
}
QJsonObject SystemConfig::getFunctionConfig() const
{
    return section(QStringLiteral("FunctionParam"));
}
QJsonObject SystemConfig::getUpdateConfig() const
{
    return section(QStringLiteral("UpdateParam"));
}
QJsonObject SystemConfig::getFileConfig() const
{
    return section(QStringLiteral("FileParam"));
}
QJsonObject SystemConfig::getFileParamConfig() const
{
    return getFileConfig();
}
QJsonObject SystemConfig::getPrinterInfoConfig() const
{
    return section(QStringLiteral("PrinterInfoConfig"));
}
