#pragma once

#include "core/batch/info_item.h"
#include "gui/widgets/modal_overlay.h"

#include <QList>
#include <QString>

#include <functional>

class InsButtonGroup;
class QFrame;
class QLabel;
class QScrollArea;
class QToolButton;

// What the opener of a WidgetDialog passes in.
struct WidgetDialogOptions
{
    QString title;
    // With fixedWidth, design pixels; otherwise the fraction of the window width.
    double width = 0.5;
    bool fixedWidth = false;
    bool dismissible = true;
    std::function<void()> onClose;
};

// The console's modal dialog, centred over the window: a title bar in the theme colour with the
// optional title on the left and a close icon on the right, the body below it (scrolling when
// it is taller than the window allows) and, when buttons are given, a row of them aligned to the
// end. The close icon runs `onClose` when one is given, otherwise it closes the dialog; Escape does
// the same. Enter presses the focused button, or else the last button of the row (the one that
// confirms), and closes a dialog without buttons. Unless the opener turns `dismissible` off, a
// click outside the dialog closes it too. A result dialog opened without a title gets "Result".
//
// Dialogs opened with open() delete themselves once finished; finished(result) tells the opener
// how they ended (Accepted from accept(), Rejected from every way of closing).
class WidgetDialog : public ModalOverlay
{
    Q_OBJECT
public:
    enum Result { Rejected = 0, Accepted = 1 };

    using Options = WidgetDialogOptions;

    WidgetDialog(QWidget *parent, QWidget *body, const QList<QWidget *> &buttons = {},
                 const Options &options = Options());
    // A dialog that goes with its window before it finished reports Rejected, so that nobody
    // waits for it forever.
    ~WidgetDialog() override;

    // Builds, shows and returns a dialog that deletes itself when it finishes.
    static WidgetDialog *open(QWidget *parent, const QString &title, QWidget *body,
                              const QList<QWidget *> &buttons = {}, Options options = Options());
    // The result dialogs: a list of lines, or blocks of lines with titles.
    static WidgetDialog *openInfoList(QWidget *parent, const QString &title, const QList<InfoItem> &items);
    static WidgetDialog *openInfoGroup(QWidget *parent, const QString &title,
                                       const QList<InfoGroupItem> &groups);
    // A question with the buttons "cancel" and "confirm"; finished() says which one ended it.
    static WidgetDialog *openQuestion(QWidget *parent, const QString &title, const QString &text);

    // Shows the dialog and waits in a local event loop until it finishes; returns the result
    // (Rejected when the dialog is destroyed while waiting).
    int exec();
    void done(int result);
    void accept() { done(Accepted); }
    void reject() { done(Rejected); }
    bool isFinished() const { return m_finished; }
    int result() const { return m_result; }

    const Options &options() const { return m_options; }
    QWidget *body() const { return m_body; }
    QFrame *card() const { return m_card; }
    QToolButton *closeButton() const { return m_close; }
    InsButtonGroup *buttonGroup() const { return m_buttons; }
    QLabel *titleLabel() const { return m_title; }

signals:
    void finished(int result);

protected:
    void barrierPressed() override;
    void escapePressed() override;
    void returnPressed() override;
    void layoutContent() override;
    bool takeInitialFocus() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void closeClicked();
    void applyScale();

    Options m_options;
    QWidget *m_body = nullptr;
    QFrame *m_card = nullptr;
    QWidget *m_titleBar = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_close = nullptr;
    QScrollArea *m_scroll = nullptr;
    InsButtonGroup *m_buttons = nullptr;
    bool m_deleteWhenFinished = false;
    bool m_finished = false;
    int m_result = Rejected;
};
