/*
 * Builds the tools page: an instruction-testing panel and a file-management panel inside a scroll
 * area, both driven by one ToolsController. Each control passes what the person does to the
 * controller's instruction() or files() part. The controller's changed signal calls redraw(),
 * which copies the controller's state back into the controls. It does this under signal blockers
 * and the m_redrawing guard, so the copy does not come back as new edits. Sizes and fonts are set
 * in applyScale(), which runs again at every factor change. The download progress dialog is made
 * on the first show.
 */
#include "gui/tools/tools_page.h"

#include "app/printers/download_progress_monitor.h"
#include "core/i18n/translator.h"
#include "gui/progress/progress_monitor_dialog.h"
#include "gui/settings/settings_page_parts.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/ins_radio_group.h"
#include "gui/widgets/panel.h"
#include "gui/widgets/select_widget.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Vector text beyond 256 characters is cut off in the field, and the controller only ever receives
// the cut text.
constexpr int kVectorTextLimit = 256;

// Which buttons a kind's list has: label key and action.
enum class ListAction { List, Print, Delete, DeleteAll, AutoLabel };

// Image, template and auto-template lists get four buttons each. VectorFonts, and any value the
// switch does not name, fall through to the three-button list: list, delete selected and delete
// all, with no print.
QList<std::pair<QString, ListAction>> listButtonsOf(FileKind kind)
{
    switch (kind) {
    case FileKind::Images:
        return {{QStringLiteral("getImages"), ListAction::List},
                {QStringLiteral("printSelPic"), ListAction::Print},
                {QStringLiteral("delSelPic"), ListAction::Delete},
                {QStringLiteral("delAllPic"), ListAction::DeleteAll}};
    case FileKind::Templates:
        return {{QStringLiteral("getAllTem"), ListAction::List},
                {QStringLiteral("printSelTem"), ListAction::Print},
                {QStringLiteral("delSelTem"), ListAction::Delete},
                {QStringLiteral("delAllTem"), ListAction::DeleteAll}};
    case FileKind::AutoTemplates:
        return {{QStringLiteral("getAutoTem"), ListAction::List},
                {QStringLiteral("printAutoTem"), ListAction::Print},
                {QStringLiteral("delAutoTem"), ListAction::Delete},
                {QStringLiteral("autoLabelMode"), ListAction::AutoLabel}};
    case FileKind::VectorFonts:
        break;
    }
    return {{QStringLiteral("queryFont"), ListAction::List},
            {QStringLiteral("delSeFont"), ListAction::Delete},
            {QStringLiteral("delAllFont"), ListAction::DeleteAll}};
}

// Puts the controller's text into a field unless it already shows it (the person may be
// typing it).
void showText(QPlainTextEdit *edit, const QString &text)
{
    // Comparing first leaves a field that already shows the text alone, cursor included. The
    // blocker keeps setPlainText from emitting textChanged, which would otherwise hand the same
    // text back to the controller.
    if (edit->toPlainText() != text) {
        const QSignalBlocker blocker(edit);
        edit->setPlainText(text);
        edit->moveCursor(QTextCursor::End);
    }
}

void showText(QLineEdit *edit, const QString &text)
{
    // The blocker silences textChanged. setText never emits textEdited, and the page listens to
    // textEdited for typed values.
    if (edit->text() != text) {
        const QSignalBlocker blocker(edit);
        edit->setText(text);
    }
}

} // namespace

