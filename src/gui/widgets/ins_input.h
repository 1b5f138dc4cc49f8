#pragma once

#include "gui/widgets/input_rules.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

enum class InsInputType { Input, InputNumber, Password, TextArea };

// What the creator of an InsInput passes in.
struct InsInputOptions
{
    QString text;
    InsInputType type = InsInputType::Input;
    std::optional<int> maxLength; // unset or 0: no limit
    std::optional<qint64> min;
    std::optional<qint64> max;
    int width = 200; // design pixels
    QString pattern; // keep only the characters that match it
    bool disabled = false;
};

// The field of the generated parameter forms: a single-line text field (or a four-line one for
// "textarea") whose input rules are applied to every edit. Type "inputNumber" keeps only a
// leading "-" and digits; a number outside [min, max] is kept as typed but marked (red outline,
// the range as tool tip, outOfRange()) so that the form can refuse it naming the range, rather
// than silently writing another value. Type "password" hides the text unless "show password"
// below it is ticked.
//
// Every edit that changes the text is reported through changed(). setText() is the creator's
// rebuild: it puts the creator's text in the field (cursor at its end) without reporting it.
class InsInput : public QWidget
{
    Q_OBJECT
public:
    using Type = InsInputType;
    // "input", "inputNumber", "password", "textarea"; anything else is a plain input.
    static Type typeFromName(const QString &name);

    using Options = InsInputOptions;

    explicit InsInput(const Options &options = Options(), QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    Type type() const { return m_options.type; }
    const Options &options() const { return m_options; }
    InputRules rules() const;

    // The editing widget: a QLineEdit, or a QPlainTextEdit for "textarea".
    QWidget *field() const;
    QLineEdit *lineEdit() const { return m_line; }
    QPlainTextEdit *textEdit() const { return m_area; }
    QCheckBox *showPasswordBox() const { return m_showPassword; }

    // What the number check makes of `text` when an "inputNumber" field loses focus; nothing when
    // the text is left alone and not reported (empty, "-", or beyond a 64-bit integer). Only
    // the form changes (with min and max both 0, "007" becomes "7"); the value never does.
    static std::optional<QString> checkNumber(const QString &text, std::optional<qint64> min,
                                              std::optional<qint64> max);
    // Whether `text` is a number outside [min, max] (min and max both 0: no range).
    static bool isOutOfRange(const QString &text, std::optional<qint64> min, std::optional<qint64> max);
    // "0–255", "≥ 1", "≤ 100"; "" without a range.
    static QString rangeText(std::optional<qint64> min, std::optional<qint64> max);
    // The field holds a number outside its range (marked since it last lost focus).
    bool outOfRange() const { return m_outOfRange; }
    // Marks or clears the field now, without waiting for the focus to leave.
    void checkRangeNow() { setOutOfRange(isOutOfRange(m_text, m_options.min, m_options.max)); }

    // Sees every edit before the input rules; returning true takes the edit over: the field
    // goes back to its text before the edit and reports nothing (the address fields use it to
    // move on at a "." and to spread a pasted address over their boxes).
    std::function<bool(const QString &edited)> editFilter;

signals:
    void changed(const QString &text);
    void outOfRangeChanged(bool outOfRange);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onLineEdited(const QString &edited);
    void onAreaChanged();
    void runNumberCheck();
    void setOutOfRange(bool outOfRange);
    void applyScale();

    Options m_options;
    QString m_text;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_area = nullptr;
    QCheckBox *m_showPassword = nullptr;
    bool m_settingText = false;
    bool m_outOfRange = false;
};
