#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class AppContext;
class InsButtonGroup;
class QLabel;
class QScrollArea;

// Pieces shared by the settings pages.
namespace settingsview {

// A vertical scroll area over the page's content, on the page background.
QScrollArea *scrollArea(QWidget *content, QWidget *parent);
// The line at the top of a printer page that says which printer (or how many) the page acts
// on; it follows the selection.
QLabel *targetLine(AppContext &context, QWidget *parent);
// The centred button row under a form (500 wide): one button per key, named after its key;
// a press calls `onPressed` with the key.
InsButtonGroup *buttonRow(const QStringList &keys, const std::function<void(const QString &key)> &onPressed,
                          QWidget *parent = nullptr);

} // namespace settingsview
