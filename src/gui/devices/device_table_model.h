#pragma once

#include "app/printers/http_api.h"

#include <QAbstractTableModel>
#include <QList>

class DeviceListController;

// The grouped device table as an item model: for each group a group row (the translated group
// name in the first cell) followed by one row per printer, in six columns: status (with the
// row's check box), name, model, interface, serial number, version. The header's first section
// carries the header check box (Qt::CheckStateRole of headerData / setHeaderData).
//
// Cells are computed from the controller's groups when asked for; the model keeps only an
// index of the rows. A rebuild that keeps the same rows (the usual case after a count event)
// only reports changed data; rows that come or go reset the model.
class DeviceTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        StatusColumn,
        NameColumn,
        ModelColumn,
        InterfaceColumn,
        SnColumn,
        VersionColumn,
        ColumnCount
    };
    enum Role {
        DeviceIdRole = Qt::UserRole + 1, // qint64; invalid on group rows
        IsGroupRowRole, // bool
        IsOpenRole, // bool
    };

    explicit DeviceTableModel(DeviceListController &controller, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

    // The row of a printer; -1 when it is not shown.
    int rowOfDevice(qint64 id) const;
    bool isGroupRow(int row) const;

    // Takes the controller's groups again.
    void rebuild();

    static QString interfaceText(qint64 interface, const QString &ip);
    // An open printer that reports a condition (its status is drawn in the warning colour).
    static bool isFault(const Item &item);

private:
    struct Row
    {
        int group = 0;
        int item = -1; // -1: the group row
        qint64 id = -1;
        bool operator==(const Row &) const = default;
    };
    const Item *itemAt(int row) const;
    void checksChanged();

    DeviceListController &m_controller;
    QList<Row> m_rows;
    bool m_inSetData = false;
    bool m_rebuildPending = false;
};
