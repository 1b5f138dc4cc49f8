#pragma once

#include "app/tools/tools_controller.h"
#include "gui/progress/progress_monitor_dialog.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

class AppContext;
class InsButton;
class InsRadioGroup;
class Panel;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class SelectWidget;

// The administrator tools page (menu key "adminTools"): the panel "instructionTesting" (the
// raw console) and, below it, the panel "fileManagement" with the file type choice, the
// download row, one list per enabled file kind with its buttons, and the vector-font test
// print. The file panel shows while at most one printer is selected.
class ToolsPage : public QWidget
{
    Q_OBJECT
public:
    explicit ToolsPage(AppContext &context, QWidget *parent = nullptr);
    ~ToolsPage() override;

    ToolsController &controller() { return m_controller; }

    // The controls, for tests.
    Panel *instructionPanel() const { return m_instructionPanel; }
    Panel *filePanel() const { return m_filePanel; }
    QLineEdit *loadedFileField() const { return m_loadedFile; }
    InsButton *fileLoadingButton() const { return m_fileLoading; }
    QPlainTextEdit *sendEdit() const { return m_sendEdit; }
    // Shown while the send text is longer than the field shows: how much of it is shown.
    QLabel *previewNote() const { return m_previewNote; }
    QPlainTextEdit *receiveEdit() const { return m_receiveEdit; }
    InsButton *readButton() const { return m_read; }
    InsRadioGroup *loadingModeGroup() const { return m_loadingMode; }
    InsRadioGroup *formatGroup() const { return m_format; }
    QCheckBox *loopBox() const { return m_loop; }
    QLabel *loopCountLabel() const { return m_loopCount; }
    QLineEdit *intervalEdit() const { return m_interval; }
    QCheckBox *sendReceiveBox() const { return m_sendReceive; }
    QWidget *dataLengthRow() const { return m_dataLengthRow; }
    QLineEdit *dataLengthEdit() const { return m_dataLength; }
    QCheckBox *clearBox() const { return m_clearAfter; }
    InsButton *sendButton() const { return m_send; }
    InsButton *clearButton() const { return m_clear; }

    SelectWidget *fileTypeSelect() const { return m_fileType; }
    QLineEdit *chosenFileField() const { return m_chosenFile; }
    InsButton *chooseButton() const { return m_choose; }
    InsButton *downButton() const { return m_down; }
    SelectWidget *positionSelect() const { return m_position; }
    Panel *listPanel(FileKind kind) const { return m_listPanels.value(kind); }
    QListWidget *list(FileKind kind) const { return m_lists.value(kind); }
    // A list's button by its label key ("getImages", "delAllFont", ...).
    InsButton *listButton(const QString &key) const { return m_listButtons.value(key); }
    Panel *vectorPanel() const { return m_vectorPanel; }
    QPlainTextEdit *vectorEdit() const { return m_vectorEdit; }
    SelectWidget *characterSetSelect() const { return m_characterSet; }
    InsButton *vectorSendButton() const { return m_vectorSend; }
    // The dialog of the download progress; made when the page is first shown.
    ProgressMonitorDialog *progressDialog() const { return m_progress; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildInstructionPanel();
    // The instruction panel's parts, in the order they are made (which is their tab order).
    QLayout *buildInstructionTexts(QWidget *body);
    int addInstructionOptions(QGridLayout *right, QWidget *body);
    int addInstructionSendRows(QGridLayout *right, int row, QWidget *body);
    void connectInstructionPanel();
    QWidget *buildFilePanel();
    QWidget *buildListPanel(FileKind kind);
    QWidget *buildVectorPanel();
    void redraw();
    void redrawInstruction();
    void redrawFiles();
    void applyScale();

    ToolsController m_controller;
    bool m_redrawing = false;

    Panel *m_instructionPanel = nullptr;
    QLineEdit *m_loadedFile = nullptr;
    InsButton *m_fileLoading = nullptr;
    QPlainTextEdit *m_sendEdit = nullptr;
    QLabel *m_previewNote = nullptr;
    InsButton *m_read = nullptr;
    QPlainTextEdit *m_receiveEdit = nullptr;
    InsRadioGroup *m_loadingMode = nullptr;
    InsRadioGroup *m_format = nullptr;
    QCheckBox *m_loop = nullptr;
    QLabel *m_loopCount = nullptr;
    QLineEdit *m_interval = nullptr;
    QWidget *m_sendReceiveRow = nullptr;
    QCheckBox *m_sendReceive = nullptr;
    QWidget *m_dataLengthRow = nullptr;
    QLineEdit *m_dataLength = nullptr;
    QCheckBox *m_clearAfter = nullptr;
    InsButton *m_send = nullptr;
    InsButton *m_clear = nullptr;

    Panel *m_filePanel = nullptr;
    SelectWidget *m_fileType = nullptr;
    QLineEdit *m_chosenFile = nullptr;
    InsButton *m_choose = nullptr;
    InsButton *m_down = nullptr;
    QWidget *m_positionRow = nullptr;
    SelectWidget *m_position = nullptr;
    QMap<FileKind, Panel *> m_listPanels;
    QMap<FileKind, QListWidget *> m_lists;
    QMap<QString, InsButton *> m_listButtons;
    Panel *m_vectorPanel = nullptr;
    QPlainTextEdit *m_vectorEdit = nullptr;
    SelectWidget *m_characterSet = nullptr;
    InsButton *m_vectorSend = nullptr;
    QPointer<ProgressMonitorDialog> m_progress;
    QList<QLabel *> m_labels;
};
