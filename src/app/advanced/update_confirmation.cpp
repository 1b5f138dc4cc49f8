/*
 * Builds the questions asked before a transfer to printers. Each id becomes a label and a model
 * family, and the file name may add a version to the first question. For firmware, the families
 * the file name mentions are compared with the targets' families to decide whether a second
 * question is needed. Both sides meet on the same uppercase letters: modelFamily takes a model's
 * leading letters, and familiesNamedIn looks for those letters followed by a digit.
 */
#include "app/advanced/update_confirmation.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "core/i18n/translator.h"
#include "core/storage/audit_trail.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace updateconfirmation {

namespace {

struct Target
{
    QString label; // "Dock 300 (SN LX2D0001)"
    QString family;
};

QList<Target> targets(AppContext &context, const QList<qint64> &ids)
{
    QList<Target> out;
    for (qint64 id : ids) {
        const std::optional<Item> item = context.printers().getPrinterInfoById(id);
        // An id the printer set does not know is still listed, by its number, with an empty
        // family. An empty family never matches a named one, so such a printer is always among
        // those the family warning names.
        if (!item) {
            out.append({QString::number(id), QString()});
            continue;
        }
        const TbDevice &record = item->deviceRecord;
        out.append(
            {AuditTrail::printerName(record.name, record.sn.value_or(QString())), modelFamily(record.model)});
    }
    return out;
}

QStringList knownFamilies(AppContext &context)
{
    QStringList families;
    for (const QString &model : context.systemConfig().modelNames()) {
        const QString family = modelFamily(model);
        // Models without leading letters give an empty family and are skipped; each family is
        // listed once.
        if (!family.isEmpty() && !families.contains(family))
            families.append(family);
    }
    return families;
}

bool isFirmware(const QString &type)
{
    return type == QLatin1String("firmware") || type == QLatin1String("wifi firmware");
}

} // namespace

QString versionInFileName(const QString &fileName)
{
    // A "V" (or "v") right before dotted numbers, not inside a word: "fw_V1.2.3", "V2.0".
    static const QRegularExpression version(QStringLiteral("(?<![A-Za-z])[Vv](\\d+(?:\\.\\d+)+)"));
    // Only the complete base name is searched, so the last suffix never joins the version:
    // "fw_v2.10.bin" gives "V2.10". "fwV2.1" gives nothing because a letter stands before the V,
    // and "V2" gives nothing because at least one dot is required.
    const QRegularExpressionMatch match = version.match(QFileInfo(fileName).completeBaseName());
    return match.hasMatch() ? QStringLiteral("V") + match.captured(1) : QString();
}

QString modelFamily(const QString &model)
{
    static const QRegularExpression letters(QStringLiteral("^\\s*([A-Za-z]+)"));
    // Without leading letters there is no match and captured() gives "", so "203D" has no family;
    // "lx-203d" gives "LX".
    return letters.match(model).captured(1).toUpper();
}

QStringList familiesNamedIn(const QString &fileName, const QStringList &known)
{
    QStringList named;
    const QString name = QFileInfo(fileName).fileName();
    for (const QString &family : known) {
        // The family's letters as a word of their own, followed by the model number.
        const QRegularExpression pattern(QStringLiteral("(?<![A-Za-z])") + QRegularExpression::escape(family)
                                             + QStringLiteral("[-_ ]?\\d"),
                                         QRegularExpression::CaseInsensitiveOption);
        // With "LX" the pattern matches "LX203.bin" and "lx_203.bin", but not "MLX203.bin" or
        // "LXA1.bin".
        if (pattern.match(name).hasMatch())
            named.append(family);
    }
    return named;
}

QCoro::Task<bool> confirmUpdate(AppContext &context, QString type, QString title, QString source,
                                QList<qint64> ids)
{
    const QString fileName = QFileInfo(source).fileName();
    const QList<Target> printers = targets(context, ids);
    QStringList labels;
    for (const Target &target : printers)
        labels.append(target.label);
    QString file = QLatin1Char('"') + fileName + QLatin1Char('"');
    const QString version = versionInFileName(fileName);
    if (!version.isEmpty())
        file = trKey(QStringLiteral("updateFileVersion"))
                   .replace(QStringLiteral("{file}"), file)
                   .replace(QStringLiteral("{version}"), version);
    const QString question = trKey(QStringLiteral("confirmUpdate"))
                                 .replace(QStringLiteral("{kind}"), AuditTrail::transferKind(type))
                                 .replace(QStringLiteral("{file}"), file)
                                 .replace(QStringLiteral("{count}"), QString::number(printers.size()))
                                 .replace(QStringLiteral("{names}"), labels.join(QStringLiteral(", ")));
    Feedback &feedback = context.feedback();
    // Declining ends everything. Only the two firmware types go on to the family check.
    if (!co_await feedback.confirm(title, question))
        co_return false;
    if (!isFirmware(type))
        co_return true;
    const QStringList named = familiesNamedIn(fileName, knownFamilies(context));
    if (named.isEmpty())
        co_return true;
    QStringList others;
    for (const Target &target : printers)
        if (!named.contains(target.family))
            others.append(target.label);
    // When every target belongs to a named family, the second question is skipped; otherwise its
    // answer is the result.
    if (others.isEmpty())
        co_return true;
    const QString warning
        = trKey(QStringLiteral("confirmUpdateFamily"))
              .replace(QStringLiteral("{file}"), QLatin1Char('"') + fileName + QLatin1Char('"'))
              .replace(QStringLiteral("{family}"), named.join(QStringLiteral("/")))
              .replace(QStringLiteral("{names}"), others.join(QStringLiteral(", ")));
    co_return co_await feedback.confirm(title, warning);
}

} // namespace updateconfirmation
