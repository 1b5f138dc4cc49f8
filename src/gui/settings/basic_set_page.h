#pragma once

#include "app/settings/basic_set_controller.h"

#include <QPointer>
#include <QWidget>

class AppContext;
class DynamicFormView;
class InsButton;
class InsButtonGroup;
class Panel;
class QVBoxLayout;

// The basic settings page (menu key "basicSet"): the panel "basicSetting" with the generated
// form and, 20 below it, the centred button row ("setting", "read", "load", "storage").
class BasicSetPage : public QWidget
{
    Q_OBJECT
public:
    explicit BasicSetPage(AppContext &context, QWidget *parent = nullptr);
    ~BasicSetPage() override;

    BasicSetController &controller() { return m_controller; }
    DynamicFormView *formView() const { return m_form; }
    Panel *panel() const { return m_panel; }
    // A button of the row by key; null when the row does not show it.
    InsButton *button(const QString &key) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void redraw();
    void rebuildButtons();
    void press(const QString &key);

    BasicSetController m_controller;
    Panel *m_panel = nullptr;
    DynamicFormView *m_form = nullptr;
    QVBoxLayout *m_panelLayout = nullptr;
    QPointer<InsButtonGroup> m_buttons;
};
