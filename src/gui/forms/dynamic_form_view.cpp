/*
 * Builds the rows of a generated form from a DynamicFormController and keeps them up to date.
 * refresh turns the controller's visible fields into one signature string. When the signature
 * differs from the last one, rebuild drops every row and makeRow and makeControl make new ones;
 * otherwise syncValues only copies the current values into the existing controls. Each control's
 * edits go back through the controller's setValue, and the row buttons call the controller's
 * operations for that key. m_rows maps a field key to its row parts, held by QPointer, and m_order
 * keeps the keys in display order because the hash has none.
 */
#include "gui/forms/dynamic_form_view.h"

#include "app/common/app_context.h"
#include "app/forms/dynamic_form_controller.h"
#include "core/i18n/translator.h"
#include "gui/forms/form_label_width.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/ins_input.h"
#include "gui/widgets/ins_ip_input.h"
#include "gui/widgets/ins_mac_input.h"
#include "gui/widgets/ins_radio_group.h"
#include "gui/widgets/select_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Sizes in design pixels; those set directly on widgets here go through Scale::px first.
constexpr int kRowGap = 20;
constexpr int kRowHeight = 30;
constexpr int kControlWidth = 230;
constexpr int kSelectHeight = 35;
constexpr int kTipWidth = 150;
constexpr int kSettingBoxWidth = 75;

// Turns the field's hashList maps into select items by reading their "label" and "value" entries
// as strings; a missing entry gives an empty string.
QList<SelItem> optionItems(const FormFieldModel &field)
{
    QList<SelItem> items;
    for (const QVariantMap &option : field.hashList)
        items.append(SelItem {option.value(QStringLiteral("label")).toString(),
                              option.value(QStringLiteral("value")).toString()});
    return items;
}

// An absent limit becomes "-", so an absent limit and a real value such as 0 never give the same
// signature part.
QString optionalText(const std::optional<int> &value)
{
    return value ? QString::number(*value) : QStringLiteral("-");
}

// The key is both the button's text and its object name, so each row button can be found by it.
InsButton *rowButton(const QString &key, QWidget *parent)
{
    InsButton::Options options;
    options.text = key;
    options.minWidth = 70;
    options.height = kRowHeight;
    options.fontSize = 15; // the console's smallest text (Theme::kSmallestFontPx)
    auto *button = new InsButton(options, parent);
    button->setObjectName(key);
    return button;
}

// The tip beside a field: the model's tip, and for a number field its range when the tip does
// not say it already.
QString tipText(const FormFieldModel &field)
{
    if (field.type != QLatin1String("inputNumber"))
        return field.tip;
    // Only a number field gets a range; an absent min or max is passed to rangeText as nullopt.
    const QString range = InsInput::rangeText(field.min ? std::optional<qint64>(*field.min) : std::nullopt,
                                              field.max ? std::optional<qint64>(*field.max) : std::nullopt);
    // Example: with max 100 and the tip "1-100 only", the tip is kept as it is because it already
    // contains "100". With the tip "Port" and a range text R the result is "Port (R)", and with an
    // empty tip it is "(R)". An empty range text also keeps the tip unchanged.
    if (range.isEmpty() || (field.max && field.tip.contains(QString::number(*field.max))))
        return field.tip;
    return field.tip.isEmpty() ? QStringLiteral("(%1)").arg(range)
                               : field.tip + QStringLiteral(" (%1)").arg(range);
}

// Hint style for a tip, switched to the danger colour while its field is out of range or has been
// named by bringIntoView.
void styleTip(QLabel *tip, bool problem)
{
    TextStyle style = AppTextStyle::hint();
    if (problem)
        style.color = AppColors::danger();
    tip->setStyleSheet(style.css());
}

// The kinds drawn by InsInput; every other kind has its own branch in makeControl.
bool isTextKind(const QString &type)
{
    return type == QLatin1String("input") || type == QLatin1String("inputNumber")
        || type == QLatin1String("password");
}

} // namespace

