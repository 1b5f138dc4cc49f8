#include "gui/widgets/address_input.h"

#include "core/i18n/translator.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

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
        box->editFilter = [this, i](const QString &edited) { return spread(i, edited); };
        m_boxes.append(box);
        layout->addWidget(box);
        connect(box, &InsInput::changed, this, [this, i](const QString &t) { onBoxChanged(i, t); });
        connect(box, &InsInput::outOfRangeChanged, this, &AddressInput::updateHint);
    }
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("addressHint"));
    QSizePolicy keep = m_hint->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_hint->setSizePolicy(keep);
    layout->addWidget(m_hint);
    layout->addStretch(1);
    setEnabled(!disabled);
    setText(text);
    updateHint();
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

bool AddressInput::hasPartOutOfRange() const
{
    for (int i = 0; i < m_boxes.size(); ++i)
        if (InsInput::isOutOfRange(m_parts.value(i), m_shape.box.min, m_shape.box.max))
            return true;
    return false;
}

QString AddressInput::cleanPart(int index, const QString &piece) const
{
    const QString kept = m_boxes[index]->rules().apply(piece);
    return m_shape.upperCase ? kept.toUpper() : kept;
}

bool AddressInput::spread(int index, const QString &edited)
{
    static const QRegularExpression blank(QStringLiteral("\\s"));
    if (!edited.contains(m_separator) && !edited.contains(blank))
        return false;
    // "10." moves on from a part, "192.168.10.99" fills the boxes from this one on. Blanks
    // before a pasted address are dropped; one after a part works as a separator.
    const QString before = text();
    QString normalised = edited;
    while (!normalised.isEmpty() && normalised.front().isSpace())
        normalised.remove(0, 1);
    normalised.replace(blank, m_separator);
    const QStringList pieces = normalised.split(m_separator);
    int last = index;
    for (int k = 0; k < pieces.size() && index + k < m_shape.count; ++k) {
        const QString &piece = pieces.at(k);
        if (k > 0 && piece.isEmpty())
            continue;
        const QString part = cleanPart(index + k, piece);
        m_parts[index + k] = part;
        m_boxes[index + k]->setText(part);
        m_boxes[index + k]->checkRangeNow();
        last = index + k;
    }
    // A separator typed into an empty box does nothing; otherwise the focus goes on to the box
    // after the last piece (the next one after a typed separator).
    const bool typedSeparator = pieces.size() >= 2 && pieces.last().isEmpty();
    int focus = last;
    if (typedSeparator && !m_parts[last].isEmpty())
        focus = qMin(last + 1, m_shape.count - 1);
    if (focus != index || typedSeparator) {
        m_boxes[focus]->setFocus(Qt::OtherFocusReason);
        if (QLineEdit *line = m_boxes[focus]->lineEdit())
            line->selectAll();
    }
    updateHint();
    if (text() != before)
        emit changed(text());
    return true;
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
    // A part out of range keeps the focus, so that it can be put right at once.
    const bool outOfRange = InsInput::isOutOfRange(part, m_shape.box.min, m_shape.box.max);
    if (reported.size() == m_shape.fullLength && index + 1 < m_shape.count && box->field()->hasFocus()
        && !outOfRange)
        m_boxes[index + 1]->setFocus(Qt::OtherFocusReason);
    // The box typed in is marked at once, not only when the focus leaves it.
    box->checkRangeNow();
    updateHint();
    emit changed(text());
}

void AddressInput::updateHint()
{
    const bool wrong = hasPartOutOfRange();
    m_hint->setText(
        trKey(QStringLiteral("rangeHint"))
            .replace(QStringLiteral("{range}"), InsInput::rangeText(m_shape.box.min, m_shape.box.max)));
    m_hint->setVisible(wrong && !InsInput::rangeText(m_shape.box.min, m_shape.box.max).isEmpty());
}

void AddressInput::applyScale()
{
    layout()->setSpacing(Scale::px(4));
    const QFont font = AppTextStyle::body().font();
    for (QLabel *sep : m_separators) {
        sep->setFont(font);
        sep->setFixedWidth(Scale::px(8));
    }
    TextStyle hint = AppTextStyle::label();
    hint.color = AppColors::danger();
    hint.applyTo(m_hint);
}