ToolsPage::ToolsPage(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_controller(context)
{
    setObjectName(QStringLiteral("toolsPage"));
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    // The panels and their controls must exist before Scale::watch below, because watch calls
    // applyScale() at once and applyScale() uses those controls.
    m_instructionPanel = new Panel(tr_("instructionTesting"), buildInstructionPanel(), false);
    m_instructionPanel->setObjectName(QStringLiteral("instructionTesting"));
    m_filePanel = new Panel(tr_("fileManagement"), buildFilePanel(), false);
    m_filePanel->setObjectName(QStringLiteral("fileManagement"));
    contentLayout->addWidget(m_instructionPanel);
    contentLayout->addWidget(m_filePanel);
    contentLayout->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(settingsview::scrollArea(content, this));

    // Runs now and after every factor change. The margins are 30 and 20 design pixels, so at
    // factor 1.5 they become 45 and 30.
    Scale::watch(this, [this, contentLayout] {
        contentLayout->setContentsMargins(Scale::px(30), Scale::px(20), Scale::px(30), Scale::px(20));
        contentLayout->setSpacing(Scale::px(20));
        applyScale();
    });
    connect(&m_controller, &ToolsController::changed, this, &ToolsPage::redraw);
    // The first redraw fills the controls with the controller's state before the page is shown.
    redraw();
}

ToolsPage::~ToolsPage() = default;

void ToolsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The progress dialog of downloads opens over the window the page is shown in.
    if (!m_progress)
        m_progress = new ProgressMonitorDialog(m_controller.files().monitor(), window());
    m_controller.draw();
    redraw();
}

QWidget *ToolsPage::buildInstructionPanel()
{
    auto *body = new QWidget;
    auto *columns = new QHBoxLayout(body);
    columns->setContentsMargins(0, 0, 0, 0);
    // Stretch 3 to 2 gives the text column three fifths of the spare width.
    columns->addLayout(buildInstructionTexts(body), 3);

    // Right: the options and the two buttons.
    auto *right = new QGridLayout;
    int row = addInstructionOptions(right, body);
    row = addInstructionSendRows(right, row, body);
    // The stretch goes on the row after the last control, so the options stay at the top, and
    // column 1 takes the spare width.
    right->setRowStretch(row, 1);
    right->setColumnStretch(1, 1);
    columns->addLayout(right, 2);

    connectInstructionPanel();
    return body;
}

// Left: the loaded file, the send text, "read" and the receive text.
QLayout *ToolsPage::buildInstructionTexts(QWidget *body)
{
    auto *left = new QVBoxLayout;
    auto *fileRow = new QHBoxLayout;
    m_loadedFile = new QLineEdit(body);
    m_loadedFile->setObjectName(QStringLiteral("loadedFileName"));
    // The name can change only through redraw(), after the file-loading button makes the
    // controller load a file.
    m_loadedFile->setEnabled(false);
    m_fileLoading = new InsButton(QStringLiteral("fileLoading"), body);
    m_fileLoading->setObjectName(QStringLiteral("fileLoading"));
    fileRow->addWidget(m_loadedFile, 1);
    fileRow->addWidget(m_fileLoading);
    left->addLayout(fileRow);
    m_sendEdit = new QPlainTextEdit(body);
    m_sendEdit->setObjectName(QStringLiteral("sendText"));
    left->addWidget(m_sendEdit);
    m_previewNote = new QLabel(body);
    m_previewNote->setObjectName(QStringLiteral("previewNote"));
    m_previewNote->setWordWrap(true);
    // Hidden until redrawInstruction() finds the controller showing only a preview.
    m_previewNote->hide();
    // Every label in m_labels gets the label style in applyScale(), so a label must be added here
    // to follow the scale.
    m_labels.append(m_previewNote);
    left->addWidget(m_previewNote);
    auto *readRow = new QHBoxLayout;
    m_read = new InsButton(QStringLiteral("read"), body);
    m_read->setObjectName(QStringLiteral("read"));
    readRow->addWidget(m_read);
    readRow->addStretch(1);
    left->addLayout(readRow);
    m_receiveEdit = new QPlainTextEdit(body);
    m_receiveEdit->setObjectName(QStringLiteral("receiveText"));
    left->addWidget(m_receiveEdit);
    return left;
}

