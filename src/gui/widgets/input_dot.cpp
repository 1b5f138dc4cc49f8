/*
 * Sets up a fixed-size line edit whose input-method hint follows the keyboard kind. Only the
 * person's edits are reported through changed, and the widget restyles itself whenever the scale
 * changes.
 */
#include "gui/widgets/input_dot.h"

#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"

InputDot::InputDot(int width, const QString &text, Keyboard keyboard, QWidget *parent)
    : QLineEdit(text, parent)
    , m_width(width)
    , m_keyboard(keyboard)
{
    setObjectName(QStringLiteral("inputDot"));
    switch (keyboard) {
    case Keyboard::Number:
        setInputMethodHints(Qt::ImhDigitsOnly);
        break;
    case Keyboard::Decimal:
        setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        break;
    // Text keeps the default hints.
    case Keyboard::Text:
        break;
    }
    // textEdited is not sent for setText, so a rebuild of the text is never reported back.
    connect(this, &QLineEdit::textEdited, this, &InputDot::changed);
    Scale::watch(this, [this] { applyScale(); });
}

void InputDot::applyScale()
{
    // m_width and the height of 30 are unscaled pixels.
    setFixedSize(Scale::px(m_width), Scale::px(30));
    setFont(AppTextStyle::fieldText().font());
    setStyleSheet(
        QStringLiteral("QLineEdit#inputDot { border: %1px solid %2; background: %3; color: %4;"
                       " padding: 0 %5px; }"
                       "QLineEdit#inputDot:disabled { color: %6; background: %7; }")
            .arg(Scale::px(1))
            .arg(AppColors::css(AppColors::black()), AppColors::css(AppColors::white()),
                 AppColors::css(AppColors::plainText()))
            .arg(Scale::px(4))
            .arg(AppColors::css(AppColors::disabledText()), AppColors::css(AppColors::disabledFill())));
}
