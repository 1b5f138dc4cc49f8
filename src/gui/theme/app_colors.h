#pragma once

#include <QColor>
#include <QString>

// The console's colours. The theme colour is the blue of the title bars, selected entries and
// body text; the page background is the pale blue behind every page.
namespace AppColors {

inline QColor theme()
{
    return QColor(0x19, 0x54, 0x9c);
} // #19549c
inline QColor bodyText()
{
    return QColor(0x19, 0x54, 0x9c);
} // #19549C, body text
inline QColor label()
{
    return QColor(0x19, 0x54, 0x8c);
} // #19548c, form labels
inline QColor pageBackground()
{
    return QColor(0xe2, 0xed, 0xfd);
} // #e2edfd
inline QColor themeLight()
{
    return QColor(0x2f, 0x6f, 0xbd);
} // hover on theme-coloured fills
inline QColor themeDark()
{
    return QColor(0x12, 0x3f, 0x76);
} // pressed on theme-coloured fills
inline QColor white()
{
    return QColor(0xff, 0xff, 0xff);
}
inline QColor black()
{
    return QColor(0x00, 0x00, 0x00);
}
inline QColor plainText()
{
    return QColor(0x33, 0x33, 0x33);
} // values typed into fields
inline QColor hintText()
{
    return QColor(0x9a, 0xa3, 0xaf);
}
inline QColor outline()
{
    return QColor(0xc4, 0xc9, 0xd1);
} // the plain grey outline of fields
inline QColor fieldFill()
{
    return QColor(0xf3, 0xf4, 0xf6);
} // the light grey fill of fields
inline QColor disabledFill()
{
    return QColor(0xe4, 0xe6, 0xea);
}
inline QColor disabledText()
{
    return QColor(0x9e, 0xa4, 0xad);
}
inline QColor lightFrame()
{
    return QColor(0xd5, 0xda, 0xe1);
} // frame of a plain panel
inline QColor darkFrame()
{
    return QColor(0x3b, 0x4a, 0x5e);
} // frame of a highlighted panel
inline QColor highlightFill()
{
    return QColor(0xe8, 0xf1, 0xfd);
} // fill of a highlighted panel
inline QColor hoverFill()
{
    return QColor(0xee, 0xf4, 0xfc);
} // hovered rows of lists
inline QColor danger()
{
    return QColor(0xd6, 0x45, 0x45);
}
// A printer that reports a fault (cover open, label end, ...): readable on white, apart from
// the neutral body text of a healthy printer and the grey of one that is not connected.
inline QColor warning()
{
    return QColor(0xb4, 0x53, 0x09);
} // #b45309
inline QColor barTrack()
{
    return QColor(0xdd, 0xe3, 0xeb);
}
inline QColor scrim()
{
    return QColor(0, 0, 0, 0x66);
} // dims the window behind dialogs
inline QColor toastFill()
{
    return QColor(0x22, 0x2b, 0x36, 0xe6);
}

// The colour as style sheets want it: "#rrggbb", or rgba() when it is not opaque.
inline QString css(const QColor &c)
{
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace AppColors
