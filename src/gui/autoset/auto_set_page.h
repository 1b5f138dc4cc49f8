#pragma once

#include <QWidget>

class AppContext;
class InsButton;

// The automatic settings page (menu key "AutoSet"): a row of two buttons. "AutoSetIP" opens the
// network setup by broadcast as a dialog over the window, "readSelfTestPage" the self-test
// dialog. The page has no state of its own: each dialog brings its controller.
class AutoSetPage : public QWidget
{
    Q_OBJECT
public:
    explicit AutoSetPage(AppContext &context, QWidget *parent = nullptr);

    InsButton *broadcastButton() const { return m_broadcast; }
    InsButton *selfTestButton() const { return m_selfTest; }

private:
    void openBroadcast();
    void openSelfTest();

    AppContext &m_context;
    InsButton *m_broadcast = nullptr;
    InsButton *m_selfTest = nullptr;
};