// The loading mode, the send format, the loop and its interval; gives the next free row.
int ToolsPage::addInstructionOptions(QGridLayout *right, QWidget *body)
{
    InstructionTestController &c = m_controller.instruction();
    int row = 0;
    // Each label made through this lambda is registered in m_labels so applyScale() styles it.
    const auto label = [this, body](const char *key) {
        auto *l = new QLabel(tr_(key) + QStringLiteral("："), body);
        m_labels.append(l);
        return l;
    };
    // The values "gbk" and "uft-8" go to the controller as they are. redrawInstruction() shows any
    // loading mode other than "gbk" as "uft-8".
    m_loadingMode = new InsRadioGroup(
        {{tr_("method1"), QStringLiteral("gbk")}, {tr_("method2"), QStringLiteral("uft-8")}}, c.loadingMode(),
        false, body);
    m_loadingMode->setObjectName(QStringLiteral("loadingMode"));
    right->addWidget(label("loadingMode"), row, 0);
    right->addWidget(m_loadingMode, row++, 1);
    // The format values are the strings "1" and "2". The change handler converts them with
    // toInt(), and redraw converts them back with QString::number.
    m_format = new InsRadioGroup(
        {{tr_("textFormat"), QStringLiteral("1")}, {tr_("hexFormat"), QStringLiteral("2")}},
        QString::number(c.sendFormat()), false, body);
    m_format->setObjectName(QStringLiteral("sendOption"));
    right->addWidget(label("sendOption"), row, 0);
    right->addWidget(m_format, row++, 1);

    auto *loopRow = new QHBoxLayout;
    m_loop = new QCheckBox(tr_("loopSend"), body);
    m_loop->setObjectName(QStringLiteral("loopSend"));
    m_loopCount = new QLabel(body);
    m_loopCount->setObjectName(QStringLiteral("loopCount"));
    m_labels.append(m_loopCount);
    loopRow->addWidget(m_loop);
    loopRow->addWidget(m_loopCount);
    loopRow->addStretch(1);
    // The loop row spans both grid columns, with the count label after the box.
    right->addLayout(loopRow, row++, 0, 1, 2);

    auto *intervalRow = new QHBoxLayout;
    m_interval = new QLineEdit(QString::number(c.sendInterval()), body);
    m_interval->setObjectName(QStringLiteral("sendInterval"));
    // The range is 0 to 86 400 000 ms, one day. The controller gets each typed text through
    // toInt(), so an empty field sends 0.
    m_interval->setValidator(new QIntValidator(0, 24 * 3600 * 1000, m_interval));
    auto *above = new QLabel(QStringLiteral(" (>100) ") + tr_("ms"), body);
    m_labels.append(above);
    intervalRow->addWidget(m_interval);
    intervalRow->addWidget(above);
    intervalRow->addStretch(1);
    right->addWidget(label("sendInterval"), row, 0);
    right->addLayout(intervalRow, row++, 1);
    return row;
}

