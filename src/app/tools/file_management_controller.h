#pragma once

#include "app/common/page_operation.h"
#include "core/codec/printer_files.h"
#include "core/modelconfig/file_kinds.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

class AppContext;
class DownloadProgressMonitor;

// The outcome of one file action, for the command line (the page shows toasts).
struct FileActionResult
{
    bool ok = false;
    QString message; // why it failed, ready to show; "" on success
};

// The file management panel of the administrator tools page ("fileManagement"): sends
// images, label templates, automatic templates and vector fonts to the selected printers,
// and lists, prints and deletes the files of each kind that the first selected printer
// holds; switches it to automatic label mode; prints a test text in one of its vector fonts.
// On receipt printers (image "FunctionType" 9) the images are the printer's stored raster
// images, handled with receipt-printer commands by the two-byte key codes the printer lists.
//
// What the panel offers comes from the "FileParam" section of the current model
// configuration, read by draw() (the page calls it when it is shown, and a new selection
// that starts from none reads it again). The panel is shown while at most one printer is
// selected; the list, print and delete actions act on the one selected printer and do
// nothing when more are selected. After a delete the list is read again: the printer does
// not report whether a command failed.
//
// The busy flag is shared with the instruction test panel of the same page.
class FileManagementController : public QObject
{
    Q_OBJECT
public:
    explicit FileManagementController(AppContext &context, std::shared_ptr<bool> sharedBusy = {},
                                      QObject *parent = nullptr);
    ~FileManagementController() override;

    // Reads "FileParam" and "FunctionParam"."PrintTestText"."FunctionType" afresh.
    void draw();

    // The kinds whose section is enabled, in the order of the file type choice.
    QList<FileKind> enabledKinds() const { return m_kinds; }
    bool kindEnabled(FileKind kind) const { return m_kinds.contains(kind); }
    QJsonObject section(FileKind kind) const;
    // The panel exists when a kind is enabled and is shown while at most one printer is
    // selected.
    bool panelShown() const { return !m_kinds.isEmpty() && selectedCount() <= 1; }
    int selectedCount() const;
    // checkPrintIsPos: images of a receipt printer.
    bool checkPrintIsPos(FileKind kind) const;
    // The vector-font test print uses the command language of the printer
    // ("PrintTestText" "FunctionType" "KV-L820MAX") instead of the fixed ZPL job.
    bool commandLanguageVariant() const { return m_commandLanguageVariant; }

    std::optional<FileKind> fileType() const { return m_fileType; }
    void setFileType(std::optional<FileKind> kind);
    QString chosenFile() const { return m_chosenFile; }
    // The file to download; refused, with the toast "chooseFileNameError", when its name
    // holds a character outside 7-bit ASCII, and with "fileNameUnusable" when a printer
    // command cannot carry it (a quotation mark, a control character). True when taken.
    bool setChosenFile(const QString &path);
    // Receipt images: ReceiptPosition::Left, Center or Right.
    int imagePosition() const { return m_imagePosition; }
    void setImagePosition(int position);

    // The names of a kind's list (receipt images: their names).
    QStringList names(FileKind kind) const;
    QList<ReceiptImage> receiptImages() const { return m_receiptImages; }
    int selectedIndex(FileKind kind) const { return m_selected.value(kind, -1); }
    void setSelectedIndex(FileKind kind, int index);
    void resetSelectedIndex(FileKind kind) { setSelectedIndex(kind, -1); }

    QString vectorText() const { return m_vectorText; }
    void setVectorText(const QString &text);
    // "gbk" or "uft-8"; "" until chosen.
    QString characterSet() const { return m_characterSet; }
    void setCharacterSet(const QString &set);

    bool busy() const { return *m_busy; }
    // Follows the transfers of "down" (tools mode); its dialog shows them.
    DownloadProgressMonitor &monitor();
    // The kind of the last download; none before the first.
    std::optional<FileKind> downloadKind() const { return m_downloadKind; }

