/*
 * Builds the console palette from AppColors and installs the Fusion style, that palette and a body
 * font scaled with the window on the application. apply() may be called again. A property on the
 * application marks that the text floor and the font watcher are already set up, so later calls
 * restore only style and palette. The watcher is registered with the application as receiver, and
 * it resets the application font at each factor change.
 */
#include "gui/theme/theme.h"

#include "gui/theme/app_colors.h"
#include "gui/theme/scale.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QStyleFactory>

namespace Theme {

QPalette palette()
{
    // The one-colour constructor derives every role from white first; the calls below then
    // override the roles the theme needs.
    QPalette p(AppColors::white());
    p.setColor(QPalette::Window, AppColors::white());
    p.setColor(QPalette::Base, AppColors::white());
    p.setColor(QPalette::AlternateBase, AppColors::pageBackground());
    p.setColor(QPalette::WindowText, AppColors::bodyText());
    p.setColor(QPalette::Text, AppColors::plainText());
    p.setColor(QPalette::ButtonText, AppColors::bodyText());
    p.setColor(QPalette::Button, AppColors::fieldFill());
    p.setColor(QPalette::Highlight, AppColors::theme());
    p.setColor(QPalette::HighlightedText, AppColors::white());
    p.setColor(QPalette::Link, AppColors::theme());
    p.setColor(QPalette::PlaceholderText, AppColors::hintText());
    p.setColor(QPalette::ToolTipBase, AppColors::white());
    p.setColor(QPalette::ToolTipText, AppColors::bodyText());
    // In the disabled group only these three text roles and Base change; the other disabled
    // colours stay as derived.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, AppColors::disabledText());
    p.setColor(QPalette::Disabled, QPalette::Base, AppColors::disabledFill());
    return p;
}

void apply(QApplication &app)
{
    // If the Fusion style cannot be created, the current style stays.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(palette());
    // The font follows the window from the first call on; later calls only restore style and palette.
    static const char *const kFollowing = "vesmarThemeFollowsScale";
    if (app.property(kFollowing).toBool())
        return;
    app.setProperty(kFollowing, true);
    // The platform's normal text size, before the theme changes the application font.
    const int normalPixels = QFontInfo(QApplication::font()).pixelSize();
    Scale::instance().setMinimumTextPixels(normalPixels, kSmallestFontPx);
    Scale::watch(&app, [] {
        QFont f = QApplication::font();
        // At factor 1.25, 16 design pixels become 20.
        f.setPixelSize(Scale::px(kBodyFontPx));
        QApplication::setFont(f);
    });
}

} // namespace Theme
