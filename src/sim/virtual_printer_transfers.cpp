/*
 * Simulates a printer receiving files, driven by a clock rather than by timers. startTransfer
 * checks the request and the file, records the file's size, stamp and (for small files) digest,
 * works out how long the transfer lasts at the configured rate, and logs it as "running" in a
 * capped download list. advanceTransfer derives progress from elapsed clock time whenever
 * startTransfer or transferProgress calls it, and moves the transfer to failed or done. On done,
 * finishTransfer changes the simulated setup according to the transfer type, and transferProgress
 * reports the state as a code and value object.
 */
#include "sim/virtual_printer.h"

#include "sim/virtual_printer_detail.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace vesmar::sim {

using printer_detail::appendCapped;
using printer_detail::sha256;

namespace {

// Cap handed to appendCapped for m_downloads.
constexpr int kDownloadRecords = 20;

const QStringList &transferTypes()
{
    // Names startTransfer accepts, compared after the request's type is lower-cased, so "Firmware"
    // matches too; finishTransfer has no branch for "font" or "webfile", so these complete without
    // changing the setup.
    static const QStringList types {QStringLiteral("firmware"),      QStringLiteral("wifi firmware"),
                                    QStringLiteral("font"),          QStringLiteral("webfile"),
                                    QStringLiteral("image"),         QStringLiteral("template"),
                                    QStringLiteral("auto template"), QStringLiteral("vector font")};
    return types;
}

// What changes when a file is rewritten or replaced: its size, its modification time and
// the time its inode last changed ("" when there is no such file).
QString fileStamp(const QString &path)
{
    const QFileInfo info(path);
    // A directory or missing path gives "", so a file removed during a transfer no longer matches
    // the stamp taken at its start.
    if (!info.isFile())
        return {};
    return QStringLiteral("%1/%2/%3")
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(info.metadataChangeTime().toMSecsSinceEpoch());
}

// Files up to this size get a digest in the transfer record (tests compare contents; a
// fleet of large transfers should not wait for hashing).
constexpr qint64 kDigestLimit = 256 * 1024;

// The firmware version a file carries in its name ("main_V2.4.0.bin" gives V2.4.0); the
// base name when it has none.
QString versionFromFileName(const QString &fileName)
{
    // An optional V followed by digit groups with at least one dot: "fw_3.1.bin" gives V3.1, while
    // "fw10.bin" has no dot in its number and gives "fw10".
    static const QRegularExpression pattern(QStringLiteral("[Vv]?(\\d+(?:\\.\\d+)+)"));
    const QFileInfo info(fileName);
    // completeBaseName drops only the last suffix, so the dots inside the version survive.
    const QRegularExpressionMatch m = pattern.match(info.completeBaseName());
    return m.hasMatch() ? QStringLiteral("V") + m.captured(1) : info.completeBaseName();
}

} // namespace

// ---------------------------------------------------------------------------- transfers

PrinterOutcome VirtualPrinter::startTransfer(const QJsonObject &params, qint64 defaultRate)
{
    PrinterOutcome out;
    // Brings an earlier transfer up to date first, so one whose time has passed is done or failed
    // and no longer counts as running in the check below.
    advanceTransfer();
    const QString type = params.value(QLatin1String("type")).toString().toLower();
    const QString path = params.value(QLatin1String("path")).toString();
    const auto fail = [&](int code, const QString &msg) {
        out.code = code;
        out.msg = msg;
        return out;
    };
    // Checks run in this order: busy fault, running transfer, type, readable file, empty file; the
    // first that fails sets the outcome's code and message.
    if (m_setup.faults.busy)
        return fail(701, QStringLiteral("printer busy"));
    if (m_transfer && m_transfer->state == Transfer::State::Running)
        return fail(701, QStringLiteral("a transfer is already running"));
    if (!transferTypes().contains(type))
        return fail(741, QStringLiteral("unknown transfer type \"%1\"").arg(type));
    const QFileInfo info(path);
    QFile file(path);
    // The file opened here is also the one read for the digest below.
    if (path.isEmpty() || !info.isFile() || !file.open(QIODevice::ReadOnly))
        return fail(-20, QStringLiteral("cannot read the file \"%1\"").arg(path));
    if (info.size() == 0)
        return fail(707, QStringLiteral("the file is empty"));

    Transfer transfer;
    transfer.params = params;
    transfer.type = type;
    transfer.fileName = info.fileName();
    transfer.path = info.absoluteFilePath();
    // A real service streams the file while the transfer runs: the end of the transfer
    // notices a file that was replaced or removed under it.
    transfer.stamp = fileStamp(transfer.path);
    // Files above kDigestLimit keep sha256 at its default value, and so does their download
    // record.
    if (info.size() <= kDigestLimit)
        transfer.sha256 = sha256(file.readAll());
    transfer.size = info.size();
    transfer.startMs = m_clock->nowMs();
    // The rate is in bytes per second. The setup's rate wins when positive; otherwise defaultRate
    // is used, raised to at least 1 so the division cannot be by zero. The duration rounds up:
    // 1000 bytes at 300 gives (1000000 + 299) / 300 = 3334 ms.
    const qint64 rate = m_setup.downloadRate > 0 ? m_setup.downloadRate : qMax<qint64>(1, defaultRate);
    transfer.durationMs = (transfer.size * 1000 + rate - 1) / rate;
    // A percentage at which advanceTransfer fails the transfer; a negative value never triggers.
    transfer.failAt = m_setup.faults.downloadFailAt;
    m_transfer = transfer;
    // The record starts as "running"; setResult in advanceTransfer later rewrites the newest
    // running record with the outcome.
    appendCapped(m_downloads,
                 QJsonObject {{QStringLiteral("seq"), qint64(m_clock->nextSeq())},
                              {QStringLiteral("type"), type},
                              {QStringLiteral("fileName"), transfer.fileName},
                              {QStringLiteral("size"), transfer.size},
                              {QStringLiteral("sha256"), transfer.sha256},
                              {QStringLiteral("durationMs"), transfer.durationMs},
                              {QStringLiteral("params"), params},
                              {QStringLiteral("result"), QStringLiteral("running")}},
                 kDownloadRecords);
    return out;
}

