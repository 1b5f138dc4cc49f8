#pragma once

#include "gui/widgets/input_rules.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

// What the creator of an InputWidget passes in.
struct InputWidgetOptions
{
    QString label;
    int labelWidth = 100; // design pixels
    int width = 300;
    int height = 40;
    QString value;
    bool enabled = true;
    bool obscure = false; // hidden text
    InputRules rules;
    QString hint;
    std::optional<QColor> borderColor;
    std::optional<QColor> focusBorderColor;
    std::optional<QColor> fillColor;
    QString leadingIcon; // asset paths
    QString trailingIcon; // a click on it is reported through trailingClicked()
};

// The labelled text field of dialogs and the login page: "label :" in a box of the label width
// (when there is a label), then the field, then a small gap. Hidden text shows "•" for each
// character. Without given borders and fill the field has a plain grey outline and a light grey
// fill. Every edit is reported through changed().
//
// setValue() is the creator's rebuild: a non-empty value that differs from the field's text
// replaces it (cursor at the end); an empty value clears the field. A creator that rebuilds while
// the person types must therefore pass the typed text back.
class InputWidget : public QWidget
{
    Q_OBJECT
public:
    using Options = InputWidgetOptions;

    explicit InputWidget(const Options &options = Options(), QWidget *parent = nullptr);

    QString text() const;
    void setValue(const QString &value);
    void setObscure(bool obscure);
    bool isObscure() const { return m_options.obscure; }
    void setTrailingIcon(const QString &assetPath);
    void setLeadingIcon(const QString &assetPath);
    void setHint(const QString &hint);
    const Options &options() const { return m_options; }

    QLineEdit *lineEdit() const { return m_edit; }
    QLabel *label() const { return m_label; }
    QLabel *leadingPicture() const { return m_leading; }
    QToolButton *trailingButton() const { return m_trailing; }

signals:
    void changed(const QString &text);
    void trailingClicked();
    // Enter or Return in the field.
    void returnPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onEdited(const QString &edited);
    void updateIcons();
    void placeIcons();
    int iconSide() const;
    void applyScale();

    Options m_options;
    QLabel *m_label = nullptr;
    QLineEdit *m_edit = nullptr;
    QLabel *m_leading = nullptr;
    QToolButton *m_trailing = nullptr;
};
