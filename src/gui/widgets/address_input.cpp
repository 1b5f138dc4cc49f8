#include "widgets/address_input.h"

#include "theme/app_text_style.h"
#include "theme/scale.h"

#include <QHBoxLayout>
#include <QLabel>

AddressInput::AddressInput(const Shape &shape, const QString &text, bool disabled, QWidget *parent)
    : QWidget(parent)
    , m_shape(shape)
    , m_separator(shape.separator)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < m_shape.count; ++i) {
        m_parts.append(QString());
        if (i > 0) {
            auto *sep = new QLabel(m_separator, this);
            sep->setAlignment(Qt::AlignCenter);
            m_separators.append(sep);
            layout->addWidget(sep);
        }
        auto *box = new InsInput(m_shape.box, this);
        box->setObjectName(QStringLiteral("part%1").arg(i));
        m_boxes.append(box);
        layout->addWidget(box);
        connect(box, &InsInput::changed, this, [this, i](const QString &t) { onBoxChanged(i, t); });
    }
    layout->addStretch(1);
    setEnabled(!disabled);
    setText(text);
    Scale::watch(this, [this] { applyScale(); });
}

void AddressInput::setText(const QString &text)
{
    if (text.isEmpty()) {
        for (QString &part : m_parts)
            part.clear();
    } else {
        const QStringList pieces = text.split(m_separator);
        if (pieces.size() != m_shape.count)
            return;
        m_parts = pieces;
    }
    for (int i = 0; i < m_shape.count; ++i)
        m_boxes[i]->setText(m_parts[i]);
}

void AddressInput::onBoxChanged(int index, const QString &reported)
{
    const QString part = m_shape.upperCase ? reported.toUpper() : reported;
    m_parts[index] = part;
    InsInput *box = m_boxes[index];
    if (box->text() != part)
        box->setText(part); // what the creator's rebuild would show
    // Only a box being typed in hands the focus on: the report that the number check makes when
    // the person clicks into another box must not pull the focus away from where they clicked.
    if (reported.size() == m_shape.fullLength && index + 1 < m_shape.count && box->field()->hasFocus())
        m_boxes[index + 1]->setFocus(Qt::OtherFocusReason);
    emit changed(text());
}

void AddressInput::applyScale()
{
    layout()->setSpacing(Scale::px(4));
    const QFont font = AppTextStyle::body().font();
    for (QLabel *sep : m_separators) {
        sep->setFont(font);
        sep->setFixedWidth(Scale::px(8));
    }
}