DynamicFormView::DynamicFormView(DynamicFormController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("dynamicForm"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Every controller change goes through refresh, which chooses between a rebuild and a value
    // sync.
    connect(&m_controller, &DynamicFormController::changed, this, &DynamicFormView::refresh);
    connect(&m_controller, &DynamicFormController::fieldFocusRequested, this,
            &DynamicFormView::bringIntoView);
    // The row buttons depend on how many printers are open.
    connect(&m_controller.context().printers(), &HttpApi::connectPrinterCount, this,
            &DynamicFormView::refresh);
    // Row sizes are fixed at build time through Scale::px, so a scale change clears the signature
    // to force a full rebuild even when the fields are unchanged.
    Scale::watch(this, [this] {
        m_signature.clear();
        refresh();
    });
}

QString DynamicFormView::signature() const
{
    QStringList parts;
    // The label width is measured over all fields, so a label change in a hidden field also
    // rebuilds the rows with a new label column.
    parts << QString::number(getLabelMaxWidth(m_controller.fields()));
    for (const FormFieldModel &field : m_controller.visibleFields()) {
        QStringList options;
        for (const QVariantMap &option : field.hashList)
            options << option.value(QStringLiteral("label")).toString() + QLatin1Char('=')
                    + option.value(QStringLiteral("value")).toString();
        // One part per visible field, holding everything makeRow reads: each flag becomes one
        // letter or an empty string, optional limits go through optionalText, and the options
        // become label=value pairs. Values typed by the user are not part of it, so typing never
        // causes a rebuild.
        parts << QStringList {field.key,
                              field.type,
                              field.label,
                              field.tip,
                              field.required ? QStringLiteral("r") : QString(),
                              (m_controller.readOnly || field.isReadOnly) ? QStringLiteral("d") : QString(),
                              m_controller.leftOutOfBatch(field) ? QStringLiteral("b") : QString(),
                              m_controller.showsSettingButton(field) ? QStringLiteral("s") : QString(),
                              m_controller.showsReadButton(field) ? QStringLiteral("g") : QString(),
                              DynamicFormController::showsScanWifi(field) ? QStringLiteral("w") : QString(),
                              optionalText(field.maxLength),
                              optionalText(field.min),
                              optionalText(field.max),
                              options.join(QLatin1Char(';'))}
                     .join(QChar(0x1f));
    }
    // Rows are joined with a different separator from the one used between the parts of a row.
    return parts.join(QChar(0x1e));
}

void DynamicFormView::refresh()
{
    const QString now = signature();
    if (now != m_signature) {
        m_signature = now;
        rebuild();
    } else {
        // Same rows: only values change, so the widgets keep their focus and cursor.
        syncValues();
    }
}

void DynamicFormView::rebuild()
{
    // A control may be the one whose report led here: the old rows go once it has returned.
    for (const Row &old : std::as_const(m_rows)) {
        // removeWidget and hide take the old row out of the layout and off screen at once;
        // deleteLater frees it only after the event loop regains control.
        if (old.row) {
            m_layout->removeWidget(old.row);
            old.row->hide();
            old.row->deleteLater();
        }
    }
    m_rows.clear();
    m_order.clear();
    // Measured over all fields, not just the visible ones, so the label column does not shift when
    // a field is shown or hidden.
    m_labelWidth = getLabelMaxWidth(m_controller.fields());
    m_layout->setSpacing(Scale::px(kRowGap));
    // Rows follow the order of visibleFields; m_order records that order because m_rows is a hash.
    for (const FormFieldModel &field : m_controller.visibleFields()) {
        Row row = makeRow(field);
        m_layout->addWidget(row.row);
        m_rows.insert(field.key, row);
        m_order.append(field.key);
    }
    // One control column for the whole form: a row with a wide control (a long radio group, an
    // address) keeps its tip and its "setting" and "read" buttons in line with the others.
    int column = Scale::px(kControlWidth);
    // A control's parent is the controlBox of its row: controls are created without a parent, and
    // adding them to the box's layout reparents them. Example: if the widest box hints 310 pixels
    // and Scale::px(230) is 230, every control box gets a minimum width of 310.
    for (const Row &row : std::as_const(m_rows))
        if (row.control && row.control->parentWidget())
            column = qMax(column, row.control->parentWidget()->sizeHint().width());
    for (const Row &row : std::as_const(m_rows))
        if (row.control && row.control->parentWidget())
            row.control->parentWidget()->setMinimumWidth(column);
    // And one column for the "setting" buttons, as wide as the word needs (never cut off), so
    // that the "read" buttons stay in line too.
    int settingColumn = Scale::px(kSettingBoxWidth);
    QList<QWidget *> settingBoxes;
    // Setting boxes are found by object name, including the empty boxes of fields without a
    // setting button, so the read buttons after them line up as well.
    for (const Row &row : std::as_const(m_rows))
        if (row.row)
            if (auto *box = row.row->findChild<QWidget *>(QStringLiteral("settingBox"))) {
                settingBoxes.append(box);
                settingColumn = qMax(settingColumn, box->sizeHint().width());
            }
    for (QWidget *box : std::as_const(settingBoxes))
        box->setFixedWidth(settingColumn);
}

DynamicFormView::Row DynamicFormView::makeRow(const FormFieldModel &field)
{
    Row row;
    row.type = field.type;
    auto *widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("formRow_") + field.key);
    row.row = widget;
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The scaled label font is used for drawing, while the width was measured in the unscaled font
    // and is scaled by Scale::px, so both follow the same factor.
    const QFont labelFont = formLabelFont();
    auto *labelBox = new QWidget(widget);
    labelBox->setObjectName(QStringLiteral("labelColumn"));
    // The box is 6 design pixels wider than the widest measured label; the stretch added first
    // pushes the star and the label to the right edge.
    labelBox->setFixedSize(Scale::px(m_labelWidth + 6), Scale::px(kRowHeight));
    auto *labelLayout = new QHBoxLayout(labelBox);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->setSpacing(0);
    labelLayout->addStretch(1);
    // The star exists only for required fields, so requiredMarkOf gives null for the others.
    if (field.required) {
        row.star = new QLabel(QStringLiteral("*"), labelBox);
        row.star->setObjectName(QStringLiteral("requiredMark"));
        row.star->setFont(labelFont);
        row.star->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::danger())));
        labelLayout->addWidget(row.star);
        labelLayout->addSpacing(Scale::px(5));
    }
    row.label = new QLabel(field.label + QStringLiteral("："), labelBox);
    row.label->setObjectName(QStringLiteral("fieldLabel"));
    row.label->setFont(labelFont);
    row.label->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(AppColors::label())));
    labelLayout->addWidget(row.label);
    layout->addWidget(labelBox, 0, Qt::AlignTop);
    layout->addSpacing(Scale::px(2));

    // A field written to one printer at a time cannot be changed for several: the tip says why.
    const bool leftOut = !m_controller.readOnly && !field.isReadOnly && m_controller.leftOutOfBatch(field);
    const bool disabled = m_controller.readOnly || field.isReadOnly || leftOut;
    row.control = makeControl(field, disabled);
    if (leftOut)
        row.control->setToolTip(trKey(QStringLiteral("onePrinterOnly")));
    // Controls narrower than the text inputs (a short radio group) keep the columns after
    // them in line; wider ones (an address, a long radio group) take what they need.
    auto *controlBox = new QWidget(widget);
    controlBox->setObjectName(QStringLiteral("controlBox"));
    controlBox->setMinimumWidth(Scale::px(kControlWidth));
    auto *controlLayout = new QHBoxLayout(controlBox);
    controlLayout->setContentsMargins(0, 0, 0, 0);
    // The control is aligned left and top with a stretch after it, so a narrow control leaves
    // space at the right of its box instead of being stretched.
    controlLayout->addWidget(row.control, 0, Qt::AlignLeft | Qt::AlignTop);
    controlLayout->addStretch(1);
    layout->addWidget(controlBox, 0, Qt::AlignTop);
    layout->addSpacing(Scale::px(10));

    row.tip = new QLabel(leftOut ? trKey(QStringLiteral("onePrinterOnly")) : tipText(field), widget);
    row.tip->setObjectName(QStringLiteral("fieldTip"));
    row.tip->setWordWrap(true);
    row.tip->setFixedWidth(Scale::px(kTipWidth));
    row.tip->setMinimumHeight(Scale::px(kRowHeight));
    // The tip starts in the normal style; the handlers in makeControl and bringIntoView switch it
    // to the danger colour.
    styleTip(row.tip, false);
    layout->addWidget(row.tip, 0, Qt::AlignTop);
    layout->addSpacing(Scale::px(10)); // a long tip stays clear of the buttons

    // The key is copied into the button lambdas because field is a reference that does not outlive
    // this call.
    const QString key = field.key;
    if (DynamicFormController::showsScanWifi(field)) {
        row.scanWifi = rowButton(QStringLiteral("scanWifi"), widget);
        connect(row.scanWifi, &QPushButton::clicked, this, [this, key] { m_controller.scanWifi(key); });
        layout->addWidget(row.scanWifi, 0, Qt::AlignTop);
    }

    // Every row gets a setting box, even an empty one, so the read button keeps the same column
    // position in every row.
    auto *settingBox = new QWidget(widget);
    settingBox->setObjectName(QStringLiteral("settingBox"));
    // At least 75 wide; as wide as its button where the word is longer (the rows are evened
    // out once they are all made).
    settingBox->setMinimumWidth(Scale::px(kSettingBoxWidth));
    auto *settingLayout = new QHBoxLayout(settingBox);
    settingLayout->setContentsMargins(0, 0, 0, 0);
    if (m_controller.showsSettingButton(field)) {
        row.setting = rowButton(QStringLiteral("setting"), settingBox);
        connect(row.setting, &QPushButton::clicked, this, [this, key] { m_controller.settingItem(key); });
        settingLayout->addWidget(row.setting);
    }
    layout->addWidget(settingBox, 0, Qt::AlignTop);
    layout->addSpacing(Scale::px(10));
    if (m_controller.showsReadButton(field)) {
        row.read = rowButton(QStringLiteral("read"), widget);
        connect(row.read, &QPushButton::clicked, this, [this, key] { m_controller.readItem(key); });
        layout->addWidget(row.read, 0, Qt::AlignTop);
    }
    // The trailing stretch packs all parts of the row to the left.
    layout->addStretch(1);
    return row;
}

