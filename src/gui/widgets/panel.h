#pragma once

#include <QString>
#include <QWidget>

class QVBoxLayout;

// A framed box with padding around its content and the title drawn over the top-left edge of the
// frame. Highlighted, the frame is thin and dark and the fill light blue; otherwise the frame is
// light grey.
class Panel : public QWidget
{
    Q_OBJECT
public:
    explicit Panel(const QString &title = QString(), QWidget *content = nullptr, bool highlight = false,
                   QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    bool highlight() const { return m_highlight; }
    void setHighlight(bool highlight);
    QWidget *content() const { return m_content; }
    // Takes `content` into the panel, replacing (and deleting) the previous one.
    void setContent(QWidget *content);

    // Never narrower than its title: the title is not cut off.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyScale();
    int titleHeight() const;

    QString m_title;
    bool m_highlight = false;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_layout = nullptr;
};
