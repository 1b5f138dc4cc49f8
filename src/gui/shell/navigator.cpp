/*
 * Keeps a stack of pages built by registered route factories; every page is a child of the
 * navigator, sized to it, and only the top one stays visible. Each push goes through open(), which
 * builds the page, takes the replaced pages off the stack and, for a named route over an existing
 * page, slides the new page in before the pages that left are deleted. A new push first completes
 * any running slide, so each transition's clean-up runs before the next one starts.
 */
#include "gui/shell/navigator.h"

#include "core/i18n/translator.h"

#include <QEasingCurve>
#include <QLabel>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace UnitRouter {
QWidget *generateFallback(const QString &name)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("fallbackRoute"));
    page->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(trKey(QStringLiteral("No route defined for ")) + name, page);
    label->setObjectName(QStringLiteral("fallbackText"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}
} // namespace UnitRouter

Navigator::Navigator(QWidget *parent)
    : QWidget(parent)
{
}

void Navigator::setRoute(const QString &name, PageFactory factory)
{
    m_factories.insert(name, std::move(factory));
}

void Navigator::pushNamed(const QString &name)
{
    open(name, Replace::None);
}
void Navigator::pushReplacementNamed(const QString &name)
{
    open(name, Replace::Top);
}
void Navigator::pushNamedAndRemoveAll(const QString &name)
{
    open(name, Replace::All);
}

bool Navigator::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

// `named` tells open() whether a factory existed, because only such pages slide in.
QWidget *Navigator::build(const QString &name, bool *named)
{
    const auto it = m_factories.constFind(name);
    *named = it != m_factories.constEnd();
    return *named ? (*it)() : UnitRouter::generateFallback(name);
}

void Navigator::open(const QString &name, Replace replace)
{
    // Jumping to the end stops the animation and emits finished, so the earlier push's clean-up
    // runs before the stack changes again.
    if (m_animation)
        m_animation->setCurrentTime(m_animation->duration()); // finish a running slide first

    bool named = false;
    QWidget *page = build(name, &named);
    page->setParent(this);
    page->setGeometry(rect());

    QList<QWidget *> leaving;
    if (replace == Replace::Top && !m_pages.isEmpty()) {
        leaving << m_pages.takeLast();
        m_routes.removeLast();
    } else if (replace == Replace::All) {
        leaving = m_pages;
        m_pages.clear();
        m_routes.clear();
    }
    // The page the new one covers is the previous top or, when the stack was emptied, the last
    // page leaving; with neither, the page just appears.
    QWidget *below = m_pages.isEmpty() ? (leaving.isEmpty() ? nullptr : leaving.last()) : m_pages.last();
    m_pages << page;
    m_routes << name;

    // Leaving pages are deleted only here, after the slide, so they stay on screen underneath
    // while the new page moves over them.
    auto finish = [this, leaving, page] {
        for (QWidget *w : leaving)
            w->deleteLater();
        for (QWidget *w : std::as_const(m_pages))
            w->setVisible(w == page);
        page->setFocus();
    };

    page->show();
    page->raise();
    // A hidden navigator or a zero duration shows the page at once.
    if (named && below && m_transitionMs > 0 && isVisible()) {
        // Slide in from the right edge along the standard ease curve.
        auto *animation = new QPropertyAnimation(page, "pos", this);
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
        animation->setEasingCurve(curve);
        animation->setDuration(m_transitionMs);
        animation->setStartValue(QPoint(width(), 0));
        animation->setEndValue(QPoint(0, 0));
        connect(animation, &QPropertyAnimation::finished, this, finish);
        m_animation = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        page->move(0, 0);
        finish();
    }
    emit routeChanged(name);
}

// During a slide the animation owns the position; only when idle are the pages put back at the
// origin.
void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    for (QWidget *w : std::as_const(m_pages)) {
        w->resize(event->size());
        if (!isAnimating())
            w->move(0, 0);
    }
}
