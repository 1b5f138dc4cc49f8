/*
 * Builds a fixed-width modal dialog whose body holds a read-only, non-wrapping text box above a
 * right-aligned pair of buttons, and ties it to a SelfTestPageLogic created as the dialog's child.
 * The "read" and "save" clicks go straight to the logic. The logic's stateChanged refreshes the
 * box from state().readTestPageValue, and busyChanged enables or disables both buttons together.
 * Margins, spacing, font and the box's stylesheet sit in a Scale watcher, so they are set again on
 * every scale change.
 */
#include "gui/selftest/self_test_dialog.h"

#include "core/i18n/translator.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"
#include "gui/widgets/ins_button.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// The options come from a free function because they must already exist in the initialiser list,
// where the WidgetDialog base is built before any member.
WidgetDialogOptions selfTestOptions()
{
    WidgetDialogOptions options;
    options.title = trKey(QStringLiteral("readSelfTestPage"));
    options.width = 760;
    options.fixedWidth = true;
    return options;
}

} // namespace

// The body widget is handed to the base unparented, and the layout is then built on it through
// body().
SelfTestDialog::SelfTestDialog(AppContext &context, QWidget *parent)
    : WidgetDialog(parent, new QWidget, {}, selfTestOptions())
    , m_logic(new SelfTestPageLogic(context, this))
{
    setObjectName(QStringLiteral("selfTestDialog"));
    QWidget *content = body();
    auto *layout = new QVBoxLayout(content);
    m_text = new QPlainTextEdit(content);
    m_text->setObjectName(QStringLiteral("selfTestText"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(m_text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_read = new InsButton(QStringLiteral("read"), content);
    m_read->setObjectName(QStringLiteral("selfTestRead"));
    m_save = new InsButton(QStringLiteral("save"), content);
    m_save->setObjectName(QStringLiteral("selfTestSave"));
    buttons->addWidget(m_read);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    Scale::watch(this, [this, layout, buttons] {
        layout->setContentsMargins(Scale::px(20), Scale::px(16), Scale::px(20), Scale::px(16));
        layout->setSpacing(Scale::px(14));
        buttons->setSpacing(Scale::px(20));
        // The page is laid out by the printer in columns: a fixed-pitch font keeps them.
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // qMax keeps the text at least 10 px: a scale that turns px(15) into 8 still gives 10.
        font.setPixelSize(qMax(10, Scale::px(15)));
        m_text->setFont(font);
        m_text->setFixedHeight(Scale::px(460));
        m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { border: %1px solid %2; border-radius: %3px;"
                                             " background: %4; color: %5; }")
                                  .arg(Scale::px(1))
                                  .arg(AppColors::css(AppColors::outline()))
                                  .arg(Scale::px(4))
                                  .arg(AppColors::css(AppColors::white()))
                                  .arg(AppColors::css(AppColors::plainText())));
    });

    connect(m_read, &QPushButton::clicked, this, [this] { m_logic->readTestPageValue(); });
    connect(m_save, &QPushButton::clicked, this, [this] { m_logic->saveInformationToFile(); });
    connect(m_logic, &SelfTestPageLogic::stateChanged, this, &SelfTestDialog::showState);
    // Both buttons follow the same busy flag, so neither a read nor a save can be clicked while
    // the logic works.
    connect(m_logic, &SelfTestPageLogic::busyChanged, this, [this] {
        m_read->setEnabled(!m_logic->busy());
        m_save->setEnabled(!m_logic->busy());
    });
    // Called once here so that text already held in the logic's state shows before any
    // stateChanged arrives.
    showState();
}

SelfTestDialog::~SelfTestDialog() = default;

void SelfTestDialog::showState()
{
    // The text is compared first because setPlainText replaces the whole document, which would
    // reset the scroll position even when nothing changed.
    const QString &text = m_logic->state().readTestPageValue;
    if (m_text->toPlainText() != text)
        m_text->setPlainText(text);
}
