#pragma once

#include <QString>

#include <functional>

class QWidget;
class WidgetDialog;

// Opens the body of a form dialog (an account, a group) in a WidgetDialog half the window wide
// with the buttons "cancel", which closes it, and "confirm", which runs `submit`. The form
// closes the dialog itself (accept()) once it saved; a failed save leaves it open.
WidgetDialog *openFormDialog(QWidget *window, QWidget *body, const QString &objectName,
                             std::function<void()> submit);
