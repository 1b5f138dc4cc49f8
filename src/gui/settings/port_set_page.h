#pragma once

#include "app/settings/port_set_controller.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class AppContext;
class CertificateDownloadView;
class DynamicFormView;
class InsButton;
class InsButtonGroup;
class Panel;
class QLabel;
class QVBoxLayout;

// The port settings page (menu key "portSet"): one titled panel per shown communication
// module, each with its generated form and its centred button row ("setting", "read"); the
// Wi-Fi module can end with the certificate download block. A model configuration that lacks
// a module section gets a message naming the section instead.
class PortSetPage : public QWidget
{
    Q_OBJECT
public:
    explicit PortSetPage(AppContext &context, QWidget *parent = nullptr);
    ~PortSetPage() override;

    PortSetController &controller() { return m_controller; }
    // The panel, form and buttons of a shown module; null when it is not shown.
    Panel *panel(const QString &moduleId) const;
    DynamicFormView *formView(const QString &moduleId) const;
    InsButton *button(const QString &moduleId, const QString &key) const;
    // The certificate block of the Wi-Fi module; null when the model offers none.
    CertificateDownloadView *certificateView() const;
    // The message shown for an incomplete configuration (hidden otherwise).
    QLabel *messageLabel() const { return m_message; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct ModuleWidgets
    {
        QPointer<Panel> panel;
        QPointer<DynamicFormView> form;
        QPointer<QVBoxLayout> layout;
        QPointer<InsButtonGroup> buttons;
        QPointer<CertificateDownloadView> certificate;
    };

    void redraw();
    void rebuildButtons(const QString &moduleId);

    PortSetController m_controller;
    QVBoxLayout *m_modulesLayout = nullptr;
    QLabel *m_message = nullptr;
    QHash<QString, ModuleWidgets> m_widgets;
};
