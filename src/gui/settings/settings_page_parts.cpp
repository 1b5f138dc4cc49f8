/*
 * Holds the builders the settings pages share. scrollArea wraps a page's content in a frameless
 * area that resizes the content to fit. targetLine makes a plain-text label that lists the
 * selected printers and follows changes to them. buttonRow turns a list of keys into a centred
 * InsButtonGroup whose buttons report their key when clicked.
 */
#include "gui/settings/settings_page_parts.h"

#include "gui/widgets/ins_button.h"
#include "gui/widgets/ins_button_group.h"

#include "app/common/app_context.h"
#include "app/settings/settings_common.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"

#include <QLabel>
#include <QScrollArea>

namespace settingsview {

QScrollArea *scrollArea(QWidget *content, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    // With widgetResizable the content follows the viewport width. The horizontal bar appears only
    // when the content's minimum width is wider than the viewport.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidget(content);
    return area;
}

QLabel *targetLine(AppContext &context, QWidget *parent)
{
    auto *line = new QLabel(parent);
    line->setObjectName(QStringLiteral("targetPrinters"));
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);
    HttpApi *printers = &context.printers();
    // The text is set once now and again on each connectPrinterCount. The label is the
    // connection's context, so the connection ends when the label is destroyed.
    const auto update = [line, printers] { line->setText(settings::selectedPrintersText(*printers)); };
    update();
    QObject::connect(printers, &HttpApi::connectPrinterCount, line, update);
    Scale::watch(line, [line] { AppTextStyle::sectionTitle().applyTo(line); });
    return line;
}

InsButtonGroup *buttonRow(const QStringList &keys, const std::function<void(const QString &key)> &onPressed,
                          QWidget *parent)
{
    QList<QWidget *> buttons;
    for (const QString &key : keys) {
        // Each button is named after its key, which is how the pages find it again. onPressed is
        // copied into every click lambda, so it outlives this call.
        auto *button = new InsButton(key);
        button->setObjectName(key);
        QObject::connect(button, &QPushButton::clicked, button, [onPressed, key] { onPressed(key); });
        buttons.append(button);
    }
    InsButtonGroup::Options options;
    options.alignment = Qt::AlignHCenter;
    options.width = 500;
    auto *row = new InsButtonGroup(buttons, options, parent);
    row->setObjectName(QStringLiteral("buttonRow"));
    return row;
}

} // namespace settingsview
