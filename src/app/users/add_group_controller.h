#pragma once

#include "core/storage/db_records.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class AppContext;

// The group list dialog (AddGroup): every printer group with a check box, and the strip
// "addGroup", "editGroup", "delGroup". The group dialog itself is opened by the view through
// openGroupDialog; the list reloads when that dialog reports back.
class AddGroupController : public QObject
{
    Q_OBJECT
public:
    struct IconText
    {
        int id;
        QString label; // localization key
    };
    // Opens the group dialog for a new group (none) or the given one; the dialog calls onDone
    // after it saved.
    using OpenGroupDialog = std::function<void(const std::optional<TbGroup> &group,
                                               std::function<void(const QString &)> onDone)>;

    explicit AddGroupController(AppContext &context, QObject *parent = nullptr);

    static QList<IconText> iconTexts();

    const QList<TbGroup> &groups() const { return m_groups; }
    const QList<TbGroup> &selected() const { return m_selected; }
    bool isSelected(qint64 id) const;
    void setSelected(qint64 id, bool on);

    OpenGroupDialog openGroupDialog;

    // Reads every tb_group row; a failure leaves the list as it was and goes to the error log.
    QCoro::Task<> _getGroupList();
    void _addGroup();
    // Only with exactly one group selected.
    void _editGroup();
    // Asks first, naming the groups, then deletes them (their printers and the accounts' group
    // ids stay as they are). A second press while one runs does nothing.
    QCoro::Task<> _delGroup();
    // The strip: 1 add, 3 edit, 4 delete.
    void onIcon(int id);

signals:
    void changed();

private:
    void clearSelectionAndReload();

    AppContext &m_context;
    QList<TbGroup> m_groups;
    QList<TbGroup> m_selected;
    bool m_deleting = false;
};
