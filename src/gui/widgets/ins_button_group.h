#pragma once

#include <QList>
#include <QVariantMap>
#include <QWidget>

class FlowLayout;

// What the creator of an InsButtonGroup passes in.
struct InsButtonGroupOptions
{
    Qt::Alignment alignment = Qt::AlignRight;
    int width = 0;
    QVariantMap padding;
};

// A row of buttons, aligned left, centred or right, that wraps onto further rows when the width
// runs out; the group is then as tall as its rows, so every button stays visible at any window
// size. Each button is at least 100 wide. The padding comes from a map with the keys "left",
// "top", "right" and "bottom" (numbers in design pixels; a missing key is 0); `width` (design
// pixels) is the width of the box the buttons are laid out in (narrower when the window is),
// 0 lets the group take what its parent gives.
class InsButtonGroup : public QWidget
{
    Q_OBJECT
public:
    using Options = InsButtonGroupOptions;

    explicit InsButtonGroup(const QList<QWidget *> &buttons, const Options &options = Options(),
                            QWidget *parent = nullptr);

    QList<QWidget *> buttons() const { return m_buttons; }
    FlowLayout *flowLayout() const { return m_layout; }
    static QMargins paddingOf(const QVariantMap &padding);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void applyScale();
    // The height of the rows at the current width, as the group's minimum.
    void fitHeight();

    QList<QWidget *> m_buttons;
    Options m_options;
    FlowLayout *m_layout = nullptr;
};
