/*
 * Draws a titled frame around one content widget. The constructor installs the content in a
 * vertical layout, and applyScale() sets margins so the content sits below a title that straddles
 * the frame's top edge. paintEvent() draws the optional highlight fill, the frame with the title's
 * box clipped out, then the title. minimumSizeHint() widens the hint to fit the title.
 */
#include "gui/widgets/panel.h"

#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kPadding = 16;
constexpr int kTitleInset = 14;
} // namespace

Panel::Panel(const QString &title, QWidget *content, bool highlight, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_highlight(highlight)
    , m_layout(new QVBoxLayout(this))
{
    setContent(content);
    Scale::watch(this, [this] { applyScale(); });
}

void Panel::setTitle(const QString &title)
{
    m_title = title;
    applyScale();
}

void Panel::setHighlight(bool highlight)
{
    m_highlight = highlight;
    update();
}

void Panel::setContent(QWidget *content)
{
    // Passing the current content again returns early instead of deleting the widget that is about
    // to be reused.
    if (m_content == content)
        return;
    // Deleting a null pointer does nothing. A deleted widget leaves the layout, and addWidget()
    // reparents the new one to the panel.
    delete m_content;
    m_content = content;
    if (m_content)
        m_layout->addWidget(m_content);
}

int Panel::titleHeight() const
{
    // An empty title takes no height, so no room is reserved above the frame.
    return m_title.isEmpty() ? 0 : QFontMetrics(AppTextStyle::sectionTitle().font()).height();
}

QSize Panel::minimumSizeHint() const
{
    QSize size = QWidget::minimumSizeHint();
    if (!m_title.isEmpty()) {
        // Same width as the title box in paintEvent(), plus the inset on both sides.
        const int titleWidth = QFontMetrics(AppTextStyle::sectionTitle().font()).horizontalAdvance(m_title)
            + 2 * Scale::px(6) + 2 * Scale::px(kTitleInset);
        size.setWidth(qMax(size.width(), titleWidth));
    }
    return size;
}

void Panel::applyScale()
{
    const int pad = Scale::px(kPadding);
    // The frame's top edge runs through the middle of the title; the content starts below it.
    m_layout->setContentsMargins(pad, titleHeight() / 2 + pad + titleHeight() / 2, pad, pad);
    updateGeometry();
    update();
}

void Panel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont titleFont = AppTextStyle::sectionTitle().font();
    const QFontMetrics metrics(titleFont);
    const int th = titleHeight();
    // Highlighted frames use the thinner 1-pixel line and unhighlighted ones 1.5.
    const qreal lineWidth = m_highlight ? Scale::pxF(1) : Scale::pxF(1.5);
    const qreal half = lineWidth / 2;
    const QRectF frame(half, th / 2.0 + half, width() - lineWidth, height() - th / 2.0 - lineWidth);
    const qreal radius = Scale::pxF(6);
    const int gap = Scale::px(6);
    // The title box starts kTitleInset in and spans the text plus a gap on each side. An empty
    // title gives an empty box, so nothing is clipped.
    const QRect titleRect(Scale::px(kTitleInset), 0,
                          m_title.isEmpty() ? 0 : metrics.horizontalAdvance(m_title) + 2 * gap, th);

    if (m_highlight) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::highlightFill());
        p.drawRoundedRect(frame, radius, radius);
    }
    // The frame's top edge is interrupted where the title sits on it.
    p.save();
    if (!titleRect.isEmpty())
        p.setClipRegion(QRegion(rect()).subtracted(QRegion(titleRect)));
    p.setPen(QPen(m_highlight ? AppColors::darkFrame() : AppColors::lightFrame(), lineWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, radius, radius);
    p.restore();

    if (m_title.isEmpty())
        return;
    p.setFont(titleFont);
    p.setPen(AppTextStyle::sectionTitle().color);
    p.drawText(titleRect, Qt::AlignCenter, m_title);
}