void VirtualPrinter::advanceTransfer()
{
    // Done and Failed are final: nothing more happens until startTransfer replaces the transfer.
    if (!m_transfer || m_transfer->state != Transfer::State::Running)
        return;
    Transfer &t = *m_transfer;
    const qint64 elapsed = m_clock->nowMs() - t.startMs;
    // A duration of zero or less counts as complete; otherwise the percent is capped at 100, e.g.
    // 1667 ms into 3334 ms gives 50.
    const int percent = t.durationMs <= 0 ? 100 : int(qMin<qint64>(100, elapsed * 100 / t.durationMs));
    // Walks from newest to oldest and changes only the first "running" record found; array
    // elements are values, so the record is copied, changed and stored back.
    const auto setResult = [&](const QString &result, const QString &error = QString()) {
        for (qsizetype i = m_downloads.size() - 1; i >= 0; --i) {
            QJsonObject record = m_downloads[i].toObject();
            if (record.value(QLatin1String("result")) == QLatin1String("running")) {
                record.insert(QStringLiteral("result"), result);
                if (!error.isEmpty())
                    record.insert(QStringLiteral("error"), error);
                m_downloads[i] = record;
                break;
            }
        }
    };
    // The injected failure is checked before completion, so failAt 0 fails the transfer at its
    // first advance, and failAt 100 fails it exactly when it would otherwise finish.
    if (t.failAt >= 0 && percent >= t.failAt) {
        t.state = Transfer::State::Failed;
        t.failedAt = t.failAt;
        setResult(QStringLiteral("failed"));
    } else if (elapsed >= t.durationMs && fileStamp(t.path) != t.stamp) {
        t.state = Transfer::State::Failed;
        t.failedAt = 99;
        setResult(QStringLiteral("failed"),
                  QStringLiteral("the file was changed or removed during the transfer"));
    } else if (elapsed >= t.durationMs) {
        t.state = Transfer::State::Done;
        finishTransfer();
        setResult(QStringLiteral("done"));
    }
}

void VirtualPrinter::finishTransfer()
{
    // Only called from advanceTransfer while m_transfer holds a completed transfer.
    const Transfer &t = *m_transfer;
    // Removing an earlier entry of the same name before appending leaves a re-sent file listed
    // once, at the end.
    const auto addFile = [&](const QString &category) {
        QStringList &files = m_setup.files[category];
        files.removeAll(t.fileName);
        files << t.fileName;
    };
    if (t.type == QLatin1String("firmware")) {
        m_setup.fw = versionFromFileName(t.fileName);
    } else if (t.type == QLatin1String("wifi firmware")) {
        m_setup.wifiFw = versionFromFileName(t.fileName);
    } else if (t.type == QLatin1String("image")) {
        if (m_model->receiptImages) {
            // A stored raster image gets the lowest free two-digit key code.
            for (int n = 1; n < 100; ++n) {
                const QString code = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
                if (!m_setup.images.contains(code)) {
                    m_setup.images << code;
                    m_setup.images.sort();
                    break;
                }
            }
        } else {
            addFile(QStringLiteral("bitmaps"));
        }
    } else if (t.type == QLatin1String("template")) {
        addFile(QStringLiteral("labels"));
    } else if (t.type == QLatin1String("auto template")) {
        addFile(QStringLiteral("autoform"));
    } else if (t.type == QLatin1String("vector font")) {
        addFile(QStringLiteral("fonts"));
    }
}

std::optional<QJsonObject> VirtualPrinter::transferProgress()
{
    // Advances first, so a transfer whose time has passed is reported as done or failed rather
    // than as running.
    advanceTransfer();
    if (!m_transfer)
        return std::nullopt;
    const Transfer &t = *m_transfer;
    switch (t.state) {
    case Transfer::State::Running: {
        const qint64 elapsed = m_clock->nowMs() - t.startMs;
        // A running transfer reports at most 99, so 100 is reported only in the Done state.
        const qint64 percent = t.durationMs <= 0 ? 99 : qMin<qint64>(99, elapsed * 100 / t.durationMs);
        return QJsonObject {{QStringLiteral("code"), 702},
                            {QStringLiteral("value"), QString::number(percent)}};
    }
    case Transfer::State::Done:
        return QJsonObject {{QStringLiteral("code"), 0}, {QStringLiteral("value"), QStringLiteral("100")}};
    case Transfer::State::Failed:
        return QJsonObject {{QStringLiteral("code"), 706},
                            {QStringLiteral("value"), QString::number(t.failedAt)}};
    }
    return std::nullopt;
}

} // namespace vesmar::sim
