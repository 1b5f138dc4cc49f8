#pragma once

#include "gui/widgets/ins_input.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QLabel;

// A row of small InsInput boxes with a separator between them, holding one part of an address
// each (the IPv4 and MAC fields). A box that reports a full part while the person is typing in
// it passes the focus to the next box, and so do the separator and a blank typed into a box that
// holds something; an address pasted or typed whole into a box is spread over the boxes. Every
// report is passed on as all parts joined by the separator, empty parts included.
//
// A part outside its box's range (an IPv4 part above 255) is kept as typed, outlined in red,
// and the hint beside the boxes names the range; the focus stays in that box. The hint has its
// place from the start, so that nothing moves when it appears.
class AddressInput : public QWidget
{
    Q_OBJECT
public:
    QString text() const { return m_parts.join(m_separator); }
    QStringList parts() const { return m_parts; }
    // The creator's rebuild: an empty text empties every box, a text of exactly as many parts as
    // there are boxes fills them, and any other text leaves the boxes as they are.
    void setText(const QString &text);

    int boxCount() const { return int(m_boxes.size()); }
    InsInput *box(int index) const { return m_boxes.value(index); }
    // The hint beside the boxes; shown while a part is out of range.
    QLabel *hint() const { return m_hint; }
    bool hasPartOutOfRange() const;

    // How many boxes, their separator and their rules.
    struct Shape
    {
        int count = 4;
        QChar separator = QLatin1Char('.');
        InsInput::Options box;
        int fullLength = 3; // a part this long moves the focus on
        bool upperCase = false; // parts are kept in upper case
    };

signals:
    void changed(const QString &text);

protected:
    AddressInput(const Shape &shape, const QString &text, bool disabled, QWidget *parent);

private:
    void onBoxChanged(int index, const QString &reported);
    // An edit of box `index` that holds a separator or a blank: false when it holds neither.
    bool spread(int index, const QString &edited);
    QString cleanPart(int index, const QString &piece) const;
    void updateHint();
    void applyScale();

    Shape m_shape;
    QString m_separator;
    QStringList m_parts;
    QList<InsInput *> m_boxes;
    QList<QLabel *> m_separators;
    QLabel *m_hint = nullptr;
};
