#pragma once

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

// The header of the device table: the first section holds the header check box (the model's
// Qt::CheckStateRole of section 0) in a box 60 wide before its heading. A click on that box
// toggles it through setHeaderData.
class DeviceTableHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit DeviceTableHeader(QWidget *parent = nullptr);

    // The check box's area in header coordinates.
    QRect checkBoxRect() const;
    bool isChecked() const;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressedOnBox = false;
};

// Draws the cells of the device table: the default look, then a thin dotted line on the right
// edge of each cell; the version cell wraps onto at most two lines.
class DeviceTableDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    // The part of a cell its content is drawn in: a small inset, and for a printer's first
    // cell the check box centred in the first 60 (design pixels), as in the header.
    static QRect contentRect(const QStyleOptionViewItem &option, const QModelIndex &index,
                             const QWidget *widget);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// The grouped device table: one view over DeviceTableModel, no per-row widgets, equal column
// widths, fixed row heights, a light grey rule above and below.
class DeviceTableView : public QTableView
{
    Q_OBJECT
public:
    explicit DeviceTableView(QWidget *parent = nullptr);

    DeviceTableHeader *checkHeader() const { return m_header; }
    // The row check box's area of a cell of the first column, in viewport coordinates.
    QRect checkBoxRect(const QModelIndex &index) const;

private:
    void applyScale();

    DeviceTableHeader *m_header;
};
