/*
 * Builds the modal loading card. A LoadingOverlay holds a Spinner and a text label, and a looping
 * QVariantAnimation writes m_angle, which the Spinner reads through angle() on each repaint.
 * showOn(), hideOn() and of() find the overlay as a direct child of the window, so showOn() reuses
 * the one already there. The animation runs only between showEvent and hideEvent.
 */
#include "gui/widgets/loading_overlay.h"

#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// A ring with a turning arc, painted from the overlay's angle.
class Spinner : public QWidget
{
public:
    explicit Spinner(const LoadingOverlay *owner, QWidget *parent)
        : QWidget(parent)
        , m_owner(owner)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The stroke is a tenth of the spinner width and at least 2. The ring is inset by half the
        // stroke so the whole line stays inside the widget.
        const qreal line = qMax(2.0, width() / 10.0);
        const QRectF ring = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
        p.setPen(QPen(AppColors::barTrack(), line));
        p.drawEllipse(ring);
        QPen arc(AppColors::theme(), line);
        arc.setCapStyle(Qt::RoundCap);
        p.setPen(arc);
        // Qt arc angles are in sixteenths of a degree and counterclockwise; negating the angle
        // makes the 100-degree arc turn clockwise as the angle grows.
        p.drawArc(ring, int(-m_owner->angle() * 16), 100 * 16);
    }

private:
    const LoadingOverlay *m_owner;
};

constexpr int kTurnMs = 900;

} // namespace

LoadingOverlay::LoadingOverlay(QWidget *parent, const QString &text)
    : ModalOverlay(parent)
{
    setObjectName(QStringLiteral("loadingOverlay"));
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("loadingCard"));
    m_card->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(m_card);
    m_spinner = new Spinner(this, m_card);
    m_text = new QLabel(text, m_card);
    m_text->setObjectName(QStringLiteral("loadingText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    layout->addWidget(m_text);

    m_turn = new QVariantAnimation(this);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(kTurnMs);
    // A loop count of -1 repeats the turn until stop() is called in hideEvent.
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toReal();
        m_spinner->update();
    });
    Scale::watch(this, [this] { applyScale(); });
}

LoadingOverlay *LoadingOverlay::of(QWidget *anyWidgetInWindow)
{
    QWidget *window = anyWidgetInWindow ? anyWidgetInWindow->window() : nullptr;
    if (!window)
        return nullptr;
    // Only direct children are searched. ModalOverlay parents itself to the window, so nested
    // widgets of the same type elsewhere are not matched.
    return window->findChild<LoadingOverlay *>(QString(), Qt::FindDirectChildrenOnly);
}

LoadingOverlay *LoadingOverlay::showOn(QWidget *anyWidgetInWindow, const QString &text)
{
    LoadingOverlay *overlay = of(anyWidgetInWindow);
    // of(nullptr) finds nothing, so a null argument always builds a new overlay, which
    // ModalOverlay places on the active window.
    if (!overlay)
        overlay = new LoadingOverlay(anyWidgetInWindow, text);
    // setText() also runs for a freshly built overlay, because only setText() hides the label when
    // the text is empty.
    overlay->setText(text);
    overlay->showOverlay();
    return overlay;
}

void LoadingOverlay::hideOn(QWidget *anyWidgetInWindow)
{
    if (LoadingOverlay *overlay = of(anyWidgetInWindow)) {
        overlay->hideOverlay();
        // Gone at once, so that the next showOn() builds a fresh one and of() no longer finds it.
        overlay->setParent(nullptr);
        overlay->deleteLater();
    }
}

QString LoadingOverlay::text() const
{
    return m_text->text();
}

void LoadingOverlay::setText(const QString &text)
{
    m_text->setText(text);
    // With empty text the card shows the spinner alone.
    m_text->setVisible(!text.isEmpty());
    if (isVisible())
        layoutContent();
}

void LoadingOverlay::showEvent(QShowEvent *event)
{
    m_turn->start();
    ModalOverlay::showEvent(event);
}

void LoadingOverlay::hideEvent(QHideEvent *event)
{
    m_turn->stop();
    ModalOverlay::hideEvent(event);
}

void LoadingOverlay::layoutContent()
{
    // At a scale where px(n) is n, in a 1000-wide window: maxWidth is min(360, 960) = 360 and
    // inner is 312. The text takes its own advance plus 4, capped at 312 and never under 120.
    const int maxWidth = qMin(Scale::px(360), qMax(1, width() - Scale::px(40)));
    const int inner = maxWidth - 2 * Scale::px(24);
    int textWidth = qMin(inner, m_text->fontMetrics().horizontalAdvance(m_text->text()) + Scale::px(4));
    textWidth = qMax(textWidth, Scale::px(120));
    m_text->setFixedWidth(textWidth);
    m_card->adjustSize();
    // Centres the card after adjustSize() has fitted it to the new text width.
    m_card->move((width() - m_card->width()) / 2, (height() - m_card->height()) / 2);
}

void LoadingOverlay::applyScale()
{
    const int pad = Scale::px(24);
    m_card->layout()->setContentsMargins(pad, pad, pad, pad);
    m_card->layout()->setSpacing(Scale::px(14));
    m_spinner->setFixedSize(Scale::px(44), Scale::px(44));
    AppTextStyle::body().applyTo(m_text);
    // The selector limits the background and radius to the card itself, and WA_StyledBackground
    // from the constructor lets a plain QWidget paint them.
    m_card->setStyleSheet(QStringLiteral("QWidget#loadingCard { background: %1; border-radius: %2px; }")
                              .arg(AppColors::css(AppColors::white()))
                              .arg(Scale::px(10)));
    // A hidden overlay is laid out by showOverlay(), so only a visible one needs relaying here.
    if (isVisible())
        layoutContent();
}
