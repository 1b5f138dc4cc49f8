#pragma once

#include <QColor>
#include <QPushButton>

// What the creator of an InsButton passes in.
struct InsButtonOptions
{
    QString text;
    bool translate = true; // text is a localization key
    QColor textColor; // default: white
    QColor backgroundColor; // default: the theme colour
    qreal fontSize = 16; // design pixels
    int minWidth = 100; // design pixels
    int height = 36;
    bool round = false;
};

// The console's button: its text (translated when `translate` is set) in the text colour and font
// size on the background colour, at least the minimum width and of the given height, with fully
// rounded ends when `round` is set. A press is reported through QPushButton's clicked() (its
// pressed() fires on mouse-down, before the person may still slide off the button).
class InsButton : public QPushButton
{
    Q_OBJECT
public:
    using Options = InsButtonOptions;

    explicit InsButton(const Options &options, QWidget *parent = nullptr);
    // A theme-coloured button with this localization key.
    explicit InsButton(const QString &key, QWidget *parent = nullptr);

    const Options &options() const { return m_options; }
    // The creator's rebuild.
    void setOptions(const Options &options);

private:
    void applyScale();

    Options m_options;
};
