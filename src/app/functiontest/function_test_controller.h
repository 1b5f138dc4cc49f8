#pragma once

#include "core/batch/info_item.h"
#include "core/batch/task_records.h"
#include "core/codec/expected.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <QCoroTask>

class AppContext;

// The function test page (menu key "functionTest"), from the "FunctionParam" section of the
// current model configuration, read when the controller is made and whenever another model
// becomes the current one:
//
//   - the function panel: one button per enabled "FunctionList" entry, labelled in the
//     console's language; a press sends the entry's command ("Do_Command" by name for
//     "FunctionType" 1, else the hexadecimal "Custom_Command") to every selected printer;
//   - the text print panel ("PrintTestText"."IsEnable"): every selected printer is asked for
//     its command language (key 312) and prints the test text as a ZPL, CPCL or ESC/POS job.
//
// Both report what happened: the toast "writeSuccess" when every printer took its job,
// otherwise a dialog with one block per failing printer, whose line says why (the printer
// was busy, offline or did not answer, its command language is unknown, ...).
class FunctionTestController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxTestTextLength = 500;

    // One button of the function panel.
    struct FunctionButton
    {
        QString label;
        QJsonObject entry;
    };

    explicit FunctionTestController(AppContext &context, QObject *parent = nullptr);
    ~FunctionTestController() override;

    AppContext &context() const { return m_context; }
    const QJsonObject &functionConfig() const { return m_functionConfig; }

    // What the page shows.
    bool functionPanelShown() const;
    bool textPanelShown() const;
    // The buttons of enabled entries, in list order, labelled for the current language.
    QList<FunctionButton> buttons() const;
    // The label of an entry for the language tag `locale` ("ru_RU").
    static QString buttonLabel(const QJsonObject &entry, const QString &locale);
    // The entry whose "FunctionName" is `name` (enabled or not); {} when none.
    QJsonObject functionNamed(const QString &name) const;

    QString testText() const { return m_testText; }
    void setTestText(const QString &text);
    bool languageSwitch() const { return m_languageSwitch; }
    void setLanguageSwitch(bool on);
    QString chosenLanguage() const { return m_chosenLanguage; }
    void setChosenLanguage(const QString &value);
    // (label key, value): "简体中文" "zh-cn", "英语" "en-us", "俄语" "ru-ru".
    static QList<QPair<QString, QString>> languageChoices();
    bool busy() const { return m_busy; }

    // The instruction of an entry ("" when it has none); fails for a name the codec refuses.
    static Expected<QString> instructionOf(const QJsonObject &entry);

    // A function button: the entry's command to every selected printer. The per-printer
    // results (an empty list: the printer took it).
    QCoro::Task<QList<SinglePrinterTaskCommonResult<InfoItem>>> _doCommand(QJsonObject entry);
    // The "send" button of the text print panel; the per-printer results.
    QCoro::Task<QList<SinglePrinterTaskCommonResult<InfoItem>>> testTextPrint();

    // One printer's text print test: the language query, then the job. Empty when printed.
    QCoro::Task<SinglePrinterTaskCommonResult<InfoItem>>
    singleTestTextPrintTask(SinglePrinterTaskParams params);
    // The same with everything it needs passed in, so that it may outlive the page.
    static QCoro::Task<SinglePrinterTaskCommonResult<InfoItem>> textPrintTask(qint64 id, QString printerId,
                                                                              QString text, bool russian);
    // One printer's function command ("WriteData"); empty when the printer took it.
    static QCoro::Task<SinglePrinterTaskCommonResult<InfoItem>> sendAsyncTask(qint64 id, QString printerId,
                                                                              QString label, QString command);

    // Reads "FunctionParam" again.
    void _getFunctionConfig();

signals:
    void pageChanged();

private:
    using Results = QList<SinglePrinterTaskCommonResult<InfoItem>>;
    void setBusy(bool busy);
    // The toast or the dialog for a batch's results.
    void report(const QString &title, const Results &results);

    AppContext &m_context;
    QJsonObject m_functionConfig;
    QString m_testText;
    bool m_languageSwitch = false;
    QString m_chosenLanguage;
    bool m_busy = false;
};
