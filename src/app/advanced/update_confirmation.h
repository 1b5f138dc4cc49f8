#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

class AppContext;

// The question before a file goes to printers whose firmware, fonts or web pages it replaces:
// a wrong or half-sent file can leave a printer that no longer starts, so the person sees the
// file, its version (when its name carries one) and every printer before anything is sent.
// Firmware whose name names another model family than a selected printer's is asked about a
// second time, naming the printers that are not of that family.
namespace updateconfirmation {

// The version a file name carries: "V1.2.3" in "LX-203D_fw_V1.2.3.bin", "" when none.
QString versionInFileName(const QString &fileName);
// The family of a model: the letters before its number ("LX" for "LX-203D").
QString modelFamily(const QString &model);
// The families of `known` that `fileName` names ("RX" in "rx-80e_fw.bin", "LX" in "LX203.bin").
QStringList familiesNamedIn(const QString &fileName, const QStringList &known);

// Asks as described above for the printers `ids` of the connected-printer set; `type` is the
// download type ("firmware", "wifi firmware", "font", "webfile"). True when the person agreed
// to every question. `context` must outlive the call.
QCoro::Task<bool> confirmUpdate(AppContext &context, QString type, QString title, QString source,
                                QList<qint64> ids);

} // namespace updateconfirmation
