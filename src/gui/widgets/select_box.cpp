/*
 * Paints the closed drop-down face and forwards activation. The owner supplies the title, open
 * state, leading icon, optional style and a callback; paintEvent() draws from these, and a left
 * click or an activation key calls the callback. The widget opens nothing itself: the owner
 * reports the state back through setOpen().
 */
#include "gui/widgets/select_box.h"

#include "gui/theme/app_colors.h"
#include "gui/theme/scale.h"
#include "gui/widgets/svg_icon.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

SelectBox::SelectBox(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void SelectBox::setTitle(const QString &title)
{
    m_title = title;
    setToolTip(title);
    update();
}

void SelectBox::setOpen(bool open)
{
    m_open = open;
    update();
}

void SelectBox::setLeadingIcon(const QString &assetPath)
{
    m_leadingIcon = assetPath;
    update();
}

void SelectBox::setBoxStyle(const std::optional<Style> &style)
{
    m_style = style;
    update();
}

void SelectBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const bool enabled = isEnabled();
    // Style colours that are invalid fall back to the defaults, so a Style can override just one
    // of the two.
    QColor border = m_style && m_style->border.isValid() ? m_style->border : AppColors::outline();
    QColor fill = m_style && m_style->fill.isValid() ? m_style->fill : AppColors::white();
    // Disabled changes only the fill. Focus or an open list turns the border to the theme colour,
    // but only while enabled.
    if (!enabled)
        fill = AppColors::disabledFill();
    else if (hasFocus() || m_open)
        border = AppColors::theme();
    const qreal bw = Scale::pxF(m_style ? m_style->borderWidth : 1);
    const qreal radius = Scale::pxF(m_style ? m_style->radius : 4);
    const QRectF frame = QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
    // A zero border width draws no outline at all.
    p.setPen(bw > 0 ? QPen(border, bw) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(frame, radius, radius);

    const int pad = Scale::px(10);
    int left = pad;
    // The icon side is the height less 6 pixels above and below, capped at 24; a height of 32
    // gives 20.
    const int iconSide = qMin(height() - 2 * Scale::px(6), Scale::px(24));
    if (!m_leadingIcon.isEmpty()) {
        const QPixmap icon = SvgIcon::pixmap(m_leadingIcon, QSize(iconSide, iconSide), devicePixelRatioF());
        if (!icon.isNull())
            p.drawPixmap(left, (height() - iconSide) / 2, icon);
        // The icon's space is reserved even when its pixmap fails to load, so the title does not
        // shift.
        left += iconSide + Scale::px(8);
    }
    const int arrowSide = qMin(height() - 2 * Scale::px(6), Scale::px(16));
    const int arrowLeft = width() - pad - arrowSide;
    const QPixmap arrow = SvgIcon::pixmap(m_open ? QStringLiteral(":/assets/svg/arrow_up.svg")
                                                 : QStringLiteral(":/assets/svg/arrow_down.svg"),
                                          QSize(arrowSide, arrowSide), devicePixelRatioF());
    if (!arrow.isNull()) {
        if (!enabled)
            p.setOpacity(0.4);
        p.drawPixmap(arrowLeft, (height() - arrowSide) / 2, arrow);
        // Opacity is reset so the title is not faded; disabled text uses its own colour instead.
        p.setOpacity(1);
    }

    // The text stops 6 pixels before the arrow. qMax keeps the width at 0 when the widget is too
    // narrow.
    const QRect textRect(left, 0, qMax(0, arrowLeft - Scale::px(6) - left), height());
    p.setPen(enabled ? AppColors::plainText() : AppColors::disabledText());
    p.setFont(font());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(m_title, Qt::ElideRight, textRect.width()));
}

void SelectBox::mousePressEvent(QMouseEvent *event)
{
    // Without a callback, the press goes to QWidget's handler, which ignores it so it can reach
    // the parent.
    if (event->button() == Qt::LeftButton && m_onActivate) {
        event->accept();
        m_onActivate();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SelectBox::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        // Returning here skips the base handler, which would otherwise mark the key as ignored and
        // pass it on.
        if (m_onActivate) {
            m_onActivate();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}