// Send-and-receive with its data length, clear-after-send, and the send and clear buttons,
// from `row` on; gives the next free row.
int ToolsPage::addInstructionSendRows(QGridLayout *right, int row, QWidget *body)
{
    InstructionTestController &c = m_controller.instruction();
    // This row and the data-length row sit in their own widgets, so redrawInstruction() can hide
    // each whole row when singlePrinterControls() is false.
    m_sendReceiveRow = new QWidget(body);
    auto *sendReceiveLayout = new QHBoxLayout(m_sendReceiveRow);
    sendReceiveLayout->setContentsMargins(0, 0, 0, 0);
    m_sendReceive = new QCheckBox(tr_("sendReceive"), m_sendReceiveRow);
    m_sendReceive->setObjectName(QStringLiteral("sendReceive"));
    sendReceiveLayout->addWidget(m_sendReceive);
    sendReceiveLayout->addStretch(1);
    right->addWidget(m_sendReceiveRow, row++, 0, 1, 2);

    m_dataLengthRow = new QWidget(body);
    auto *dataLengthLayout = new QHBoxLayout(m_dataLengthRow);
    dataLengthLayout->setContentsMargins(0, 0, 0, 0);
    auto *dataLengthLabel = new QLabel(tr_("dataLength") + QStringLiteral("："), m_dataLengthRow);
    m_labels.append(dataLengthLabel);
    m_dataLength = new QLineEdit(QString::number(c.dataLength()), m_dataLengthRow);
    m_dataLength->setObjectName(QStringLiteral("dataLength"));
    // 1 << 20 caps the data length at 1 048 576.
    m_dataLength->setValidator(new QIntValidator(0, 1 << 20, m_dataLength));
    dataLengthLayout->addWidget(dataLengthLabel);
    dataLengthLayout->addWidget(m_dataLength);
    dataLengthLayout->addStretch(1);
    right->addWidget(m_dataLengthRow, row++, 0, 1, 2);

    m_clearAfter = new QCheckBox(tr_("sendClear"), body);
    m_clearAfter->setObjectName(QStringLiteral("sendClear"));
    right->addWidget(m_clearAfter, row++, 0, 1, 2);

    auto *buttons = new QHBoxLayout;
    m_send = new InsButton(QStringLiteral("send"), body);
    m_send->setObjectName(QStringLiteral("send"));
    m_clear = new InsButton(QStringLiteral("clear"), body);
    m_clear->setObjectName(QStringLiteral("clear"));
    buttons->addWidget(m_send);
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    right->addLayout(buttons, row++, 0, 1, 2);
    return row;
}

void ToolsPage::connectInstructionPanel()
{
    // What the person does goes to the controller; the controller's state comes back
    // through redraw().
    connect(m_fileLoading, &QPushButton::clicked, this, [this] { m_controller.instruction().importFile(); });
    connect(m_sendEdit, &QPlainTextEdit::textChanged, this, [this] {
        // A preview is not the data: what the field holds then never replaces it.
        if (!m_controller.instruction().previewOnly())
            m_controller.instruction().setSendText(m_sendEdit->toPlainText());
    });
    // Only typing reaches the controller here, because redraw writes this field with signals
    // blocked.
    connect(m_receiveEdit, &QPlainTextEdit::textChanged, this,
            [this] { m_controller.instruction().setReceiveText(m_receiveEdit->toPlainText()); });
    connect(m_read, &QPushButton::clicked, this, [this] { m_controller.instruction().readData(); });
    connect(m_loadingMode, &InsRadioGroup::changed, this,
            [this](const QString &mode) { m_controller.instruction().setLoadingMode(mode); });
    connect(m_format, &InsRadioGroup::changed, this,
            [this](const QString &format) { m_controller.instruction().setSendFormat(format.toInt()); });
    connect(m_loop, &QCheckBox::toggled, this,
            [this](bool on) { m_controller.instruction().setLoopSend(on); });
    // textEdited fires only for typing, not for redraw's setText, so redraw does not feed the
    // value back. The same holds for the data length below.
    connect(m_interval, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_controller.instruction().setSendInterval(text.toInt()); });
    connect(m_sendReceive, &QCheckBox::toggled, this,
            [this](bool on) { m_controller.instruction().setSendAndReceive(on); });
    connect(m_dataLength, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_controller.instruction().setDataLength(text.toInt()); });
    connect(m_clearAfter, &QCheckBox::toggled, this,
            [this](bool on) { m_controller.instruction().setClearAfterSend(on); });
    // The send button also stops. While a loop runs it stops the loop, and redrawInstruction()
    // shows the label "stop".
    connect(m_send, &QPushButton::clicked, this, [this] {
        InstructionTestController &c = m_controller.instruction();
        if (c.looping())
            c.stopCommand();
        else
            c.sendCommand();
    });
    connect(m_clear, &QPushButton::clicked, this, [this] { m_controller.instruction().clearData(); });
}

