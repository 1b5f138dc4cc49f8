#pragma once

#include <QLineEdit>

// A bare field with a thin black outline, as used for the parts of dotted addresses. setText() is
// the creator's rebuild (cursor at the end); every edit is reported through changed().
class InputDot : public QLineEdit
{
    Q_OBJECT
public:
    enum class Keyboard { Text, Number, Decimal };

    explicit InputDot(int width = 60, const QString &text = QString(), Keyboard keyboard = Keyboard::Text,
                      QWidget *parent = nullptr);

    Keyboard keyboard() const { return m_keyboard; }

signals:
    void changed(const QString &text);

private:
    void applyScale();

    int m_width;
    Keyboard m_keyboard;
};
