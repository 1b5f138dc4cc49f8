#pragma once

#include "app/forms/dynamic_form_controller.h"
#include "core/forms/form_field_model.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

class AppContext;

// The basic settings page (menu key "basicSet"): one generated form over the current model
// configuration's "BasicSettingConfig" → "BasicSettingList", and the buttons "setting",
// "read" (only while exactly one printer is selected), "load" and "storage".
//
// The page owns the form values; they survive visits to other pages and are dropped when a
// new selection starts from none. "storage" writes them with the models of the selected
// printers to a backup file ({"support": [models], "config": {key: value}}, without the
// values of password fields); "load" merges
// a backup's values into the form when every selected printer's model is supported by it.
class BasicSetController : public QObject
{
    Q_OBJECT
public:
    explicit BasicSetController(AppContext &context, QObject *parent = nullptr);
    ~BasicSetController() override;

    AppContext &context() const { return m_context; }
    DynamicFormController &form() { return m_form; }
    const FormData &formData() const { return m_formData; }
    QString locale() const { return m_locale; }
    // The button keys in row order.
    const QStringList &buttons() const { return m_buttons; }
    int previousCount() const { return m_previousCount; }

    // Takes the locale and parses the form afresh from the current model configuration,
    // then rebuilds the buttons. The view calls this whenever the page is drawn.
    void draw();
    // The buttons as they are for the current selection.
    void getButtonList();

    // The buttons of the row.
    QCoro::Task<> setting();
    QCoro::Task<> read();
    QCoro::Task<> storage();
    QCoro::Task<> load();

    // The backup object for the current values and selection; password fields are left out.
    QJsonObject backupObject() const;

signals:
    // Draw the whole page again (fields, values and buttons).
    void pageChanged();
    // Only the button row changed.
    void buttonsChanged();

private:
    void onConnectPrinterCount(int count);

    AppContext &m_context;
    FormData m_formData;
    DynamicFormController m_form;
    QString m_locale;
    QStringList m_buttons;
    int m_previousCount = 0;
};