QWidget *ToolsPage::buildFilePanel()
{
    FileManagementController &c = m_controller.files();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);

    SelectWidget::Options typeOptions;
    typeOptions.label = tr_("fileType");
    typeOptions.labelWidth = 140;
    typeOptions.width = 260;
    m_fileType = new SelectWidget(typeOptions, body);
    m_fileType->setObjectName(QStringLiteral("fileType"));
    column->addWidget(m_fileType, 0, Qt::AlignLeft);

    auto *downRow = new QHBoxLayout;
    auto *nameLabel = new QLabel(tr_("fileName") + QStringLiteral("："), body);
    m_labels.append(nameLabel);
    m_chosenFile = new QLineEdit(body);
    m_chosenFile->setObjectName(QStringLiteral("chosenFile"));
    m_chosenFile->setEnabled(false);
    // The "..." text is shown untranslated, unlike the other buttons, whose texts are translation
    // keys.
    InsButton::Options dots;
    dots.text = QStringLiteral("...");
    dots.translate = false;
    dots.minWidth = 60;
    m_choose = new InsButton(dots, body);
    m_choose->setObjectName(QStringLiteral("chooseFile"));
    m_down = new InsButton(QStringLiteral("down"), body);
    m_down->setObjectName(QStringLiteral("down"));
    downRow->addWidget(nameLabel);
    downRow->addWidget(m_chosenFile, 1);
    downRow->addWidget(m_choose);
    downRow->addWidget(m_down);
    column->addLayout(downRow);

    m_positionRow = new QWidget(body);
    auto *positionLayout = new QHBoxLayout(m_positionRow);
    positionLayout->setContentsMargins(0, 0, 0, 0);
    SelectWidget::Options positionOptions;
    positionOptions.label = tr_("imgPosition");
    positionOptions.labelWidth = 140;
    positionOptions.width = 260;
    // Each item carries a ReceiptPosition value as a number in a string, and the change handler
    // turns it back with toInt().
    positionOptions.items = {{tr_("pos_left"), QString::number(ReceiptPosition::Left)},
                             {tr_("pos_center"), QString::number(ReceiptPosition::Center)},
                             {tr_("pos_right"), QString::number(ReceiptPosition::Right)}};
    positionOptions.value = QString::number(c.imagePosition());
    m_position = new SelectWidget(positionOptions, m_positionRow);
    m_position->setObjectName(QStringLiteral("imgPosition"));
    positionLayout->addWidget(m_position);
    positionLayout->addStretch(1);
    column->addWidget(m_positionRow);

    auto *lists = new QGridLayout;
    int index = 0;
    for (const FileKindInfo &info : fileKinds()) {
        // Two lists per row: indexes 0 and 1 fill row 0, index 2 starts row 1 in column 0, and so
        // on.
        lists->addWidget(buildListPanel(info.kind), index / 2, index % 2);
        ++index;
    }
    column->addLayout(lists);
    column->addWidget(buildVectorPanel());

    connect(m_fileType, &SelectWidget::changed, this, [this](const QString &category) {
        // The selected category is mapped back to its FileKind before it reaches the controller.
        m_controller.files().setFileType(fileKindByCategory(category));
    });
    connect(m_choose, &QPushButton::clicked, this, [this] { m_controller.files().chooseFile(); });
    connect(m_down, &QPushButton::clicked, this, [this] { m_controller.files().downFileManage(); });
    connect(m_position, &SelectWidget::changed, this,
            [this](const QString &position) { m_controller.files().setImagePosition(position.toInt()); });
    return body;
}

