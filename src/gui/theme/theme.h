#pragma once

#include <QPalette>

class QApplication;

// The look of the whole console: the Fusion style of Qt's standard controls, a palette built on
// the theme colour, and the body font scaled with the window.
namespace Theme {

// Length of the console's small state animations (toasts fading, and any theme change).
inline constexpr int kAnimationMs = 200;
// The body text size in design pixels.
inline constexpr qreal kBodyFontPx = 16;
// The smallest text the console draws (field texts, hints, the buttons of form rows), in design
// pixels: at the smallest scale it is as large as the platform's normal text.
inline constexpr qreal kSmallestFontPx = 15;

QPalette palette();
// Applies style, palette and font to the application, and keeps the font scaled with the window.
// Qt hands a new application font on to the widgets through events, so a scale change reaches
// plain labels once the event loop runs.
void apply(QApplication &app);

} // namespace Theme
