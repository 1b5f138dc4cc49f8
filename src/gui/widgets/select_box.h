#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The closed face of the console's drop-down controls: an optional leading picture, the shown
// title and an arrow that points up while the list is open. A click, Space, Enter or the Down
// key asks the owner to open (or close) its list.
class SelectBox : public QWidget
{
public:
    struct Style
    {
        QColor border;
        QColor fill;
        qreal radius = 4; // design pixels
        qreal borderWidth = 1; // design pixels
    };

    explicit SelectBox(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const { return m_title; }
    void setOpen(bool open);
    bool isOpen() const { return m_open; }
    void setLeadingIcon(const QString &assetPath);
    void setBoxStyle(const std::optional<Style> &style);
    void setOnActivate(std::function<void()> onActivate) { m_onActivate = std::move(onActivate); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_title;
    bool m_open = false;
    QString m_leadingIcon;
    std::optional<Style> m_style;
    std::function<void()> m_onActivate;
};
