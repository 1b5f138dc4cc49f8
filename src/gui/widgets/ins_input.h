#pragma once

#include "widgets/input_rules.h"

#include <QString>
#include <QWidget>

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
// leading "-" and digits and, when the field loses focus, brings the number into [min, max];
// type "password" hides the text unless "show password" below it is ticked.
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
    // the text is left alone and not reported (empty, "-", or beyond a 64-bit integer).
    static std::optional<QString> checkNumber(const QString &text, std::optional<qint64> min,
                                              std::optional<qint64> max);

signals:
    void changed(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onLineEdited(const QString &edited);
    void onAreaChanged();
    void runNumberCheck();
    void applyScale();

    Options m_options;
    QString m_text;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_area = nullptr;
    QCheckBox *m_showPassword = nullptr;
    bool m_settingText = false;
};
