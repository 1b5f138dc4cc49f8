/*
 * Turns a TextStyle (a size in design pixels, a colour and a weight) into a Qt font, a style-sheet
 * fragment or a widget's font and palette, and defines the console's named styles. Each call reads
 * the current Scale factor, so a caller must call again after the factor changes to get the new
 * sizes.
 */
#include "gui/theme/app_text_style.h"

#include "gui/theme/app_colors.h"
#include "gui/theme/scale.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

QFont TextStyle::font() const
{
    QFont f = QApplication::font();
    // Scale::px rounds to whole pixels: at factor 1.25 a size of 15 gives 18.75, so the font is 19
    // pixels.
    f.setPixelSize(Scale::px(size));
    f.setBold(bold);
    return f;
}

QString TextStyle::css() const
{
    return QStringLiteral("color: %1; font-size: %2px; font-weight: %3;")
        .arg(AppColors::css(color))
        .arg(Scale::px(size))
        .arg(bold ? 700 : 400);
}

void TextStyle::applyTo(QWidget *widget) const
{
    widget->setFont(font());
    QPalette p = widget->palette();
    // Both roles get the colour, so the style reaches widgets that draw with either one.
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    widget->setPalette(p);
}

namespace AppTextStyle {

TextStyle body()
{
    return {16, AppColors::bodyText(), false};
}
TextStyle label()
{
    return {16, AppColors::label(), false};
}
TextStyle sectionTitle()
{
    return {18, AppColors::label(), true};
}
TextStyle menu()
{
    return {18, AppColors::plainText(), false};
}
TextStyle menuActive()
{
    return {18, AppColors::theme(), true};
}
TextStyle userName()
{
    return {18, AppColors::plainText(), true};
}
TextStyle userNameActive()
{
    return {18, AppColors::theme(), true};
}
TextStyle fieldText()
{
    return {15, AppColors::plainText(), false};
}
TextStyle hint()
{
    return {15, AppColors::hintText(), false};
}

} // namespace AppTextStyle
