/*
 * Makes a cancel button and a confirm button and opens the given body in a WidgetDialog between
 * them. Cancel rejects the dialog. Confirm runs submit, and the connection uses the body as its
 * context, so it ends when the body is destroyed.
 */
#include "gui/users/form_dialog.h"

#include "gui/theme/app_colors.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/widget_dialog.h"

WidgetDialog *openFormDialog(QWidget *window, QWidget *body, const QString &objectName,
                             std::function<void()> submit)
{
    InsButton::Options cancelOptions;
    cancelOptions.text = QStringLiteral("cancel");
    // Cancel is drawn in the field fill and body text colors, which sets it apart from confirm's
    // default look.
    cancelOptions.backgroundColor = AppColors::fieldFill();
    cancelOptions.textColor = AppColors::bodyText();
    auto *cancel = new InsButton(cancelOptions);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *confirm = new InsButton(QStringLiteral("confirm"));
    confirm->setObjectName(QStringLiteral("confirm"));
    WidgetDialog::Options options;
    options.width = 0.5;
    WidgetDialog *dialog = WidgetDialog::open(window, QString(), body, {cancel, confirm}, options);
    dialog->setObjectName(objectName);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &WidgetDialog::reject);
    // Confirm does not close the dialog; submit decides that.
    QObject::connect(confirm, &QPushButton::clicked, body, std::move(submit));
    return dialog;
}
