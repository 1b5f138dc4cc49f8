#pragma once

#include "app/forms/dynamic_form_controller.h"
#include "core/forms/form_field_model.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

class AppContext;

// The printer information page (menu key "printerInfo"): the read-only information form of
// the current model configuration's "PrinterInfoConfig" → "PrinterInfoList" with its
// "readInfo" button, and the printer's status in words with its "readStatus" button
// ("PrinterStatusParam"). The shell offers the page while exactly one printer is selected.
//
// The status text stays until the next status read or until a new selection starts from
// none, which also empties the form.
class PrinterInfoController : public QObject
{
    Q_OBJECT
public:
    explicit PrinterInfoController(AppContext &context, QObject *parent = nullptr);
    ~PrinterInfoController() override;

    AppContext &context() const { return m_context; }
    DynamicFormController &form() { return m_form; }
    const FormData &formData() const { return m_formData; }
    QString locale() const { return m_locale; }
    QString statusText() const { return m_statusText; }
    // Whether the status last read reports a condition (shown in the warning colour).
    bool statusFault() const { return m_statusFault; }
    bool readingStatus() const { return m_readingStatus; }
    int previousCount() const { return m_previousCount; }

    // Which panels the page shows.
    bool infoEnabled() const { return m_infoEnabled; }
    bool statusEnabled() const { return m_statusEnabled; }

    // Takes the locale and the section afresh and parses the information form.
    void draw();

    // "readInfo": reconnects and reads the whole information form.
    QCoro::Task<> readInfo();
    // "readStatus": reconnects and reads the first selected printer's status. A press while
    // one runs does nothing.
    QCoro::Task<> readStatus();

signals:
    void pageChanged();
    void statusChanged();

private:
    void setReadingStatus(bool reading);
    void onConnectPrinterCount(int count);
    // Forgets what was read and takes the fields of the current model.
    void startAfresh();

    AppContext &m_context;
    FormData m_formData;
    DynamicFormController m_form;
    QString m_locale;
    QString m_statusText;
    bool m_statusFault = false;
    bool m_readingStatus = false;
    bool m_infoEnabled = false;
    bool m_statusEnabled = false;
    int m_previousCount = 0;
};
