#pragma once

#include "core/forms/form_field_model.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

class DynamicFormController;
class InsButton;
class QLabel;
class QVBoxLayout;

// Draws a generated form from its controller: one row per visible field, in field order.
// A row is the label column (getLabelMaxWidth + 6 wide, right-aligned, a red "*" before the
// label of a required field), the field's control, its tip (150 wide), "scanWifi" for a
// Wi-Fi name field, the field's own "setting" button in a box 75 wide and its "read" button,
// as the controller says. Edits go to the controller (setValue); buttons start its row
// operations. The view never talks to the print service.
//
// The rows are rebuilt only when what they show changes (fields shown or hidden, buttons,
// read-only state); otherwise the controls just take the current values, so that typing is
// never interrupted by a redraw.
class DynamicFormView : public QWidget
{
    Q_OBJECT
public:
    explicit DynamicFormView(DynamicFormController &controller, QWidget *parent = nullptr);

    DynamicFormController &controller() const { return m_controller; }

    // Redraws from the controller's state.
    void refresh();
    // Scrolls the enclosing page to a field's row, focuses its control and marks its tip (a
    // write refused because of it).
    void bringIntoView(const QString &key);

    // The parts of a field's row; null when the field has no row or the row has no such part.
    QWidget *row(const QString &key) const;
    QWidget *control(const QString &key) const;
    QLabel *labelOf(const QString &key) const;
    QLabel *requiredMarkOf(const QString &key) const;
    QLabel *tipOf(const QString &key) const;
    InsButton *settingButton(const QString &key) const;
    InsButton *readButton(const QString &key) const;
    InsButton *scanWifiButton(const QString &key) const;
    // The keys of the rows, top to bottom.
    QStringList rowKeys() const { return m_order; }
    // Width of the label column in design pixels.
    int labelColumnWidth() const { return m_labelWidth + 6; }

private:
    struct Row
    {
        QPointer<QWidget> row;
        QPointer<QWidget> control;
        QPointer<QLabel> label;
        QPointer<QLabel> star;
        QPointer<QLabel> tip;
        QPointer<InsButton> setting;
        QPointer<InsButton> read;
        QPointer<InsButton> scanWifi;
        QString type;
    };

    QString signature() const;
    void rebuild();
    void syncValues();
    Row makeRow(const FormFieldModel &field);
    QWidget *makeControl(const FormFieldModel &field, bool disabled);

    DynamicFormController &m_controller;
    QVBoxLayout *m_layout = nullptr;
    QHash<QString, Row> m_rows;
    QStringList m_order;
    QString m_signature;
    int m_labelWidth = 0;
};
