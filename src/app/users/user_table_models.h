#pragma once

#include <QAbstractTableModel>

class AddGroupController;
class UserPageController;

// The user table of the user page: one row per account, "user" and "accountType", the first
// cell with a check box that selects the account on the page.
class UserTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit UserTableModel(UserPageController &controller, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void refresh();

    UserPageController &m_controller;
    int m_rows = 0;
};

// The group table of the group list dialog: one row per group, the translated name and the port
// type, the first cell with a check box that selects the group.
class GroupTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit GroupTableModel(AddGroupController &controller, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void refresh();

    AddGroupController &m_controller;
    int m_rows = 0;
};
