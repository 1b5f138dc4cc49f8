#include "settings_page_parts.h"

#include "widgets/ins_button.h"
#include "widgets/ins_button_group.h"

#include <QScrollArea>

namespace settingsview {

QScrollArea *scrollArea(QWidget *content, QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidget(content);
    return area;
}

InsButtonGroup *buttonRow(const QStringList &keys, const std::function<void(const QString &key)> &onPressed,
                          QWidget *parent)
{
    QList<QWidget *> buttons;
    for (const QString &key : keys) {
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
