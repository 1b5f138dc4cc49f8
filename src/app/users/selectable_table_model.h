#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>

// A table of records with an id, one row each, whose first cell has a check box that selects
// the record on the page's controller. The account table and the group table are this with
// their own texts. Rebuilds are cheap (a few dozen rows): a change of the controller resets
// the model, except when only check marks moved, which is announced as a change of the cells.
class SelectableTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // What the table shows of the controller's records as they are now.
    struct Records
    {
        std::function<int()> count;
        std::function<qint64(int row)> id;
        std::function<QString(int row, int column)> text;
        std::function<bool(qint64 id)> isSelected;
        std::function<void(qint64 id, bool on)> setSelected;
    };

protected:
    // `headerKeys`: the localization keys of the column headings.
    SelectableTableModel(Records records, QStringList headerKeys, QObject *parent);

    // The controller changed: reset, or repaint when the rows stayed the same.
    void refresh();

private:
    Records m_records;
    QStringList m_headerKeys;
    int m_rows = 0;
};
