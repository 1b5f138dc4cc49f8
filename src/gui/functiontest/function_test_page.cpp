/*
 * Builds the function test page from a FunctionTestController. The page holds a panel of function
 * buttons in a flow layout, one per entry of the controller's buttons, and a text print panel with
 * an edit box, a language switch, a language choice and a send button. User actions go straight to
 * the controller, whose pageChanged signal drives redraw. redraw rebuilds the buttons only when
 * the function configuration has changed and otherwise copies the controller's state into the
 * widgets. Spacing, fonts and button labels are set again on each scale change through
 * Scale::watch.
 */
#include "gui/functiontest/function_test_page.h"

#include "core/i18n/translator.h"
#include "gui/settings/settings_page_parts.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"
#include "gui/widgets/flow_layout.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/panel.h"
#include "gui/widgets/select_widget.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A label for a button of fixed width: one line when it fits, else two, broken at the last
// blank that lets the first line fit (or, for text without blanks, where it stops fitting);
// what the second line cannot hold is elided. The tooltip keeps the whole label.
QString fittedLabel(const QString &text, const QFontMetrics &metrics, int width)
{
    // Example: if "Print self test page" is too wide but "Print self test" fits, the scan from the
    // end stops at the blank before "page", which gives "Print self test" over "page".
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    qsizetype cut = -1;
    for (qsizetype i = text.size() - 1; i > 0 && cut < 0; --i)
        if (text.at(i).isSpace() && metrics.horizontalAdvance(text.left(i)) <= width)
            cut = i;
    if (cut > 0)
        return text.left(cut) + QLatin1Char('\n')
            + metrics.elidedText(text.mid(cut + 1), Qt::ElideRight, width);
    // With no usable blank, the first line takes the longest prefix that fits, but always at least
    // one character even when that one is too wide; the rest is elided on the second line.
    qsizetype fits = 1;
    while (fits < text.size() && metrics.horizontalAdvance(text.left(fits + 1)) <= width)
        ++fits;
    return text.left(fits) + QLatin1Char('\n') + metrics.elidedText(text.mid(fits), Qt::ElideRight, width);
}

// The function buttons are 150 × 45 with a narrow padding, so that most labels fit in one
// or two lines.
void fitFunctionButton(InsButton *button, const QString &label)
{
    button->setFixedSize(Scale::px(150), Scale::px(45));
    button->setStyleSheet(button->styleSheet()
                          + QStringLiteral(" QPushButton { padding: 0 %1px; }").arg(Scale::px(4)));
    // The text width is the 150 of the button minus the padding of 4 on each side and 6 more, all
    // scaled: 136 design pixels.
    button->setText(fittedLabel(label, button->fontMetrics(), Scale::px(150 - 2 * 4 - 6)));
}

} // namespace

