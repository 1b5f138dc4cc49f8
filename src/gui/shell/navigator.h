#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QPropertyAnimation;

// The window's single navigator: a stack of top-level pages. Named routes are resolved by
// UnitRouter; the named routes slide in from the right edge, any other name shows the
// fallback page without a transition.
class Navigator : public QWidget
{
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget *()>;

    explicit Navigator(QWidget *parent = nullptr);

    // Registers the page builder of a named route.
    void setRoute(const QString &name, PageFactory factory);

    void pushNamed(const QString &name);
    // The new page takes the place of the current one.
    void pushReplacementNamed(const QString &name);
    // Every page is closed and the named page becomes the only one.
    void pushNamedAndRemoveAll(const QString &name);

    QWidget *currentPage() const { return m_pages.isEmpty() ? nullptr : m_pages.last(); }
    QString currentRoute() const { return m_routes.isEmpty() ? QString() : m_routes.last(); }
    int depth() const { return int(m_pages.size()); }
    bool isAnimating() const;

    // Slide duration; tests set 0 to skip the animation.
    void setTransitionMs(int ms) { m_transitionMs = ms; }
    int transitionMs() const { return m_transitionMs; }

signals:
    void routeChanged(const QString &name);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Replace { None, Top, All };
    void open(const QString &name, Replace replace);
    QWidget *build(const QString &name, bool *named);

    QHash<QString, PageFactory> m_factories;
    QList<QWidget *> m_pages;
    QStringList m_routes;
    QPointer<QPropertyAnimation> m_animation;
    int m_transitionMs = 500;
};

// The route table: "login", "system_setting" and "home_shop" are named routes; any other
// name gets a page that says "No route defined for <name>".
namespace UnitRouter {
QWidget *generateFallback(const QString &name);
}
