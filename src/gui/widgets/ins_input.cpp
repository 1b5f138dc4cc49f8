/*
 * Builds a form field around a QLineEdit or, for "textarea", a QPlainTextEdit, and keeps m_text as
 * the accepted value that every edit is compared against. Line edits go through the optional
 * editFilter first; both kinds then go through InputRules built from the options, and changed()
 * fires only when m_text changes. For "inputNumber", losing focus runs the number check, which may
 * shorten the text's form and sets the out-of-range mark; setOutOfRange restyles the field and its
 * tool tip. m_settingText stops onAreaChanged from treating the widget's own setPlainText calls as
 * edits.
 */
#include "gui/widgets/ins_input.h"

#include "core/i18n/translator.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"

#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

InsInput::Type InsInput::typeFromName(const QString &name)
{
    if (name == QLatin1String("inputNumber"))
        return Type::InputNumber;
    if (name == QLatin1String("password"))
        return Type::Password;
    if (name == QLatin1String("textarea"))
        return Type::TextArea;
    return Type::Input;
}

InsInput::InsInput(const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    if (m_options.type == Type::TextArea) {
        m_area = new QPlainTextEdit(this);
        m_area->setObjectName(QStringLiteral("insInputField"));
        // Tab moves the focus on instead of inserting a tab character.
        m_area->setTabChangesFocus(true);
        m_area->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        layout->addWidget(m_area);
        connect(m_area, &QPlainTextEdit::textChanged, this, &InsInput::onAreaChanged);
        m_area->installEventFilter(this);
    } else {
        m_line = new QLineEdit(this);
        m_line->setObjectName(QStringLiteral("insInputField"));
        if (m_options.type == Type::Password)
            m_line->setEchoMode(QLineEdit::Password);
        if (m_options.type == Type::InputNumber)
            m_line->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        layout->addWidget(m_line);
        connect(m_line, &QLineEdit::textEdited, this, &InsInput::onLineEdited);
        m_line->installEventFilter(this);
    }
    if (m_options.type == Type::Password) {
        m_showPassword = new QCheckBox(trKey(QStringLiteral("showPassword")), this);
        m_showPassword->setObjectName(QStringLiteral("showPassword"));
        layout->addWidget(m_showPassword);
        // Only the line edit is touched, which holds because a password field never builds the
        // text area.
        connect(m_showPassword, &QCheckBox::toggled, this,
                [this](bool shown) { m_line->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });
    }
    // Called after the branch, so it returns whichever editor was created.
    setFocusProxy(field());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setEnabled(!m_options.disabled);
    // Runs after the connects but is not reported, because setText emits nothing and its own
    // textChanged is ignored.
    setText(m_options.text);
    Scale::watch(this, [this] { applyScale(); });
}

InputRules InsInput::rules() const
{
    InputRules r;
    r.numberOnly = m_options.type == Type::InputNumber;
    // An unset maxLength becomes 0, which the rules treat as no limit.
    r.maxLength = m_options.maxLength.value_or(0);
    r.pattern = m_options.pattern;
    return r;
}

QWidget *InsInput::field() const
{
    return m_area ? static_cast<QWidget *>(m_area) : static_cast<QWidget *>(m_line);
}

void InsInput::setText(const QString &text)
{
    m_text = text;
    // A rebuild can clear a stale mark once the text is back in range, but never sets a new one.
    if (m_outOfRange && !isOutOfRange(text, m_options.min, m_options.max))
        setOutOfRange(false);
    // setPlainText emits textChanged; the flag makes onAreaChanged ignore it.
    m_settingText = true;
    if (m_line) {
        m_line->setText(text);
        m_line->end(false);
    } else {
        m_area->setPlainText(text);
        m_area->moveCursor(QTextCursor::End);
    }
    m_settingText = false;
}

void InsInput::onLineEdited(const QString &edited)
{
    if (editFilter && editFilter(edited)) {
        // The filter may have given the field a new text (setText); the edit itself goes.
        if (m_line->text() != m_text) {
            m_line->setText(m_text);
            m_line->end(false);
        }
        return;
    }
    // As in onEdited of the line field, the cursor is carried through the rules and restored after
    // a correction.
    int cursor = m_line->cursorPosition();
    const QString kept = rules().apply(edited, &cursor);
    if (kept != edited) {
        m_line->setText(kept);
        m_line->setCursorPosition(cursor);
    }
    if (kept == m_text)
        return; // the edit was refused entirely
    m_text = kept;
    // A mark goes as soon as the number is right again; a new one waits for the focus to leave.
    if (m_outOfRange && !isOutOfRange(m_text, m_options.min, m_options.max))
        setOutOfRange(false);
    emit changed(m_text);
}

void InsInput::onAreaChanged()
{
    // Skips the textChanged caused by setText or by the correction below.
    if (m_settingText)
        return;
    const QString edited = m_area->toPlainText();
    int cursor = m_area->textCursor().position();
    const QString kept = rules().apply(edited, &cursor);
    if (kept != edited) {
        // Guards the correction, since setPlainText would otherwise re-enter this method.
        m_settingText = true;
        m_area->setPlainText(kept);
        QTextCursor c = m_area->textCursor();
        // setPlainText moves the cursor, so it is put back at the position from apply.
        c.setPosition(cursor);
        m_area->setTextCursor(c);
        m_settingText = false;
    }
    // Unlike the line path, this path has no editFilter and no range mark.
    if (kept == m_text)
        return;
    m_text = kept;
    emit changed(m_text);
}