FunctionTestPage::FunctionTestPage(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_controller(context)
{
    setObjectName(QStringLiteral("functionTestPage"));
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);

    m_buttonBox = new QWidget;
    m_flow = new FlowLayout(m_buttonBox);
    m_flow->setRowAlignment(Qt::AlignLeft);
    // The panel wraps m_buttonBox before buildButtons fills it.
    m_functionPanel = new Panel(trKey(QStringLiteral("functionTest")), m_buttonBox, false);
    m_functionPanel->setObjectName(QStringLiteral("functionPanel"));
    buildButtons();

    auto *textBody = new QWidget;
    auto *textLayout = new QVBoxLayout(textBody);
    textLayout->setContentsMargins(0, 0, 0, 0);
    m_text = new QPlainTextEdit(textBody);
    m_text->setObjectName(QStringLiteral("testText"));
    textLayout->addWidget(m_text);
    auto *controls = new QHBoxLayout;
    controls->addStretch(1);
    m_switch = new QCheckBox(textBody);
    m_switch->setObjectName(QStringLiteral("languageSwitch"));
    m_languageLabel = new QLabel(trKey(QStringLiteral("chooseLanguage")), textBody);
    SelectWidget::Options choice;
    for (const auto &[label, value] : FunctionTestController::languageChoices())
        choice.items.append(SelItem {trKey(label), value});
    choice.width = 200;
    // Starts disabled; redraw enables it only while the controller's language switch is on.
    choice.disabled = true;
    m_language = new SelectWidget(choice, textBody);
    m_language->setObjectName(QStringLiteral("languageChoice"));
    m_send = new InsButton(QStringLiteral("send"), textBody);
    m_send->setObjectName(QStringLiteral("send"));
    controls->addWidget(m_switch);
    controls->addWidget(m_languageLabel);
    controls->addWidget(m_language);
    controls->addWidget(m_send);
    textLayout->addLayout(controls);
    m_textPanel = new Panel(trKey(QStringLiteral("textPrintTest")), textBody, false);
    m_textPanel->setObjectName(QStringLiteral("textPrintPanel"));

    contentLayout->addWidget(m_functionPanel);
    contentLayout->addWidget(m_textPanel);
    contentLayout->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(settingsview::scrollArea(content, this));

    Scale::watch(this, [this, contentLayout, textLayout, controls] {
        contentLayout->setContentsMargins(Scale::px(30), Scale::px(20), Scale::px(30), Scale::px(20));
        contentLayout->setSpacing(Scale::px(20));
        textLayout->setSpacing(Scale::px(12));
        controls->setSpacing(Scale::px(12));
        m_flow->setHorizontalSpacing(Scale::px(20));
        m_flow->setVerticalSpacing(Scale::px(16));
        const TextStyle style = AppTextStyle::fieldText();
        m_text->setFont(style.font());
        AppTextStyle::label().applyTo(m_languageLabel);
        // Eight lines of text in an outlined box.
        m_text->setFixedHeight(QFontMetrics(style.font()).lineSpacing() * 8 + Scale::px(16));
        m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { border: %1px solid %2; border-radius: %3px;"
                                             " background: %4; color: %5; }")
                                  .arg(Scale::px(1))
                                  .arg(AppColors::css(AppColors::outline()))
                                  .arg(Scale::px(4))
                                  .arg(AppColors::css(AppColors::white()))
                                  .arg(AppColors::css(style.color)));
        // The buttons show the fitted text, possibly broken and elided, so each one is fitted
        // again from its tooltip, which keeps the whole label.
        for (InsButton *button : std::as_const(m_buttons))
            fitFunctionButton(button, button->toolTip());
    });

    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_text->toPlainText();
        // setPlainText emits textChanged again with the shortened text, and that nested call
        // passes it to the controller; the return keeps this call from passing on the text that is
        // too long.
        if (text.size() > FunctionTestController::kMaxTestTextLength) {
            // At most 500 characters: what goes beyond is not taken.
            QTextCursor cursor = m_text->textCursor();
            // The cursor goes back to where it was, but no further than the end of the kept text.
            const int position = qMin(cursor.position(), FunctionTestController::kMaxTestTextLength);
            m_text->setPlainText(text.left(FunctionTestController::kMaxTestTextLength));
            cursor = m_text->textCursor();
            cursor.setPosition(position);
            m_text->setTextCursor(cursor);
            return;
        }
        m_controller.setTestText(text);
    });
    connect(m_switch, &QCheckBox::toggled, this, [this](bool on) { m_controller.setLanguageSwitch(on); });
    connect(m_language, &SelectWidget::changed, this,
            [this](const QString &value) { m_controller.setChosenLanguage(value); });
    connect(m_send, &QPushButton::clicked, this, [this] { m_controller.testTextPrint(); });
    connect(&m_controller, &FunctionTestController::pageChanged, this, &FunctionTestPage::redraw);
    // Brings the widgets into line with the controller's state once, at construction.
    redraw();
}

FunctionTestPage::~FunctionTestPage() = default;

void FunctionTestPage::buildButtons()
{
    // Deleting the old buttons also removes them from the flow layout and ends their connections.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    // The configuration these buttons were made from, compared in redraw.
    m_buttonsConfig = m_controller.functionConfig();
    for (const FunctionTestController::FunctionButton &function : m_controller.buttons()) {
        InsButton::Options options;
        options.text = function.label;
        // Labels come from the configuration and are shown as given, untranslated.
        options.translate = false;
        options.minWidth = 150;
        options.height = 45;
        options.fontSize = 14;
        auto *button = new InsButton(options, m_buttonBox);
        button->setObjectName(QStringLiteral("functionButton"));
        button->setToolTip(function.label);
        fitFunctionButton(button, function.label);
        m_flow->addWidget(button);
        m_buttons.append(button);
        // Each button keeps its own copy of its entry and hands it to _doCommand when clicked.
        const QJsonObject entry = function.entry;
        connect(button, &QPushButton::clicked, this, [this, entry] { m_controller._doCommand(entry); });
    }
}

void FunctionTestPage::redraw()
{
    // Another model selected: its own functions, never the buttons of the model before.
    if (m_controller.functionConfig() != m_buttonsConfig)
        buildButtons();
    m_functionPanel->setVisible(m_controller.functionPanelShown());
    m_textPanel->setVisible(m_controller.textPanelShown());
    // Set only when different, because setChecked emits toggled, which would send the same value
    // back to the controller.
    if (m_switch->isChecked() != m_controller.languageSwitch())
        m_switch->setChecked(m_controller.languageSwitch());
    m_language->setEnabled(m_controller.languageSwitch());
    // An empty chosen language clears the choice instead of selecting an item whose value is
    // empty.
    if (m_controller.chosenLanguage().isEmpty())
        m_language->setValue(std::nullopt);
    else
        m_language->setValue(m_controller.chosenLanguage());
    // Replaced only when different, so the text being typed, which has already reached the
    // controller, keeps its cursor.
    if (m_text->toPlainText() != m_controller.testText())
        m_text->setPlainText(m_controller.testText());
}
