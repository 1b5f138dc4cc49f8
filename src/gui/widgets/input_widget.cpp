/*
 * Builds a labelled QLineEdit whose user edits pass through InputRules before they are reported,
 * with an optional picture and an optional clickable button placed inside the field's ends. The
 * constructor wires textEdited to onEdited and returnPressed straight to the signal, and filters
 * the edit's resize events so the icons follow its size. Sizes, fonts, colours and icons are set
 * in applyScale, which is registered with Scale::watch. m_options holds the current state, so each
 * rebuild reflects earlier setter calls. onEdited reports a change only when the ruled text
 * differs from m_options.value.
 */
#include "gui/widgets/input_widget.h"

#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"
#include "gui/widgets/svg_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

InputWidget::InputWidget(const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!m_options.label.isEmpty()) {
        // The label text gets " :" appended, matching the "label :" form.
        m_label = new QLabel(m_options.label + QStringLiteral(" :"), this);
        m_label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        layout->addWidget(m_label);
    }
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("inputWidgetField"));
    m_edit->setPlaceholderText(m_options.hint);
    m_edit->setEchoMode(m_options.obscure ? QLineEdit::Password : QLineEdit::Normal);
    layout->addWidget(m_edit);
    layout->addStretch(1);
    // textEdited fires only for the person's edits, not for setText, so the corrections in
    // onEdited and the text from setValue never loop back into onEdited.
    connect(m_edit, &QLineEdit::textEdited, this, &InputWidget::onEdited);
    connect(m_edit, &QLineEdit::returnPressed, this, &InputWidget::returnPressed);
    // The filter lets eventFilter re-place the icons whenever the edit is resized.
    m_edit->installEventFilter(this);
    // Focusing the widget hands the focus to the edit.
    setFocusProxy(m_edit);
    setEnabled(m_options.enabled);
    // Set through setText, so the initial value is not reported through changed().
    m_edit->setText(m_options.value);
    Scale::watch(this, [this] { applyScale(); });
}

QString InputWidget::text() const
{
    return m_edit->text();
}

void InputWidget::setValue(const QString &value)
{
    m_options.value = value;
    // Equal non-empty text is left untouched, so the person's cursor and selection survive a
    // rebuild that passes the typed text back.
    if (value.isEmpty()) {
        m_edit->clear();
    } else if (value != m_edit->text()) {
        m_edit->setText(value);
        // Moves the cursor to the end without selecting.
        m_edit->end(false);
    }
}

void InputWidget::setObscure(bool obscure)
{
    m_options.obscure = obscure;
    m_edit->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
}

void InputWidget::setTrailingIcon(const QString &assetPath)
{
    m_options.trailingIcon = assetPath;
    updateIcons();
}

void InputWidget::setLeadingIcon(const QString &assetPath)
{
    m_options.leadingIcon = assetPath;
    updateIcons();
}

void InputWidget::setHint(const QString &hint)
{
    m_options.hint = hint;
    m_edit->setPlaceholderText(hint);
}

void InputWidget::onEdited(const QString &edited)
{
    QString text = edited;
    if (!m_options.rules.isEmpty()) {
        // The cursor is passed along so that a refused character leaves it where it was rather
        // than at the end, where setText would put it.
        int cursor = m_edit->cursorPosition();
        text = m_options.rules.apply(edited, &cursor);
        // The text is rewritten only when the rules changed it, since setText moves the cursor to
        // the end; the position from apply is then restored.
        if (text != edited) {
            m_edit->setText(text);
            m_edit->setCursorPosition(cursor);
        }
    }
    if (text == m_options.value)
        return; // the rules refused the whole edit
    m_options.value = text;
    emit changed(text);
}

int InputWidget::iconSide() const
{
    // Worked at 1:1 scale: height 40 gives min(24, 28) = 24, height 30 gives min(24, 18) = 18; a
    // tiny field still gets a side of 1.
    return qMax(1, qMin(Scale::px(24), m_edit->height() - Scale::px(12)));
}