QWidget *DynamicFormView::makeControl(const FormFieldModel &field, bool disabled)
{
    const QString key = field.key;
    // The field's current value, looked up in formData by its key.
    const QString value = m_controller.formData().value(key);
    if (isTextKind(field.type)) {
        InsInput::Options options;
        options.text = value;
        options.type = InsInput::typeFromName(field.type);
        options.maxLength = field.maxLength;
        if (field.min)
            options.min = *field.min;
        if (field.max)
            options.max = *field.max;
        options.width = kControlWidth;
        options.disabled = disabled;
        auto *input = new InsInput(options);
        // An edit clears a red tip, whether the input was out of range or the tip was marked by
        // bringIntoView, unless the input is still out of range.
        connect(input, &InsInput::changed, this, [this, key, input](const QString &text) {
            m_controller.setValue(key, text);
            if (QLabel *tip = tipOf(key); tip && !input->outOfRange())
                styleTip(tip, false);
        });
        // A number outside the range turns the range beside it into a warning.
        connect(input, &InsInput::outOfRangeChanged, this, [this, key](bool outOfRange) {
            if (QLabel *tip = tipOf(key))
                styleTip(tip, outOfRange);
        });
        return input;
    }
    if (field.type == QLatin1String("select")) {
        SelectWidget::Options options;
        options.items = optionItems(field);
        // An empty value leaves the select with no choice instead of picking an item whose value
        // is empty.
        if (!value.isEmpty())
            options.value = value;
        options.width = kControlWidth;
        options.height = kSelectHeight;
        options.disabled = disabled;
        auto *select = new SelectWidget(options);
        connect(select, &SelectWidget::changed, this,
                [this, key](const QString &chosen) { m_controller.setValue(key, chosen); });
        return select;
    }
    if (field.type == QLatin1String("radioGroup")) {
        auto *radios = new InsRadioGroup(optionItems(field), value, disabled);
        connect(radios, &InsRadioGroup::changed, this,
                [this, key](const QString &chosen) { m_controller.setValue(key, chosen); });
        return radios;
    }
    if (field.type == QLatin1String("ip") || field.type == QLatin1String("mac")) {
        // The static_cast gives both branches of the conditional the common AddressInput type.
        AddressInput *address = field.type == QLatin1String("ip")
            ? static_cast<AddressInput *>(new InsIpInput(value, disabled))
            : new InsMacInput(value, disabled);
        connect(address, &AddressInput::changed, this,
                [this, key](const QString &text) { m_controller.setValue(key, text); });
        return address;
    }
    // A kind that no control draws: an empty box where the control would be.
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("emptyControl"));
    empty->setFixedSize(Scale::px(kControlWidth), Scale::px(kRowHeight));
    return empty;
}

