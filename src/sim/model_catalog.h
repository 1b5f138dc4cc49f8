#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace vesmar::sim {

// A numbered parameter of a model: what getkey/setkey may address.
struct KeyDefinition
{
    int id = 0;
    int type = 0;
    int length = 0;
    QByteArray defaultBytes;
    bool secret = false; // a password field: never shown in the clear
    QString paramName;
};

// A named value of a model: what getval/setval may address.
struct ValueDefinition
{
    QString name;
    QByteArray defaultValue;
    bool secret = false;
};

// What the simulator needs to know about one printer model, taken from its entry in the
// model configuration: every form item that reads a key ("FunctionType" 1) or a named value
// ("FunctionType" 2), wherever it sits, the firmware-version item, and a few general
// parameters ("Dpi", "CommandLanguage" 0 ZPL / 1 CPCL / 2 ESC/POS, "StatusLength" 5 or 20,
// "SerialNumberKey", "WifiFirmwareValue").
struct ModelInfo
{
    QString name;
    QHash<int, KeyDefinition> keys;
    QHash<QString, ValueDefinition> values;
    int dpi = 203;
    int commandLanguage = 0;
    int statusLength = 20;
    int serialNumberKey = 0;
    QString wifiFirmwareValue;
    int versionFunctionType = 0; // 0: no version item
    int versionKeyId = 0;
    int versionKeyLength = 32;
    QString versionValId;
    bool receiptImages = false; // images handled by the receipt-printer commands
    QSet<QString> doCommands; // action names the model's functions and follow-ups use
    QStringList warnings;

    static std::shared_ptr<ModelInfo> fromEntry(const QJsonObject &entry);
};

// All models of a model-configuration folder: ".dll" files (Base64 of the JSON text, as the
// console reads them) and ".json" sources. Files are read in name order; the first entry of
// a model name wins, as in the console.
class ModelCatalog
{
public:
    bool loadFolder(const QString &folder, QString *error);
    bool addDocument(const QJsonObject &document, const QString &origin, QString *error);

    std::shared_ptr<const ModelInfo> find(const QString &name) const { return m_models.value(name); }
    QStringList names() const { return m_order; }
    QStringList warnings() const { return m_warnings; }

private:
    QHash<QString, std::shared_ptr<const ModelInfo>> m_models;
    QStringList m_order;
    QStringList m_warnings;
};

} // namespace vesmar::sim
