#pragma once

#include "gui/widgets/modal_overlay.h"

class QLabel;
class QVariantAnimation;

// The modal loading overlay: the window dimmed, and a card with a turning spinner and a text in
// its middle. While it is shown nothing beneath it can be clicked or typed into.
class LoadingOverlay : public ModalOverlay
{
    Q_OBJECT
public:
    explicit LoadingOverlay(QWidget *parent, const QString &text = QString());

    // Shows the overlay over the window of `anyWidgetInWindow`, or gives the one already shown
    // there the new text.
    static LoadingOverlay *showOn(QWidget *anyWidgetInWindow, const QString &text);
    // Removes the overlay from that window; nothing happens when none is shown.
    static void hideOn(QWidget *anyWidgetInWindow);
    // The overlay shown over that window, if any.
    static LoadingOverlay *of(QWidget *anyWidgetInWindow);

    QString text() const;
    void setText(const QString &text);
    // The spinner's angle in degrees (it turns while the overlay is shown).
    qreal angle() const { return m_angle; }

protected:
    void layoutContent() override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void applyScale();

    QWidget *m_card = nullptr;
    QWidget *m_spinner = nullptr;
    QLabel *m_text = nullptr;
    QVariantAnimation *m_turn = nullptr;
    qreal m_angle = 0;
};
