/*
 * Styles a QPushButton from InsButtonOptions: the text, run through trKey when translate is set;
 * the height, minimum width and font size, scaled from design pixels; and a style sheet whose
 * hover, press and focus colours are derived from the background. The options are kept in
 * m_options, so setOptions rebuilds the text and styling through the same applyScale that
 * Scale::watch is given.
 */
#include "gui/widgets/ins_button.h"

#include "core/i18n/translator.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"

namespace {

// The key-only constructor takes the default options, so the key is translated and the button has
// the theme colours.
InsButton::Options keyOptions(const QString &key)
{
    InsButton::Options o;
    o.text = key;
    return o;
}

// A little lighter or darker for hover and press, whatever the background.
QColor shade(const QColor &c, int factor)
{
    // Factors above 100 lighten; others darken by the mirrored amount: 115 lightens by 115, 85
    // darkens by 115, and 70 darkens by 130.
    return factor > 100 ? c.lighter(factor) : c.darker(200 - factor);
}

} // namespace

InsButton::InsButton(const Options &options, QWidget *parent)
    : QPushButton(parent)
    , m_options(options)
{
    setCursor(Qt::PointingHandCursor);
    // Enter presses a focused button, as Space does, wherever it is.
    setAutoDefault(true);
    // The text is fixed here and in setOptions only; applyScale leaves it alone.
    setText(m_options.translate ? trKey(m_options.text) : m_options.text);
    Scale::watch(this, [this] { applyScale(); });
}

InsButton::InsButton(const QString &key, QWidget *parent)
    : InsButton(keyOptions(key), parent)
{
}

void InsButton::setOptions(const Options &options)
{
    m_options = options;
    setText(m_options.translate ? trKey(m_options.text) : m_options.text);
    applyScale();
}

void InsButton::applyScale()
{
    const int height = Scale::px(m_options.height);
    setMinimumWidth(Scale::px(m_options.minWidth));
    setFixedHeight(height);
    QFont f = AppTextStyle::body().font();
    f.setPixelSize(Scale::px(m_options.fontSize));
    setFont(f);

    // A default-constructed QColor is invalid, which marks a colour as not given.
    const QColor fg = m_options.textColor.isValid() ? m_options.textColor : AppColors::white();
    const QColor bg = m_options.backgroundColor.isValid() ? m_options.backgroundColor : AppColors::theme();
    // Half the height makes fully rounded ends; otherwise the corners take a fixed 4 design
    // pixels.
    const int radius = m_options.round ? height / 2 : Scale::px(4);
    setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: %3px;"
                       " padding: 0 %4px; }"
                       "QPushButton:hover { background: %5; }"
                       "QPushButton:pressed { background: %6; }"
                       "QPushButton:focus { border: %7px solid %8; }"
                       "QPushButton:disabled { color: %9; background: %10; }")
            .arg(AppColors::css(fg), AppColors::css(bg))
            .arg(radius)
            .arg(Scale::px(16))
            .arg(AppColors::css(shade(bg, 115)), AppColors::css(shade(bg, 85)))
            .arg(Scale::px(2))
            .arg(AppColors::css(shade(bg, 70)))
            .arg(AppColors::css(AppColors::disabledText()), AppColors::css(AppColors::disabledFill())));
}