// The pictures sit inside the field, at its ends; the text keeps clear of them.
void InputWidget::updateIcons()
{
    const QSize size(iconSide(), iconSide());
    if (!m_options.leadingIcon.isEmpty()) {
        if (!m_leading) {
            // Both icons are children of the edit, so they draw inside its box; the picture lets
            // mouse events through to the field.
            m_leading = new QLabel(m_edit);
            m_leading->setObjectName(QStringLiteral("leadingPicture"));
            m_leading->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        m_leading->setPixmap(SvgIcon::pixmap(m_options.leadingIcon, size, devicePixelRatioF()));
        m_leading->setFixedSize(size);
        m_leading->show();
    } else if (m_leading) {
        // An empty path removes an existing icon.
        delete m_leading;
        m_leading = nullptr;
    }
    if (!m_options.trailingIcon.isEmpty()) {
        if (!m_trailing) {
            m_trailing = new QToolButton(m_edit);
            m_trailing->setObjectName(QStringLiteral("trailingPicture"));
            m_trailing->setCursor(Qt::PointingHandCursor);
            // Without focus, a click on the button leaves the focus in the field.
            m_trailing->setFocusPolicy(Qt::NoFocus);
            m_trailing->setStyleSheet(
                QStringLiteral("QToolButton { border: none; background: transparent; }"));
            connect(m_trailing, &QToolButton::clicked, this, &InputWidget::trailingClicked);
        }
        m_trailing->setIcon(SvgIcon::icon(m_options.trailingIcon, size));
        m_trailing->setIconSize(size);
        m_trailing->setFixedSize(size);
        m_trailing->show();
    } else if (m_trailing) {
        delete m_trailing;
        m_trailing = nullptr;
    }
    // Positions and text margins are refreshed after every change, including a removal.
    placeIcons();
}

void InputWidget::placeIcons()
{
    const int pad = Scale::px(10);
    const int gap = Scale::px(8);
    const int side = iconSide();
    // Both icons are centred vertically in the edit.
    const int y = (m_edit->height() - side) / 2;
    int left = 0;
    int right = 0;
    if (m_leading) {
        m_leading->move(pad, y);
        // The px(6) taken off equals the horizontal padding in the style sheet, so margin plus
        // padding is pad + side + gap. At 1:1 with side 24 the margin is 10 + 24 + 8 - 6 = 36.
        left = pad + side + gap - Scale::px(6);
    }
    if (m_trailing) {
        // The trailing button sits pad away from the right edge.
        m_trailing->move(m_edit->width() - pad - side, y);
        right = pad + side + gap - Scale::px(6);
    }
    m_edit->setTextMargins(left, 0, right, 0);
}

bool InputWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Resizes change iconSide and the right end, so the icons are re-placed.
    if (watched == m_edit && event->type() == QEvent::Resize)
        placeIcons();
    return QWidget::eventFilter(watched, event);
}

void InputWidget::applyScale()
{
    layout()->setSpacing(Scale::px(8));
    if (m_label) {
        m_label->setFixedWidth(Scale::px(m_options.labelWidth));
        AppTextStyle::label().applyTo(m_label);
    }
    // The field's size comes from design pixels in the options, scaled.
    m_edit->setFixedSize(Scale::px(m_options.width), Scale::px(m_options.height));
    m_edit->setFont(AppTextStyle::fieldText().font());
    const QColor border = m_options.borderColor.value_or(AppColors::outline());
    // Without a focus colour the field keeps its given border colour on focus, and falls back to
    // the theme colour only when no border colour is given.
    const QColor focus = m_options.focusBorderColor.value_or(m_options.borderColor ? *m_options.borderColor
                                                                                   : AppColors::theme());
    const QColor fill = m_options.fillColor.value_or(AppColors::fieldFill());
    m_edit->setStyleSheet(
        QStringLiteral("QLineEdit { border: %1px solid %2; border-radius: %3px; background: %4;"
                       " padding: 0 %5px; color: %6; lineedit-password-character: 8226; }"
                       "QLineEdit:focus { border-color: %7; }"
                       "QLineEdit:disabled { color: %8; background: %9; }")
            .arg(Scale::px(1))
            .arg(AppColors::css(border))
            .arg(Scale::px(4))
            .arg(AppColors::css(fill))
            .arg(Scale::px(6))
            .arg(AppColors::css(AppColors::plainText()), AppColors::css(focus),
                 AppColors::css(AppColors::disabledText()), AppColors::css(AppColors::disabledFill())));
    // Runs after the fixed size is set, because iconSide depends on the edit's height.
    updateIcons();
    // The gap after the field.
    layout()->setContentsMargins(0, 0, Scale::px(10), 0);
}