QWidget *ToolsPage::buildListPanel(FileKind kind)
{
    const FileKindInfo &info = fileKindInfo(kind);
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    auto *list = new QListWidget(body);
    list->setObjectName(info.category + QStringLiteral("List"));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    row->addWidget(list, 1);
    auto *buttons = new QVBoxLayout;
    // Each button's object name and its key in m_listButtons are its label key, so a button can be
    // found by that key.
    for (const auto &[key, action] : listButtonsOf(kind)) {
        auto *button = new InsButton(key, body);
        button->setObjectName(key);
        buttons->addWidget(button);
        m_listButtons.insert(key, button);
        // action = action copies the structured binding into the lambda, because C++17 lambdas
        // cannot capture a structured binding directly. kind is captured by value, so each button
        // keeps its own pair.
        connect(button, &QPushButton::clicked, this, [this, kind, action = action] {
            FileManagementController &c = m_controller.files();
            switch (action) {
            case ListAction::List:
                c.getListAll(kind);
                break;
            case ListAction::Print:
                c.printSelect(kind);
                break;
            case ListAction::Delete:
                c.deleteSelect(kind);
                break;
            case ListAction::DeleteAll:
                c.deleteAll(kind);
                break;
            case ListAction::AutoLabel:
                c.autoLabel();
                break;
            }
        });
    }
    buttons->addStretch(1);
    row->addLayout(buttons);
    // While redraw() runs, row changes are not sent back. The controller's selection then stays as
    // the controller set it, not as the list passes through while it is refilled.
    connect(list, &QListWidget::currentRowChanged, this, [this, kind](int current) {
        if (!m_redrawing)
            m_controller.files().setSelectedIndex(kind, current);
    });
    // Panels and lists are stored by kind, so redrawFiles() can show, hide and refill them.
    auto *panel = new Panel(tr_(info.labelKey.toUtf8().constData()), body, false);
    panel->setObjectName(info.category + QStringLiteral("Panel"));
    m_listPanels.insert(kind, panel);
    m_lists.insert(kind, list);
    return panel;
}

QWidget *ToolsPage::buildVectorPanel()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto *tip = new QLabel(tr_("enterTextTip"), body);
    m_labels.append(tip);
    column->addWidget(tip);
    m_vectorEdit = new QPlainTextEdit(body);
    m_vectorEdit->setObjectName(QStringLiteral("vectorText"));
    column->addWidget(m_vectorEdit);
    auto *row = new QHBoxLayout;
    SelectWidget::Options options;
    options.label = tr_("characterSet");
    options.labelWidth = 140;
    options.width = 320;
    options.items = {{tr_("doubleByteAsianEncoding"), QStringLiteral("gbk")},
                     {trKey(QStringLiteral("Unicode(UTF-8)")), QStringLiteral("uft-8")}};
    m_characterSet = new SelectWidget(options, body);
    m_characterSet->setObjectName(QStringLiteral("characterSet"));
    m_vectorSend = new InsButton(QStringLiteral("send"), body);
    m_vectorSend->setObjectName(QStringLiteral("vectorSend"));
    row->addWidget(m_characterSet);
    row->addStretch(1);
    row->addWidget(m_vectorSend);
    column->addLayout(row);
    m_vectorPanel = new Panel(tr_("vectorParam"), body, false);
    m_vectorPanel->setObjectName(QStringLiteral("vectorTestPanel"));

    connect(m_vectorEdit, &QPlainTextEdit::textChanged, this, [this] {
        QString text = m_vectorEdit->toPlainText();
        // Pasting 300 characters keeps the first 256. The cut text is written back with signals
        // blocked, so this handler does not run again, and the cursor goes to the end.
        if (text.size() > kVectorTextLimit) {
            text.truncate(kVectorTextLimit);
            const QSignalBlocker blocker(m_vectorEdit);
            m_vectorEdit->setPlainText(text);
            m_vectorEdit->moveCursor(QTextCursor::End);
        }
        m_controller.files().setVectorText(text);
    });
    connect(m_characterSet, &SelectWidget::changed, this,
            [this](const QString &set) { m_controller.files().setCharacterSet(set); });
    connect(m_vectorSend, &QPushButton::clicked, this, [this] { m_controller.files().testTextPrint(); });
    return m_vectorPanel;
}

