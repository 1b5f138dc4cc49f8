#pragma once

#include "core/modelconfig/data_converter.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

// The whole model configuration and the current model configuration: the entry of the model
// of the first selected printer. The application context owns the one the console uses.
class SystemConfig
{
public:
    // Load from "configAll" (cached). Damaged files are left out and listed in `damaged`
    // ("<file name>: <reason>"); false with `error` when there were files and none was sound,
    // and the whole configuration is then an empty document with an empty "ModelList".
    bool initSystemConfig(QString *error = nullptr, QStringList *damaged = nullptr);
    // Read the folder again (after a configuration download); the current entry stays. When
    // the folder gives nothing sound, the configuration loaded before stays as it was.
    bool initSystemConfigRestart(QString *error = nullptr, QStringList *damaged = nullptr);

    const QJsonObject &whole() const { return m_whole; }
    const std::optional<QJsonObject> &current() const { return m_current; }
    void setWhole(const QJsonObject &whole) { m_whole = whole; }
    void reset();

    // Picks the current entry for the model of the first selected printer (none when nothing
    // is selected). Returns the toast to show, "" when an entry was found.
    QString getBatchPrinterConfig(const std::optional<QString> &firstSelectedModel);
    // The first entry whose "ModelName" equals `model` exactly.
    std::optional<QJsonObject> findModel(const QString &model) const;
    // Every "ModelName", in list order.
    QStringList modelNames() const;

    QJsonObject section(const QString &key) const;

    // The sections of the current entry; empty when there is no current entry or it lacks
    // the section.
    QJsonObject getBasicConfig() const;
    QJsonObject getPortConfig() const;
    QJsonObject getFunctionConfig() const;
    QJsonObject getUpdateConfig() const;
    QJsonObject getFileConfig() const;
    QJsonObject getFileParamConfig() const;
    QJsonObject getPrinterInfoConfig() const;

private:
    DataConverter m_converter; // the folder's document, read once unless reloaded
    QJsonObject m_whole;
    std::optional<QJsonObject> m_current;
};
