#pragma once

#include "gui/widgets/sel_item.h"

#include <QList>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class SelectBox;

// A searchable selector (the printer model of the add-printer dialog): the label "printerModel"
// and a box with the chosen value. A click on the box opens, or closes, a panel below it with a
// search field and the items whose value contains the search text, ignoring case. Choosing an
// item shows its value in the box, closes the panel and reports the value. Closing the panel
// clears the search.
class FuzzySearchWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FuzzySearchWidget(const QList<SelItem> &items = {}, QWidget *parent = nullptr);

    QList<SelItem> items() const { return m_items; }
    void setItems(const QList<SelItem> &items);
    // The chosen value, "" until one is chosen.
    QString value() const { return m_value; }

    bool isOpen() const;
    void openPanel();
    void closePanel();

    // Items whose value contains `search`, ignoring case; all of them for an empty search.
    static QList<SelItem> matching(const QList<SelItem> &items, const QString &search);

    SelectBox *box() const { return m_box; }
    QLabel *label() const { return m_label; }
    // The panel's search field and list; they exist once the panel has been opened.
    QLineEdit *searchField() const { return m_search; }
    QListWidget *list() const { return m_list; }

signals:
    void selected(const QString &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ensurePanel();
    void fillList();
    void choose(QListWidgetItem *item);
    void applyScale();

    QList<SelItem> m_items;
    QString m_value;
    QLabel *m_label = nullptr;
    SelectBox *m_box = nullptr;
    QFrame *m_panel = nullptr;
    QLineEdit *m_search = nullptr;
    QListWidget *m_list = nullptr;
};
