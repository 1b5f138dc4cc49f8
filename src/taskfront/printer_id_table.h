#pragma once

#include <QHash>
#include <QString>

namespace vesmar::taskfront {

// What a second open of a printer that is open already answers: this code, with the id the
// printer has, which the console then goes on using.
inline constexpr int kAlreadyOpenCode = 715;
inline constexpr const char *kAlreadyOpenMsg = "ERROR_ALREADY_EXIST";
// What a task with an unknown or stale printer id answers.
inline constexpr int kStaleIdCode = -6;

// A new printer id: the prefix, a serial number and random digits. The random part makes
// ids unpredictable, so that a stale id is never taken for a new one and one client cannot
// guess the id another was given.
QString makePrinterId(const QString &prefix, quint64 serial);

// The print-service printer ids of the open printers: each open printer has one id; closing
// it makes the id stale for good.
template<typename Target> class PrinterIdTable
{
public:
    explicit PrinterIdTable(QString prefix)
        : m_prefix(std::move(prefix))
    {
    }

    // A fresh id for `target`; an id it had goes stale.
    QString issue(Target *target)
    {
        release(target);
        const QString id = makePrinterId(m_prefix, ++m_serial);
        m_byId.insert(id, target);
        m_idOf.insert(target, id);
        return id;
    }

    void release(Target *target)
    {
        const auto it = m_idOf.find(target);
        if (it == m_idOf.end())
            return;
        m_byId.remove(*it);
        m_idOf.erase(it);
    }

    // Null for an unknown or stale id.
    Target *byId(const QString &id) const { return m_byId.value(id); }
    // "" when the target is not open.
    QString idOf(Target *target) const { return m_idOf.value(target); }
    bool isOpen(Target *target) const { return m_idOf.contains(target); }
    qsizetype size() const { return m_byId.size(); }

private:
    QString m_prefix;
    quint64 m_serial = 0;
    QHash<QString, Target *> m_byId;
    QHash<Target *, QString> m_idOf;
};

} // namespace vesmar::taskfront
