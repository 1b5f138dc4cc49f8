#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

class AppContext;
class QTimer;

// What the instruction console keeps while the application runs: its send text. The pages
// go at logout; this object lives with the application context, as one of its children.
class ToolsMemory : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The context's one instance, made at the first call.
    static ToolsMemory &of(AppContext &context);

    QString sendText;
};

// One printer's outcome of a raw send or read.
struct RawExchangeResult
{
    qint64 id = 0;
    bool ok = false;
    QString answer; // hexadecimal byte text the printer gave back (send and receive, read)
    QString message; // why it failed, ready to show
    std::optional<int> code; // the reply's "code"; none when no reply came
};

// The instruction test panel of the administrator tools page ("instructionTesting"): a raw
// console that writes typed or loaded data, as text or hexadecimal bytes, to every selected
// printer, once or in a loop, and reads what a printer answers.
//
// The send loop runs on a timer owned by this object, so it ends with the page. It also stops
// when the selection becomes empty (logout empties it) and with "stop". Its interval is at
// least 100 ms, a tick is skipped while the previous one still runs, and its count counts the
// writes that the print service accepted. The data of a loop is taken when it starts; the
// send text is not cleared under a running loop.
//
// The busy flag is shared with the file management panel of the same page; while it is set,
// file choices, sends and reads do nothing.
class InstructionTestController : public QObject
{
    Q_OBJECT
public:
    enum SendFormat { TextFormat = 1, HexFormat = 2 };
    static constexpr int kMinimumInterval = 100;
    // The most characters of the send text that the panel shows. A loaded file can be
    // megabytes of hexadecimal text: a text field that holds it all blocks the window for
    // seconds, on the load and on every redraw.
    static constexpr qsizetype kPreviewLength = 16 * 1024;

    // `sharedBusy`: the page's busy flag; without one the controller keeps its own.
    explicit InstructionTestController(AppContext &context, std::shared_ptr<bool> sharedBusy = {},
                                       QObject *parent = nullptr);
    ~InstructionTestController() override;

    // The whole data that "send" sends (typed, or loaded from a file).
    QString sendText() const;
    void setSendText(const QString &text);
    // The send text is longer than the panel shows: the panel shows sendPreview(), read-only,
    // with the whole length (sendLength()), and "send" sends the whole text.
    bool previewOnly() const;
    QString sendPreview() const;
    qsizetype sendLength() const;
    QString loadedFileName() const { return m_loadedFileName; }
    QString receiveText() const { return m_receiveText; }
    void setReceiveText(const QString &text);
    bool loopSend() const { return m_loopSend; }
    void setLoopSend(bool on);
    bool sendAndReceive() const { return m_sendAndReceive; }
    void setSendAndReceive(bool on);
    bool clearAfterSend() const { return m_clearAfterSend; }
    void setClearAfterSend(bool on);
    int sendFormat() const { return m_sendFormat; }
    void setSendFormat(int format);
    // The interval as typed, and the one the loop uses (at least kMinimumInterval).
    int sendInterval() const { return m_sendInterval; }
    void setSendInterval(int ms);
    int effectiveInterval() const { return qMax(m_sendInterval, kMinimumInterval); }
    int dataLength() const { return m_dataLength; }
    void setDataLength(int length);
    // "gbk" or "uft-8" (any other value means UTF-8 too).
    QString loadingMode() const { return m_loadingMode; }
    void setLoadingMode(const QString &mode);

    bool looping() const { return m_timer != nullptr; }
    // Writes of the running (or last) loop that the print service accepted.
    int loopCount() const { return m_loopCount; }
    // What the panel shows: the count divided by the number of selected printers.
    int shownLoopCount() const;
    bool busy() const { return *m_busy; }
    int selectedCount() const;
    // "read", "sendReceive" and "dataLength" are offered while at most one printer is selected.
    bool singlePrinterControls() const { return selectedCount() <= 1; }
    // Send and receive applies only where it is offered, and not in a loop.
    bool sendAndReceiveActive() const { return m_sendAndReceive && singlePrinterControls(); }

    // "fileLoading": picks a .txt, .bin or .prn file and loads it.
    QCoro::Task<> importFile();
    // Loads a file into the send text: hexadecimal byte text in the hexadecimal format; in
    // the text format its text in the loading mode's encoding, or, when the bytes are not
    // clean text in it, hexadecimal byte text with the format switched and a toast that says
    // so. False, with a toast, when the file cannot be read.
    bool loadFile(const QString &path);
    // "send": one send to every selected printer, or the start of the loop.
    QCoro::Task<> sendCommand();
    // "stop"
    void stopCommand();
    // "clear": the receive text, the send text and the loaded file name.
    void clearData();
    // "read": what the first selected printer has ready.
    QCoro::Task<> readData();

    // The data of the send text as the print service takes it: the text encoded in the
    // loading mode's encoding, or the hexadecimal byte text checked and normalised. None,
    // with the reason (translated) in `problem`, when it cannot be.
    std::optional<QString> dataToSend(QString *problem = nullptr) const;
    // One write of `data` to every selected printer through the batch runner ("WriteData",
    // or "WriteAndReadDataExist" with `withAnswer`), results per printer in the order of the
    // selection. No reconnection, no toasts: the page and the command line report.
    QCoro::Task<QList<RawExchangeResult>> sendToSelected(QString data, bool withAnswer);
    // "ReadDataExist" for every selected printer, one after another.
    QCoro::Task<QList<RawExchangeResult>> readSelected();

signals:
    // Something shown on the panel changed.
    void changed();

private:
    QCoro::Task<> tick();
    void startLoop(const QString &data);
    void stopLoop();
    void onConnectPrinterCount(int count);
    void setBusy(bool busy);
    void reportSend(const QList<RawExchangeResult> &results, bool withAnswer);
    QString printerName(qint64 id) const;

    AppContext &m_context;
    ToolsMemory &m_memory;
    std::shared_ptr<bool> m_busy;
    QString m_loadedFileName;
    QString m_receiveText;
    bool m_loopSend = false;
    bool m_sendAndReceive = false;
    bool m_clearAfterSend = false;
    int m_sendFormat = HexFormat;
    int m_sendInterval = 3000;
    int m_dataLength = 256;
    int m_loopCount = 0;
    QString m_loadingMode = QStringLiteral("gbk");

    QTimer *m_timer = nullptr;
    QString m_loopData;
    bool m_tickRunning = false;
    QElapsedTimer m_lastTick;
};