std::optional<QString> InsInput::checkNumber(const QString &text, std::optional<qint64> min,
                                             std::optional<qint64> max)
{
    // An empty field or a lone "-" is still being typed and is not checked.
    if (text.isEmpty() || text == QLatin1String("-"))
        return std::nullopt;
    bool ok = false;
    // toLongLong fails on anything beyond a 64-bit integer, which leaves the text as typed.
    const qint64 number = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    // Only with min and max both 0 does the text take the number's own form: "007" becomes "7" and
    // "-0" becomes "0". Otherwise the text comes back as it was.
    if (min && max && *min == 0 && *max == 0)
        return QString::number(number);
    return text;
}

bool InsInput::isOutOfRange(const QString &text, std::optional<qint64> min, std::optional<qint64> max)
{
    // min and max both 0 means no range.
    if (min && max && *min == 0 && *max == 0)
        return false;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok, 10);
    // Text that does not parse (empty, "-", too large) is never marked.
    if (!ok)
        return false;
    // Only the given bounds are checked. With 0 and 255, "300" is out of range, while "-1" is out
    // with a min alone.
    return (min && number < *min) || (max && number > *max);
}

QString InsInput::rangeText(std::optional<qint64> min, std::optional<qint64> max)
{
    if (min && max && *min == 0 && *max == 0)
        return QString();
    if (min && max)
        return QStringLiteral("%1–%2").arg(*min).arg(*max);
    if (min)
        return QStringLiteral("≥ %1").arg(*min);
    if (max)
        return QStringLiteral("≤ %1").arg(*max);
    return QString();
}

void InsInput::runNumberCheck()
{
    const auto checked = checkNumber(m_text, m_options.min, m_options.max);
    // The mark is updated even when the check returns nothing, so an unparsable text clears it.
    setOutOfRange(isOutOfRange(m_text, m_options.min, m_options.max));
    if (!checked)
        return;
    // setText reports nothing, so changed() is emitted here. It fires on every focus-out with a
    // parsable number, even when the text is unchanged.
    if (*checked != m_text)
        setText(*checked);
    emit changed(m_text);
}

void InsInput::setOutOfRange(bool outOfRange)
{
    // Restyling and the signal happen only on a real change of the mark.
    if (m_outOfRange == outOfRange)
        return;
    m_outOfRange = outOfRange;
    // The tool tip is the translated "rangeHint" text with {range} replaced by rangeText; it is
    // cleared when the mark goes.
    field()->setToolTip(outOfRange
                            ? trKey(QStringLiteral("rangeHint"))
                                  .replace(QStringLiteral("{range}"), rangeText(m_options.min, m_options.max))
                            : QString());
    // The border and focus colours depend on m_outOfRange, so the style sheet is rebuilt.
    applyScale();
    emit outOfRangeChanged(outOfRange);
}

bool InsInput::eventFilter(QObject *watched, QEvent *event)
{
    // Only number fields are checked, and only when the focus leaves the editor.
    if (watched == field() && event->type() == QEvent::FocusOut && m_options.type == Type::InputNumber)
        runNumberCheck();
    return QWidget::eventFilter(watched, event);
}

void InsInput::applyScale()
{
    const int width = Scale::px(m_options.width);
    // 90 design pixels for a text area, 30 for a single line.
    const int height = Scale::px(m_options.type == Type::TextArea ? 90 : 30);
    QWidget *f = field();
    f->setFixedSize(width, height);
    f->setFont(AppTextStyle::fieldText().font());
    const QString selector = m_area ? QStringLiteral("QPlainTextEdit") : QStringLiteral("QLineEdit");
    // The disabled border reuses %3, so a marked field stays red while disabled.
    f->setStyleSheet(QStringLiteral("%1 { border: %2px solid %3; border-radius: %4px; padding: 0 %5px;"
                                    " background: %6; color: %7; }"
                                    "%1:focus { border-color: %8; }"
                                    "%1:disabled { background: %9; color: %10; border-color: %3; }")
                         .arg(selector)
                         .arg(Scale::px(1))
                         .arg(AppColors::css(m_outOfRange ? AppColors::danger() : AppColors::outline()))
                         .arg(Scale::px(4))
                         .arg(Scale::px(m_area ? 4 : 8))
                         .arg(AppColors::css(AppColors::white()))
                         .arg(AppColors::css(AppColors::plainText()))
                         .arg(AppColors::css(m_outOfRange ? AppColors::danger() : AppColors::theme()))
                         .arg(AppColors::css(AppColors::disabledFill()))
                         .arg(AppColors::css(AppColors::disabledText())));
    if (m_showPassword) {
        m_showPassword->setFont(AppTextStyle::label().font());
        layout()->setSpacing(Scale::px(4));
    }
}
