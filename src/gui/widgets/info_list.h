#pragma once

#include "core/batch/info_item.h"

#include <QList>
#include <QWidget>

class QGridLayout;
class QLabel;

// Result lines in a column: each line is the name (`sn`) right-aligned in a column as wide as the
// widest name of the list plus 20, a gap of 20, and the message. All messages start in one
// column. An empty list shows nothing.
class InfoList : public QWidget
{
    Q_OBJECT
public:
    explicit InfoList(const QList<InfoItem> &items = {}, QWidget *parent = nullptr);

    QList<InfoItem> items() const { return m_items; }
    void setItems(const QList<InfoItem> &items);

    // The labels of line `row`; null past the end.
    QLabel *nameLabel(int row) const { return m_names.value(row); }
    QLabel *messageLabel(int row) const { return m_messages.value(row); }
    // Width of the name column at the list's font.
    int nameColumnWidth() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void applyWidths();

    QList<InfoItem> m_items;
    QGridLayout *m_grid = nullptr;
    QList<QLabel *> m_names;
    QList<QLabel *> m_messages;
};