void ToolsPage::redraw()
{
    // Re-entry guard: a changed signal emitted while the controls are being updated returns here
    // and is not redrawn again.
    if (m_redrawing)
        return;
    m_redrawing = true;
    redrawInstruction();
    redrawFiles();
    m_redrawing = false;
}

void ToolsPage::redrawInstruction()
{
    InstructionTestController &c = m_controller.instruction();
    const bool single = c.singlePrinterControls();
    const bool looping = c.looping();
    showText(m_loadedFile, c.loadedFileName());
    showText(m_sendEdit, c.sendPreview());
    // A running loop sends the data it started with; the field shows it unchanged. A long
    // text is shown in part, and a part cannot be edited.
    m_sendEdit->setReadOnly(looping || c.previewOnly());
    m_previewNote->setVisible(c.previewOnly());
    // The translated text has {shown} and {total} placeholders. With a preview of 1000 characters
    // and a send length of 50000, they become 1000 and 50000.
    if (c.previewOnly())
        m_previewNote->setText(
            tr_("previewOfData")
                .replace(QStringLiteral("{shown}"), QString::number(c.sendPreview().size()))
                .replace(QStringLiteral("{total}"), QString::number(c.sendLength())));
    showText(m_receiveEdit, c.receiveText());
    m_read->setVisible(single);
    // Any mode other than "gbk" is shown as "uft-8", so the radio group always shows one of its
    // two values.
    m_loadingMode->setValue(c.loadingMode() == QLatin1String("gbk") ? QStringLiteral("gbk")
                                                                    : QStringLiteral("uft-8"));
    m_format->setValue(QString::number(c.sendFormat()));
    {
        // The blocker matters because the shown check can differ from loopSend(): unblocked,
        // setChecked would call setLoopSend with the shown value.
        const QSignalBlocker blocker(m_loop);
        // While send and receive is on, the loop box is an empty, inactive box.
        m_loop->setChecked(c.loopSend() && !c.sendAndReceiveActive());
        m_loop->setEnabled(!c.sendAndReceiveActive() && !looping);
    }
    m_loopCount->setVisible(c.selectedCount() > 0);
    m_loopCount->setText(QStringLiteral("%1 %2").arg(c.shownLoopCount()).arg(tr_("nums")));
    // A field that has focus is left alone, so redraw does not overwrite a number the person is
    // typing.
    if (!m_interval->hasFocus())
        showText(m_interval, QString::number(c.sendInterval()));
    m_sendReceiveRow->setVisible(single);
    {
        const QSignalBlocker blocker(m_sendReceive);
        m_sendReceive->setChecked(c.sendAndReceive());
        // Send and receive cannot be switched while loop send is set.
        m_sendReceive->setEnabled(!c.loopSend());
    }
    m_dataLengthRow->setVisible(single);
    if (!m_dataLength->hasFocus())
        showText(m_dataLength, QString::number(c.dataLength()));
    {
        const QSignalBlocker blocker(m_clearAfter);
        m_clearAfter->setChecked(c.clearAfterSend());
    }
    InsButton::Options send = m_send->options();
    send.text = looping ? QStringLiteral("stop") : QStringLiteral("send");
    // setOptions is called only when the label really switches between send and stop.
    if (send.text != m_send->options().text)
        m_send->setOptions(send);
}

