#pragma once

#include <QLayout>
#include <QList>

// Lays its items out in rows, wrapping to a new row when the width runs out; each row is aligned
// left, centred or right.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget *parent = nullptr);
    ~FlowLayout() override;

    void setHorizontalSpacing(int spacing);
    void setVerticalSpacing(int spacing);
    // Qt::AlignLeft, Qt::AlignHCenter or Qt::AlignRight.
    void setRowAlignment(Qt::Alignment alignment);

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int doLayout(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_hSpacing = 0;
    int m_vSpacing = 0;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};
