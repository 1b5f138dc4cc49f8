#include "widgets/input_widget.h"

#include "theme/app_colors.h"
#include "theme/app_text_style.h"
#include "theme/scale.h"
#include "widgets/svg_icon.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

InputWidget::InputWidget(const Options &options, QWidget *parent) : QWidget(parent), m_options(options)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!m_options.label.isEmpty()) {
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
    connect(m_edit, &QLineEdit::textEdited, this, &InputWidget::onEdited);
    setFocusProxy(m_edit);
    setEnabled(m_options.enabled);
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
    if (value.isEmpty()) {
        m_edit->clear();
    } else if (value != m_edit->text()) {
        m_edit->setText(value);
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
        int cursor = m_edit->cursorPosition();
        text = m_options.rules.apply(edited, &cursor);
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

void InputWidget::updateIcons()
{
    const int side = qMax(1, qMin(Scale::px(22), Scale::px(m_options.height) - Scale::px(12)));
    const QSize size(side, side);
    if (!m_options.leadingIcon.isEmpty()) {
        if (!m_leading)
            m_leading = m_edit->addAction(QIcon(), QLineEdit::LeadingPosition);
        m_leading->setIcon(SvgIcon::icon(m_options.leadingIcon, size));
    } else if (m_leading) {
        m_edit->removeAction(m_leading);
        delete m_leading;
        m_leading = nullptr;
    }
    if (!m_options.trailingIcon.isEmpty()) {
        if (!m_trailing) {
            m_trailing = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
            m_trailing->setObjectName(QStringLiteral("trailingIcon"));
            connect(m_trailing, &QAction::triggered, this, &InputWidget::trailingClicked);
        }
        m_trailing->setIcon(SvgIcon::icon(m_options.trailingIcon, size));
    } else if (m_trailing) {
        m_edit->removeAction(m_trailing);
        delete m_trailing;
        m_trailing = nullptr;
    }
}

void InputWidget::applyScale()
{
    layout()->setSpacing(Scale::px(8));
    if (m_label) {
        m_label->setFixedWidth(Scale::px(m_options.labelWidth));
        AppTextStyle::label().applyTo(m_label);
    }
    m_edit->setFixedSize(Scale::px(m_options.width), Scale::px(m_options.height));
    m_edit->setFont(AppTextStyle::fieldText().font());
    const QColor border = m_options.borderColor.value_or(AppColors::outline());
    const QColor focus = m_options.focusBorderColor.value_or(
        m_options.borderColor ? *m_options.borderColor : AppColors::theme());
    const QColor fill = m_options.fillColor.value_or(AppColors::fieldFill());
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { border: %1px solid %2; border-radius: %3px; background: %4;"
                                         " padding: 0 %5px; color: %6; lineedit-password-character: 8226; }"
                                         "QLineEdit:focus { border-color: %7; }"
                                         "QLineEdit:disabled { color: %8; background: %9; }")
                              .arg(Scale::px(1))
                              .arg(AppColors::css(border))
                              .arg(Scale::px(4))
                              .arg(AppColors::css(fill))
                              .arg(Scale::px(6))
                              .arg(AppColors::css(AppColors::plainText()), AppColors::css(focus),
                                   AppColors::css(AppColors::disabledText()),
                                   AppColors::css(AppColors::disabledFill())));
    updateIcons();
    // The gap after the field.
    layout()->setContentsMargins(0, 0, Scale::px(10), 0);
}