void DynamicFormView::syncValues()
{
    const FormData &data = m_controller.formData();
    // Control kinds are matched with qobject_cast in the same order as in makeControl. A control
    // that already shows its value is left alone, so the one being typed into is not reset.
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        const QString value = data.value(it.key());
        QWidget *control = it->control;
        // The QPointer is null once the control has been deleted.
        if (!control)
            continue;
        if (auto *input = qobject_cast<InsInput *>(control)) {
            if (input->text() != value)
                input->setText(value);
        } else if (auto *select = qobject_cast<SelectWidget *>(control)) {
            // An empty value means no choice, as in makeControl.
            const std::optional<QString> wanted
                = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
            if (select->value() != wanted)
                select->setValue(wanted);
        } else if (auto *radios = qobject_cast<InsRadioGroup *>(control)) {
            if (radios->value() != value)
                radios->setValue(value);
        } else if (auto *address = qobject_cast<AddressInput *>(control)) {
            if (address->text() != value)
                address->setText(value);
        }
    }
}

void DynamicFormView::bringIntoView(const QString &key)
{
    // A key with no row gives a default Row whose pointers are null, and nothing happens.
    const Row found = m_rows.value(key);
    if (!found.row)
        return;
    // Walks up to the nearest enclosing QScrollArea and keeps 60 scaled pixels of vertical margin
    // around the row. Outside a scroll area only the focus and the tip change.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            area->ensureWidgetVisible(found.row, 0, Scale::px(60));
            break;
        }
    if (found.control) {
        // An address control takes the focus in its first part box.
        if (auto *address = qobject_cast<AddressInput *>(found.control.data()))
            address->box(0)->setFocus(Qt::OtherFocusReason);
        else
            found.control->setFocus(Qt::OtherFocusReason);
    }
    // The tip stays red until the next edit of a text input (see makeControl); other controls keep
    // the red tip until the next rebuild.
    if (found.tip)
        styleTip(found.tip, true);
}

// Each accessor looks the key up in m_rows; a missing key or an already deleted widget gives null,
// through the default Row or the QPointer.
QWidget *DynamicFormView::row(const QString &key) const
{
    return m_rows.value(key).row;
}
QWidget *DynamicFormView::control(const QString &key) const
{
    return m_rows.value(key).control;
}
QLabel *DynamicFormView::labelOf(const QString &key) const
{
    return m_rows.value(key).label;
}
QLabel *DynamicFormView::requiredMarkOf(const QString &key) const
{
    return m_rows.value(key).star;
}
QLabel *DynamicFormView::tipOf(const QString &key) const
{
    return m_rows.value(key).tip;
}
InsButton *DynamicFormView::settingButton(const QString &key) const
{
    return m_rows.value(key).setting;
}
InsButton *DynamicFormView::readButton(const QString &key) const
{
    return m_rows.value(key).read;
}
InsButton *DynamicFormView::scanWifiButton(const QString &key) const
{
    return m_rows.value(key).scanWifi;
}
