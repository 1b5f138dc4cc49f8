/*
 * Draws one progress row. InsProgress keeps the percent and the failure state, the local
 * ProgressBar paints itself from fill() and failed(), and a label shows percentText().
 * update(percent) stores the value, rewrites the text and repaints the bar. setFailed() first
 * recolours the text through applyScale(), then refreshes the row the same way. Sizes and fonts
 * are set again by applyScale() each time the scale watcher fires.
 */
#include "gui/widgets/ins_progress.h"

#include "core/i18n/translator.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>

#include <cmath>

namespace {

// The bar itself, painted from its owner's fill.
class ProgressBar : public QWidget
{
public:
    explicit ProgressBar(const InsProgress *owner, QWidget *parent)
        : QWidget(parent)
        , m_owner(owner)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const qreal radius = height() / 2.0;
        p.setBrush(AppColors::barTrack());
        p.drawRoundedRect(rect(), radius, radius);
        const double fill = m_owner->fill();
        // At zero fill only the track is painted, so no zero-width rounded rectangle is drawn.
        if (fill > 0) {
            p.setBrush(m_owner->failed() ? AppColors::warning() : AppColors::theme());
            p.drawRoundedRect(QRectF(0, 0, width() * fill, height()), radius, radius);
        }
    }

private:
    const InsProgress *m_owner;
};

} // namespace

InsProgress::InsProgress(const QString &label, double percent, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(label, this);
    m_label->setObjectName(QStringLiteral("progressLabel"));
    m_bar = new ProgressBar(this, this);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_value = new QLabel(this);
    m_value->setObjectName(QStringLiteral("progressValue"));
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(m_value);
    layout->addStretch(1);
    update(percent);
    Scale::watch(this, [this] { applyScale(); });
}

void InsProgress::update(double percent)
{
    m_percent = percent;
    m_value->setText(percentText());
    m_bar->update();
}

void InsProgress::setLabel(const QString &label)
{
    m_label->setText(label);
}

QString InsProgress::label() const
{
    return m_label->text();
}

QString InsProgress::percentText() const
{
    if (!m_failed)
        return formatPercent(m_percent);
    // chopped(1) drops the "%" that formatPercent() appends, so a failure at 40 puts "40.0" into
    // {percent}.
    return trKey(QStringLiteral("transferRowFailed"))
        .replace(QStringLiteral("{percent}"), formatPercent(m_percent).chopped(1))
        .replace(QStringLiteral("{reason}"), m_reason);
}

void InsProgress::setFailed(const QString &reason)
{
    m_failed = true;
    m_reason = reason;
    applyScale();
    update(m_percent);
}

double InsProgress::fill() const
{
    // Infinities give a full or empty bar: +inf gives 1, -inf gives 0, and NaN gives 0 because NaN
    // > 0 is false.
    if (!std::isfinite(m_percent))
        return m_percent > 0 ? 1 : 0;
    // 42.5 gives 0.425, 150 is clamped to 1 and -5 to 0.
    return qBound(0.0, m_percent / 100.0, 1.0);
}

QString InsProgress::formatPercent(double percent)
{
    QString text = QString::number(percent, 'g', QLocale::FloatingPointShortest);
    // 50 prints as "50" and becomes "50.0%". "42.5" already has a point and is kept. 1e21 prints
    // with an exponent and gets no ".0". Infinity and NaN are left as printed.
    if (std::isfinite(percent) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text + QLatin1Char('%');
}

void InsProgress::applyScale()
{
    layout()->setSpacing(Scale::px(12));
    AppTextStyle::label().applyTo(m_label);
    AppTextStyle::label().applyTo(m_value);
    if (m_failed) {
        QPalette palette = m_value->palette();
        palette.setColor(QPalette::WindowText, AppColors::warning());
        m_value->setPalette(palette);
    }
    // The bar is a fifth of the window width and at least 1 wide, so a tiny window still gets a
    // valid fixed size.
    m_bar->setFixedSize(qMax(1, Scale::windowWidth() / 5), Scale::px(20));
}
