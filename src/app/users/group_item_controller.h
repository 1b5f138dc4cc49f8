#pragma once

#include "core/storage/db_records.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

class AppContext;

// The group dialog (GroupItem): name and kind of a new group or of the group being edited.
// Saving writes tb_group, gives a new group to its creator and records the change in the
// operation log.
class GroupItemController : public QObject
{
    Q_OBJECT
public:
    using OnDone = std::function<void(const QString &)>;

    static constexpr int kNameLimit = 16;

    GroupItemController(AppContext &context, std::optional<TbGroup> group, OnDone onDone,
                        QObject *parent = nullptr);

    // The kinds in the order the dialog shows them: 0 "USB", 1 "COM", 2 translated "Ethernet",
    // 3 "Broadcast".
    static QStringList kindLabels();
    static QString kindLabel(qint64 kind);

    bool isEditing() const { return m_group.has_value(); }
    const std::optional<TbGroup> &group() const { return m_group; }
    QString name() const { return m_name; }
    qint64 kind() const { return m_kind; }
    QString ipStart() const { return m_ipStart; }
    QString ipEnd() const { return m_ipEnd; }

    // The name is cut to kNameLimit characters, as the field allows.
    void setName(const QString &name);
    // Tapping any kind box makes its kind the current one.
    void setKind(qint64 kind);

    // Saves the group. True when it was saved: onDone has run with "" and the dialog should
    // close (closeRequested). A refusal is toasted; a database failure goes to the error log;
    // in both cases the dialog stays open. A second press while a save runs does nothing.
    QCoro::Task<bool> _submitAdd();

signals:
    void changed();
    void closeRequested();

private:
    bool fail(const QString &what, const QString &reason);

    AppContext &m_context;
    std::optional<TbGroup> m_group;
    OnDone m_onDone;
    QString m_name;
    qint64 m_kind = 0;
    QString m_ipStart;
    QString m_ipEnd;
    bool m_saving = false;
};
