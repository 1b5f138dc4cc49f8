#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

class AppContext;

// What the self-test dialog shows: the configuration page text of the last read.
struct SelfTestPageState
{
    QString readTestPageValue;

    SelfTestPageState copyWith(const QString &text) const { return SelfTestPageState {text}; }
};

// The logic of the self-test dialog: asks the first selected printer for its configuration
// page as text, and saves the shown text as a .txt file.
//
// readTestPageValue ("read"): without a selected printer the toast "ConnectPrint". The
// selected printers are reconnected first (their print-service ids may be stale), then the
// first one is asked with the "configguration_page" action; its answer is UTF-8 text. A
// printer that does not answer, or answers with an error, leaves the shown text as it was
// and says why in a toast.
//
// saveInformationToFile ("save"): the save dialog with the "txt" filter; a path that does not
// end in ".txt" (exact case) gets it appended; the text is written as UTF-8, replacing what
// was there. A file that cannot be written is reported with the reason; a saved one with its
// path.
class SelfTestPageLogic : public QObject
{
    Q_OBJECT
public:
    explicit SelfTestPageLogic(AppContext &context, QObject *parent = nullptr);
    ~SelfTestPageLogic() override;

    const SelfTestPageState &state() const { return m_state; }
    bool busy() const { return m_busy; }

    // The two events of the dialog. A press while one of them runs does nothing.
    QCoro::Task<> readTestPageValue();
    QCoro::Task<> saveInformationToFile();

    // Writes `text` as UTF-8 to `path` (".txt" appended unless it ends so); the path written,
    // or "" with the reason in `error`. Also used by the command-line job.
    static QString writeTextFile(QString path, const QString &text, QString *error);
    // The hexadecimal byte text of the configuration page read.
    static QString configurationPageCommand();
    // The text of a configuration-page answer (hexadecimal byte text): its bytes as UTF-8,
    // with trailing NUL bytes dropped.
    static QString pageText(const QString &hexData);

signals:
    void stateChanged();
    void busyChanged();

private:
    void setBusy(bool busy);

    AppContext &m_context;
    SelfTestPageState m_state;
    bool m_busy = false;
};