void ToolsPage::redrawFiles()
{
    FileManagementController &c = m_controller.files();
    m_filePanel->setVisible(c.panelShown());
    QList<SelItem> kinds;
    for (FileKind kind : c.enabledKinds()) {
        const FileKindInfo &info = fileKindInfo(kind);
        kinds.append({tr_(info.labelKey.toUtf8().constData()), info.category});
    }
    // Items are replaced only when the enabled kinds differ, so an unchanged list keeps its
    // current state.
    if (m_fileType->items() != kinds)
        m_fileType->setItems(kinds);
    // With no file type chosen, nullopt is passed to the select.
    m_fileType->setValue(c.fileType() ? std::optional<QString>(fileKindInfo(*c.fileType()).category)
                                      : std::nullopt);
    showText(m_chosenFile, c.chosenFile());
    // The position row shows only when a file type is chosen and checkPrintIsPos accepts it.
    m_positionRow->setVisible(c.fileType() && c.checkPrintIsPos(*c.fileType()));
    m_position->setValue(QString::number(c.imagePosition()));
    for (const FileKindInfo &info : fileKinds()) {
        const bool enabled = c.kindEnabled(info.kind);
        m_listPanels.value(info.kind)->setVisible(enabled);
        QListWidget *list = m_lists.value(info.kind);
        const QStringList names = c.names(info.kind);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown.append(list->item(i)->text());
        // A list is refilled only when its texts differ from the controller's names. The blocker
        // stops currentRowChanged while clear() and addItems() run.
        if (shown != names) {
            const QSignalBlocker blocker(list);
            list->clear();
            list->addItems(names);
        }
        // The row is set after a refill, since clear() drops the current row, and it is set under
        // a blocker so it is not sent back.
        if (list->currentRow() != c.selectedIndex(info.kind)) {
            const QSignalBlocker blocker(list);
            list->setCurrentRow(c.selectedIndex(info.kind));
        }
    }
    m_vectorPanel->setVisible(c.kindEnabled(FileKind::VectorFonts));
    showText(m_vectorEdit, c.vectorText());
    // An empty character set passes nullopt, not an empty value.
    m_characterSet->setValue(c.characterSet().isEmpty() ? std::nullopt
                                                        : std::optional<QString>(c.characterSet()));
}

void ToolsPage::applyScale()
{
    const TextStyle label = AppTextStyle::label();
    for (QLabel *l : std::as_const(m_labels))
        label.applyTo(l);
    const QFont font = label.font();
    for (QCheckBox *box : {m_loop, m_sendReceive, m_clearAfter})
        box->setFont(font);
    const TextStyle field = AppTextStyle::fieldText();
    // These metrics come from the scaled field font, so the text box heights follow the factor.
    const QFontMetrics metrics(field.font());
    const QString boxStyle = QStringLiteral("QPlainTextEdit { border: %1px solid %2; border-radius: %3px;"
                                            " background: %4; color: %5; }")
                                 .arg(Scale::px(1))
                                 .arg(AppColors::css(AppColors::outline()))
                                 .arg(Scale::px(4))
                                 .arg(AppColors::css(AppColors::white()))
                                 .arg(AppColors::css(field.color));
    for (QPlainTextEdit *box : {m_sendEdit, m_receiveEdit, m_vectorEdit}) {
        box->setFont(field.font());
        box->setStyleSheet(boxStyle);
        // The boxes are 8 lines tall (9 for vector text) plus 16 design pixels. With a line
        // spacing of 19 pixels at factor 1, that is 8 × 19 + 16 = 168.
        const int lines = box == m_vectorEdit ? 9 : 8;
        box->setFixedHeight(metrics.lineSpacing() * lines + Scale::px(16));
    }
    for (QLineEdit *edit : {m_loadedFile, m_interval, m_dataLength, m_chosenFile}) {
        edit->setFont(field.font());
        // Single-line fields are 36 design pixels tall, so 45 at factor 1.25.
        edit->setFixedHeight(Scale::px(36));
    }
    m_interval->setFixedWidth(Scale::px(120));
    m_dataLength->setFixedWidth(Scale::px(120));
    for (QListWidget *list : std::as_const(m_lists)) {
        list->setFont(field.font());
        // Each list is at least 200 design pixels tall but may grow with the layout.
        list->setMinimumHeight(Scale::px(200));
    }
}