    // "...": picks the file to download.
    QCoro::Task<> chooseFile();
    // "down": sends the chosen file to every selected printer as the chosen kind; the
    // printers that took it are followed by monitor(), the refusals are listed per printer.
    // When every followed printer has finished, getALlAndRestart() runs. The result is that
    // of the start; ok when every printer took the transfer.
    QCoro::Task<FileActionResult> downFileManage();
    // The follow-up of a download: after 900 ms the kind's list is read again, and when its
    // section asks for it ("isRestart") the printers whose transfer reached 100 are reset.
    // Emits downloadFollowUpDone at its end.
    QCoro::Task<> getALlAndRestart(FileKind kind);
    // testTextPrint ("send" of the vector-font test print): the text in the selected font,
    // in the printer's command language or as the fixed ZPL job.
    QCoro::Task<FileActionResult> testTextPrint();
    // _getListAll: reads the kind's list from the selected printer.
    QCoro::Task<FileActionResult> getListAll(FileKind kind);
    // _printSelect, _deleteSelect, _deleteAll of a kind's list.
    QCoro::Task<FileActionResult> printSelect(FileKind kind);
    QCoro::Task<FileActionResult> deleteSelect(FileKind kind);
    QCoro::Task<FileActionResult> deleteAll(FileKind kind);
    // _autoLabel: switches the selected printer to automatic label mode.
    QCoro::Task<FileActionResult> autoLabel();

signals:
    // Something shown on the panel changed.
    void changed();
    // The follow-up of a download has ended.
    void downloadFollowUpDone();

private:
    void onConnectPrinterCount(int count);
    // The lists and their selections go; they belong to no printer then.
    void forgetLists();
    // A list of printer `id` is about to be stored: the lists of another printer go first.
    void keepListsOf(std::optional<qint64> id);
    // The database id of the selected printer when exactly one is selected.
    std::optional<qint64> singleDeviceId() const;
    void setBusy(bool busy);
    // A file action of this panel: the shared busy flag is set until the action ends, and the
    // panel is redrawn then (unless it has gone).
    PageOperation fileAction();
    // The selected printer's print-service id when exactly one printer is selected.
    std::optional<QString> singlePrinterId() const;
    // The start of an action on the one selected printer: waits for a reconnection in
    // progress, begins the operation and names the printer (none: not exactly one printer
    // is selected, or the panel went meanwhile).
    QCoro::Task<std::optional<QString>> startOnSinglePrinter();
    // One step of a file action, on the printer named, within the action's operation;
    // `index`: the selected file, -1 where the step acts on no one file.
    using PrinterStep
        = QCoro::Task<FileActionResult> (FileManagementController::*)(PageOperation &operation, FileKind kind,
                                                                      QString printerId, int index);
    // A file action on the one selected printer: the panel is busy while `step` runs there.
    QCoro::Task<FileActionResult> actOnOnePrinter(FileKind kind, int index, PrinterStep step);
    // The same on the selected file of `kind`; refused (and said) when none is selected.
    QCoro::Task<FileActionResult> onSelectedFile(FileKind kind, PrinterStep step);
    QCoro::Task<FileActionResult> listOn(PageOperation &operation, FileKind kind, QString printerId,
                                         int index);
    QCoro::Task<FileActionResult> printOn(PageOperation &operation, FileKind kind, QString printerId,
                                          int index);
    QCoro::Task<FileActionResult> deleteOn(PageOperation &operation, FileKind kind, QString printerId,
                                           int index);
    QCoro::Task<FileActionResult> deleteAllOn(PageOperation &operation, FileKind kind, QString printerId,
                                              int index);
    // After a delete: the list is read again, then a failed delete is said.
    QCoro::Task<FileActionResult> listAfterDelete(PageOperation &operation, FileKind kind, QString printerId,
                                                  FileActionResult deleted);
    QCoro::Task<FileActionResult> autoLabelOn(PageOperation &operation, FileKind kind, QString printerId,
                                              int index);
    FileActionResult failure(const QString &message, bool toast = true);
    QCoro::Task<FileActionResult> listReceiptImages(QString printerId);
    QCoro::Task<FileActionResult> listFiles(FileKind kind, QString printerId);
    QCoro::Task<FileActionResult> writeCommand(QString printerId, QString command);
    QCoro::Task<FileActionResult> deleteNames(FileKind kind, QString printerId, QStringList names);

    AppContext &m_context;
    std::shared_ptr<bool> m_busy;
    // The context's child, so that it outlives the panel while transfers run and closing the
    // console finds it.
    QPointer<DownloadProgressMonitor> m_monitor;
    std::optional<FileKind> m_downloadKind;
    QJsonObject m_fileParam;
    QList<FileKind> m_kinds;
    bool m_commandLanguageVariant = false;
    int m_previousCount = 0;

    std::optional<FileKind> m_fileType;
    QString m_chosenFile;
    int m_imagePosition = ReceiptPosition::Left;
    // The printer (database id) whose files the lists name; none when they are empty.
    std::optional<qint64> m_listsOf;
    QMap<FileKind, QStringList> m_names;
    QList<ReceiptImage> m_receiptImages;
    QMap<FileKind, int> m_selected;
    QString m_vectorText;
    QString m_characterSet;
};
