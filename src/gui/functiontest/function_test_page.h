#pragma once

#include "app/functiontest/function_test_controller.h"

#include <QList>
#include <QWidget>

class FlowLayout;
class InsButton;
class Panel;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class SelectWidget;

// The function test page (menu key "functionTest"): the panel "functionTest" with one button
// per function of the printer model, and the panel "textPrintTest" with the test text, the
// language switch and choice, and "send".
class FunctionTestPage : public QWidget
{
    Q_OBJECT
public:
    explicit FunctionTestPage(AppContext &context, QWidget *parent = nullptr);
    ~FunctionTestPage() override;

    FunctionTestController &controller() { return m_controller; }
    Panel *functionPanel() const { return m_functionPanel; }
    Panel *textPanel() const { return m_textPanel; }
    QList<InsButton *> functionButtons() const { return m_buttons; }
    QPlainTextEdit *textField() const { return m_text; }
    QCheckBox *languageSwitch() const { return m_switch; }
    SelectWidget *languageChoice() const { return m_language; }
    InsButton *sendButton() const { return m_send; }

private:
    void buildButtons();
    void redraw();

    FunctionTestController m_controller;
    Panel *m_functionPanel = nullptr;
    Panel *m_textPanel = nullptr;
    QWidget *m_buttonBox = nullptr;
    FlowLayout *m_flow = nullptr;
    QList<InsButton *> m_buttons;
    QJsonObject m_buttonsConfig; // the function configuration the buttons were built from
    QPlainTextEdit *m_text = nullptr;
    QCheckBox *m_switch = nullptr;
    QLabel *m_languageLabel = nullptr;
    SelectWidget *m_language = nullptr;
    InsButton *m_send = nullptr;
};
