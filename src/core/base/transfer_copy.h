#pragma once

#include <QString>

#include <memory>

// The copy of a file that one transfer start hands to the print service. Each start gets a
// folder of its own below "cache" and the copy keeps the file's name there, so that a later
// start of a file with the same name can never overwrite a file that a running transfer
// still reads. The folder goes when the last holder of the copy lets go (the transfers of
// that start have ended).
class TransferCopy
{
public:
    // Copies `source` (an existing file); null, with the reason in `error`, when the cache
    // folder or the copy cannot be made.
    static std::shared_ptr<TransferCopy> make(const QString &source, QString *error = nullptr);

    ~TransferCopy();
    TransferCopy(const TransferCopy &) = delete;
    TransferCopy &operator=(const TransferCopy &) = delete;

    // Absolute path of the copy: <cache>/transfer-XXXXXX/<file name>.
    QString path() const { return m_path; }
    QString folder() const { return m_folder; }

private:
    TransferCopy(QString folder, QString path);

    QString m_folder;
    QString m_path;
};
