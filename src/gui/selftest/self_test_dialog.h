#pragma once

#include "app/selftest/self_test_page_logic.h"
#include "gui/widgets/widget_dialog.h"

class AppContext;
class InsButton;
class QPlainTextEdit;

// The self-test dialog ("readSelfTestPage"): a white box with the first selected printer's
// configuration page text and, below it, the buttons "read" and "save". Opened modally:
//
//   SelfTestDialog dialog(context, window());
//   dialog.exec();
//
// Its logic lives with the dialog and goes with it; the read text is not kept between
// openings. The close icon closes it.
class SelfTestDialog : public WidgetDialog
{
    Q_OBJECT
public:
    explicit SelfTestDialog(AppContext &context, QWidget *parent = nullptr);
    ~SelfTestDialog() override;

    SelfTestPageLogic &logic() { return *m_logic; }
    QPlainTextEdit *textBox() const { return m_text; }
    InsButton *readButton() const { return m_read; }
    InsButton *saveButton() const { return m_save; }

private:
    void showState();

    SelfTestPageLogic *m_logic = nullptr;
    QPlainTextEdit *m_text = nullptr;
    InsButton *m_read = nullptr;
    InsButton *m_save = nullptr;
};
