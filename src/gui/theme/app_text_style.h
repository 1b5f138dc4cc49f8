#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

// One text style: a size in design pixels (scaled with the window), a colour and a weight.
struct TextStyle
{
    qreal size = 16;
    QColor color;
    bool bold = false;

    // The application font at this style's scaled pixel size and weight.
    QFont font() const;
    // "color: …; font-size: …px; font-weight: …;" for style sheets.
    QString css() const;
    // Sets the font and the text colours of `widget`'s palette.
    void applyTo(QWidget *widget) const;
};

// The console's text styles. Sizes are design pixels.
namespace AppTextStyle {

TextStyle body(); // body text in the theme colour
TextStyle label(); // the common label of forms and dialogs
TextStyle sectionTitle(); // bold titles of sections and result groups
TextStyle menu(); // a menu entry
TextStyle menuActive(); // the selected menu entry
TextStyle userName(); // the user's name in the user panel
TextStyle userNameActive(); // the user's name while the user page is shown
TextStyle fieldText(); // what is typed into fields
TextStyle hint(); // hints inside empty fields

} // namespace AppTextStyle
