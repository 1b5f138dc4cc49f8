#pragma once

#include "app/settings/printer_info_controller.h"

#include <QWidget>

class AppContext;
class DynamicFormView;
class InsButton;
class Panel;
class QPlainTextEdit;

// The printer information page (menu key "printerInfo"): the panel "printerInfo" with the
// read-only information form and its "readInfo" button, and the panel "readStatus" with the
// status text (four lines) and its "readStatus" button, each shown when the model enables it.
class PrinterInfoPage : public QWidget
{
    Q_OBJECT
public:
    explicit PrinterInfoPage(AppContext &context, QWidget *parent = nullptr);
    ~PrinterInfoPage() override;

    PrinterInfoController &controller() { return m_controller; }
    Panel *infoPanel() const { return m_infoPanel; }
    Panel *statusPanel() const { return m_statusPanel; }
    DynamicFormView *formView() const { return m_form; }
    QPlainTextEdit *statusBox() const { return m_status; }
    InsButton *readInfoButton() const { return m_readInfo; }
    InsButton *readStatusButton() const { return m_readStatus; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void redraw();
    void showStatus();

    PrinterInfoController m_controller;
    Panel *m_infoPanel = nullptr;
    Panel *m_statusPanel = nullptr;
    DynamicFormView *m_form = nullptr;
    QPlainTextEdit *m_status = nullptr;
    InsButton *m_readInfo = nullptr;
    InsButton *m_readStatus = nullptr;
};
