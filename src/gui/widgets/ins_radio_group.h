#pragma once

#include "gui/widgets/sel_item.h"

#include <QList>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QRadioButton;

// A row of radio buttons, one per option in option order, labelled with the option's label. The
// one whose value equals the current value is on. Choosing another option turns it on and
// reports its value; while the group is disabled a click changes nothing.
class InsRadioGroup : public QWidget
{
    Q_OBJECT
public:
    explicit InsRadioGroup(const QList<SelItem> &options = {}, const QString &value = QString(),
                           bool disabled = false, QWidget *parent = nullptr);

    QList<SelItem> options() const { return m_options; }
    void setOptions(const QList<SelItem> &options);
    QString value() const { return m_value; }
    // The creator's rebuild: turns on the option with this value, or none when none has it.
    void setValue(const QString &value);
    QList<QRadioButton *> buttons() const { return m_buttons; }

signals:
    void changed(const QString &value);

private:
    void rebuildButtons();
    void syncChecked();
    void applyScale();

    QList<SelItem> m_options;
    QString m_value;
    QButtonGroup *m_group = nullptr;
    QList<QRadioButton *> m_buttons;
};
