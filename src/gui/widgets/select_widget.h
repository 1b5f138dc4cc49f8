#pragma once

#include "gui/widgets/sel_item.h"
#include "gui/widgets/select_box.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;

// What the creator of a SelectWidget passes in.
struct SelectWidgetOptions
{
    QList<SelItem> items;
    std::optional<QString> value;
    QString label; // shown with "：" after it when not empty
    int labelWidth = 100; // design pixels
    int width = 200;
    int height = 36;
    QString leadingIcon; // asset path
    std::optional<SelectBox::Style> boxStyle;
    bool disabled = false;
};

// A drop-down selector: an optional label ("label："), then a box with an optional leading
// picture, the title of the current choice and an arrow. A click opens a list of every item
// below the box, the current one in the theme colour; choosing an item reports its value and
// closes the list. With no items, or while disabled, the list does not open.
//
// The title is the label of the first item whose value is the current value, empty when there is
// no current value, and left as it was when no item matches.
class SelectWidget : public QWidget
{
    Q_OBJECT
public:
    using Options = SelectWidgetOptions;

    explicit SelectWidget(const Options &options = Options(), QWidget *parent = nullptr);

    QList<SelItem> items() const { return m_options.items; }
    void setItems(const QList<SelItem> &items);
    std::optional<QString> value() const { return m_options.value; }
    // The creator's rebuild with its current value.
    void setValue(const std::optional<QString> &value);
    QString title() const { return m_box->title(); }

    bool isOpen() const;
    void openList();
    void closeList();

    SelectBox *box() const { return m_box; }
    QLabel *label() const { return m_label; }
    // The list of the pop-up; exists once the list has been opened.
    QListWidget *list() const { return m_list; }

signals:
    void changed(const QString &value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void toggleList();
    void updateTitle();
    void choose(QListWidgetItem *item);
    void applyScale();

    Options m_options;
    QLabel *m_label = nullptr;
    SelectBox *m_box = nullptr;
    QFrame *m_popup = nullptr;
    QListWidget *m_list = nullptr;
};
