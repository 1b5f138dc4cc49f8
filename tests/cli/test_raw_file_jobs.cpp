// vesmar-cli raw send / raw read and files list / download / print / delete / delete-all, run
// as the built program against a vesmar-sim program: each with a printer that does not open
// beside one that works, the bytes and files that reach the printers, the lines printed and
// the exit codes, and bad usage refused before anything is sent.

#include "core/codec/custom_instruction.h"
#include "support/sim_process.h"
#include "support/temp_base.h"

#include "cli_run.h"
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

using Run = CliRun;

// There are three USB printers. P1 is a label model holding files in four categories, R1 is a
// receipt model holding images at top level, and OFF carries an offline fault, so it never opens.
QJsonArray fleet()
{
    return QJsonArray {
        QJsonObject {{"sn", "P1"},
                     {"name", "P1"},
                     {"model", "LX-203D"},
                     {"interface", "USB"},
                     {"files",
                      QJsonObject {{"bitmaps", QJsonArray {"a.bmp", "notes.txt"}},
                                   {"labels", QJsonArray {"ship.lbl", "box.lbl"}},
                                   {"autoform", QJsonArray {}},
                                   {"fonts", QJsonArray {"Sans.ttf", "Mono.ttf"}}}}},
        QJsonObject {{"sn", "R1"},
                     {"name", "R1"},
                     {"model", "RX-80E"},
                     {"interface", "USB"},
                     {"images", QJsonArray {"01", "AB"}}},
        QJsonObject {{"sn", "OFF"},
                     {"name", "OFF"},
                     {"model", "LX-203D"},
                     {"interface", "USB"},
                     {"faults", QJsonObject {{"offline", true}}}},
    };
}

// "1b 40" / "1B40" -> "1b40".
QString compact(const QString &hex)
{
    // Dropping whitespace and lowercasing lets the simulator's hex notation, blanks or capitals
    // included, be compared with QByteArray::toHex output.
    QString out;
    for (const QChar c : hex)
        if (!c.isSpace())
            out.append(c.toLower());
    return out;
}

} // namespace

class TestRawFileJobs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(QFile::exists(vesmarCliPath()), "build the vesmar-cli target first"); }

    void init()
    {
        m_fleet = std::make_unique<CliFleet>();
        // The model configurations the jobs serve the printers with.
        QVERIFY(m_fleet->start(fleet(), CliFleet::Models::Samples));
    }

    void cleanup() { m_fleet.reset(); }

    // The bytes each way of giving data writes; the printer that does not open fails on
    // its own line and makes the exit code 1.
    void rawSend_data()
    {
        QTest::addColumn<QStringList>("data");
        QTest::addColumn<QByteArray>("written");
        // Blanks and the line break inside --hex are ignored and the case is folded, so "1b
        // 40\n0D0a" gives the four bytes 1b 40 0d 0a.
        QTest::newRow("hex with blanks and a line break")
            << QStringList {"--hex", "1b 40\n0D0a"} << QByteArray::fromHex("1b400d0a");
        // A and B are 41 and 42 in both encodings. The Chinese character takes two bytes in GBK,
        // the default, and three bytes with --encoding utf8.
        QTest::newRow("text in GBK") << QStringList {"--text", u"AB中"_s} << QByteArray::fromHex("4142d6d0");
        QTest::newRow("text in UTF-8")
            << QStringList {"--text", u"AB中"_s, "--encoding", "utf8"} << QByteArray::fromHex("4142e4b8ad");
        QTest::newRow("binary file") << QStringList {"--file", "@bin"}
                                     << QByteArray::fromHex("00ff1b40c8d60a");
    }
    void rawSend()
    {
        QFETCH(QStringList, data);
        QFETCH(QByteArray, written);
        // For the file row, the expected bytes are written to job.bin in the base folder and that
        // path replaces the "@bin" argument. The file then holds exactly what P1 should receive.
        if (data.value(1) == u"@bin"_s) {
            const QString path = m_fleet->base.filePath(u"job.bin"_s);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(written);
            file.close();
            data[1] = path;
        }
        const Run run = cli(QStringList {"raw", "send"} + data
                            + QStringList {"--printer", "usb:P1", "--printer", "usb:OFF"});
        // P1 succeeds but OFF fails, and a single failing printer is enough to make the exit code
        // 1.
        QCOMPARE(run.exitCode, 1);
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), u"usb:P1\tok"_s);
        // "usb:OFF\tfailed\t" is 15 characters long, so a size above 16 demands a reason of at
        // least two characters after it.
        QVERIFY2(lines.at(1).startsWith(u"usb:OFF\tfailed\t"_s) && lines.at(1).size() > 16,
                 qPrintable(lines.at(1)));
        const QJsonArray jobs = m_fleet->sim->printer("P1").value("jobs").toArray();
        // One short send becomes exactly one job on P1, and its data must match the expected bytes
        // exactly.
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(compact(jobs.first().toObject().value("data").toString()),
                 QString::fromLatin1(written.toHex()));
    }

    // A file bigger than one piece goes as several write tasks, in order, that together
    // hold every byte; with --read the answer follows the last piece.
    void rawSendFileInPieces()
    {
        QByteArray bytes(150000, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7 + i / 251) & 0xff);
        const QString path = m_fleet->base.filePath(u"big.prn"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const Run run = cli({"raw", "send", "--file", path, "--printer", "usb:P1", "--printer", "usb:OFF"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.startsWith(u"usb:P1\tok\n"_s), qPrintable(run.out));
        const QJsonArray jobs = m_fleet->sim->printer("P1").value("jobs").toArray();
        // More than one job proves the file was split. The concatenation below proves that the
        // pieces arrived in order and with nothing lost.
        QVERIFY2(jobs.size() > 1, qPrintable(QString::number(jobs.size())));
        QString sent;
        for (const QJsonValue &job : jobs)
            sent += compact(job.toObject().value("data").toString());
        QCOMPARE(sent, QString::fromLatin1(bytes.toHex()));
    }

    // Send and receive prints the answer as hex; read prints what the printer has ready,
    // nothing ready included.
    void rawReadAndAnswer()
    {
        // The dpi query comes from the codec's own instruction table, so the test sends exactly
        // what the console would send.
        const QString dpiQuery = *getVal(u"dpi"_s);
        const Run asked = cli(
            {"raw", "send", "--hex", dpiQuery, "--read", "--printer", "usb:OFF", "--printer", "usb:P1"});
        QCOMPARE(asked.exitCode, 1);
        const QStringList lines = asked.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).startsWith(u"usb:OFF\tfailed\t"_s));
        // "203" and its terminating zero.
        QCOMPARE(lines.at(1), u"usb:P1\tok\t32303300"_s);

        // The simulator's reply carries no "error" key when the change was accepted. These bytes
        // then wait on P1 for the next read.
        QVERIFY(!m_fleet->sim->changePrinter("P1", {{"pendingOutput", "aa bb cc"}}).contains("error"));
        const Run ready = cli({"raw", "read", "--printer", "usb:P1"});
        QCOMPARE(ready.exitCode, 0);
        QCOMPARE(ready.out, u"usb:P1\tok\taabbcc\n"_s);
        // The first read consumed the pending bytes, so this one gets nothing. That still counts
        // as "ok", with an empty field after the tab.
        const Run nothing = cli({"raw", "read", "--printer", "usb:P1"});
        QCOMPARE(nothing.exitCode, 0);
        QCOMPARE(nothing.out, u"usb:P1\tok\t\n"_s);
        const Run failing = cli({"raw", "read", "--printer", "usb:OFF"});
        QCOMPARE(failing.exitCode, 1);
        QVERIFY2(failing.out.startsWith(u"usb:OFF\tfailed\t"_s), qPrintable(failing.out));
    }

    // An answer damaged on its way (a piece that is no byte) is a failure with that reason,
    // never "ok" with bytes the printer did not send nor "model not supported".
    void damagedAnswer_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("send and read") << QStringList {"raw", "send", "--hex", *getVal(u"dpi"_s), "--read"};
        QTest::newRow("read") << QStringList {"raw", "read"};
        QTest::newRow("status") << QStringList {"status"};
    }
    void damagedAnswer()
    {
        QFETCH(QStringList, arguments);
        // Pending bytes plus a fault that corrupts answers mean every row meets a damaged answer.
        // This covers the status command as well as both raw verbs.
        QVERIFY(!m_fleet->sim->changePrinter("P1", {{"pendingOutput", "aa bb cc"}}).contains("error"));
        QVERIFY(!m_fleet->sim->changePrinter("P1", {{"faults", QJsonObject {{"corrupt", "nonhex"}}}})
                     .contains("error"));
        const Run run = cli(arguments + QStringList {"--printer", "usb:P1"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.startsWith(u"usb:P1\tfailed\t"_s), qPrintable(run.out));
        QVERIFY2(run.out.contains(u"answer could not be read"_s), qPrintable(run.out));
    }

    // One name per line for each category, an empty list included; a category the model
    // does not offer, and the printer that does not open, fail with their line.
    void filesList_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("printer");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        // The simulator holds notes.txt among the bitmaps as well, but only a.bmp is expected in
        // the listing.
        QTest::newRow("bitmaps") << "bitmaps"
                                 << "usb:P1" << 0 << "a.bmp\n";
        QTest::newRow("labels") << "labels"
                                << "usb:P1" << 0 << "ship.lbl\nbox.lbl\n";
        QTest::newRow("autoform, empty") << "autoform"
                                         << "usb:P1" << 0 << "";
        QTest::newRow("fonts") << "fonts"
                               << "usb:P1" << 0 << "Sans.ttf\nMono.ttf\n";
        QTest::newRow("receipt images") << "images"
                                        << "usb:R1" << 0 << "01\nAB\n";
        // Category support depends on the model. A label model has no images and a receipt model
        // has no fonts, so both fail with the same reason line.
        QTest::newRow("images of a label printer")
            << "images"
            << "usb:P1" << 1 << "usb:P1\tfailed\tThis printer's model offers no files of this kind\n";
        QTest::newRow("fonts of a receipt printer")
            << "fonts"
            << "usb:R1" << 1 << "usb:R1\tfailed\tThis printer's model offers no files of this kind\n";
        QTest::newRow("printer that does not open") << "labels"
                                                    << "usb:OFF" << 1 << "usb:OFF\tfailed\t";
    }
    void filesList()
    {
        QFETCH(QString, category);
        QFETCH(QString, printer);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        const Run run = cli({"files", "list", category, "--printer", printer});
        QCOMPARE(run.exitCode, exitCode);
        // When the printer does not open, the reason text varies, so rows ending in a tab check
        // only that prefix and the final newline.
        if (out.endsWith(u'\t'))
            QVERIFY2(run.out.startsWith(out) && run.out.endsWith(u'\n'), qPrintable(run.out));
        else
            QCOMPARE(run.out, out);
    }

    // Print, delete one and delete all reach the printer; a name the printer does not hold
    // and the printer that does not open fail.
    void filesPrintDelete_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("action"); // what the simulator counts, once per file
        QTest::addColumn<int>("times");
        QTest::addColumn<QString>("listAfter");
        QTest::newRow("print a label") << QStringList {"print", "labels", "box.lbl"} << "P1"
                                       << "ok"
                                       << "print" << 1 << "ship.lbl\nbox.lbl\n";
        QTest::newRow("delete a font") << QStringList {"delete", "fonts", "Mono.ttf"} << "P1"
                                       << "ok"
                                       << "delete" << 1 << "Sans.ttf\n";
        QTest::newRow("delete all labels") << QStringList {"delete-all", "labels"} << "P1"
                                           << "ok"
                                           << "delete" << 2 << "";
        QTest::newRow("print a receipt image") << QStringList {"print", "images", "AB"} << "R1"
                                               << "ok"
                                               << "" << 0 << "01\nAB\n";
        QTest::newRow("delete a receipt image") << QStringList {"delete", "images", "01"} << "R1"
                                                << "ok"
                                                << "" << 0 << "AB\n";
        QTest::newRow("delete all receipt images") << QStringList {"delete-all", "images"} << "R1"
                                                   << "ok"
                                                   << "" << 0 << "";
        QTest::newRow("name not on the printer") << QStringList {"delete", "labels", "nope.lbl"} << "P1"
                                                 << "failed\tThe printer holds no file of that name"
                                                 << "" << 0 << "ship.lbl\nbox.lbl\n";
        QTest::newRow("printer that does not open") << QStringList {"print", "labels", "box.lbl"} << "OFF"
                                                    << "failed\t"
                                                    << "" << 0 << "";
    }
    void filesPrintDelete()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, printer);
        QFETCH(QString, result);
        QFETCH(QString, action);
        QFETCH(int, times);
        QFETCH(QString, listAfter);
        const QString printerArg = u"usb:"_s + printer;
        // Receipt images live under the printer's top-level "images" key and other files under
        // "files", so the category decides which key is snapshotted and compared.
        const bool receipt = arguments.value(1) == u"images"_s;
        const QJsonValue before = m_fleet->sim->printer(printer).value(receipt ? "images" : "files");
        // Receipt-image actions are not counted under "actions" (their action is empty). Instead,
        // the growth of the job list shows that they reached R1.
        const int jobsBefore = m_fleet->sim->printer(printer).value("jobs").toArray().size();
        const Run run = cli(QStringList {"files"} + arguments + QStringList {"--printer", printerArg});
        const bool ok = result == u"ok"_s;
        QCOMPARE(run.exitCode, ok ? 0 : 1);
        // Every row must print exactly one line: the printer, a tab, and the expected result.
        QVERIFY2(run.out.startsWith(printerArg + u'\t' + result) && run.out.count(u'\n') == 1,
                 qPrintable(run.out));
        if (!action.isEmpty())
            QCOMPARE(m_fleet->sim->printer(printer)
                         .value("counters")
                         .toObject()
                         .value("actions")
                         .toObject()
                         .value(action)
                         .toInt(),
                     times);
        if (receipt && ok)
            QVERIFY(m_fleet->sim->printer(printer).value("jobs").toArray().size() > jobsBefore);
        // A failed action must leave the printer's files exactly as they were before the run.
        if (!ok)
            QCOMPARE(m_fleet->sim->printer(printer).value(receipt ? "images" : "files"), before);
        // OFF cannot be listed, so the listing check runs only for printers that open. It shows
        // what print or delete left behind, and a print removes nothing.
        if (printer != u"OFF"_s) {
            const Run list = cli({"files", "list", arguments.value(1), "--printer", printerArg});
            QCOMPARE(list.exitCode, 0);
            QCOMPARE(list.out, listAfter);
        }
    }

    // A download to two printers of one model, one that does not open and one whose model
    // offers no such files: the file on the working printers, the others failed.
    void filesDownload()
    {
        const QString path = m_fleet->base.filePath(u"new.lbl"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A 3000-byte file of one repeated byte is enough to move through the download path to P1.
        file.write(QByteArray(3000, 'L'));
        file.close();
        const Run run = cli({"files", "download", "template", path, "--printer", "usb:P1", "--printer",
                             "usb:OFF", "--printer", "usb:R1"});
        QCOMPARE(run.exitCode, 1);
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), u"usb:P1\tok"_s);
        QVERIFY(lines.at(1).startsWith(u"usb:OFF\tfailed\t"_s));
        QCOMPARE(lines.at(2), u"usb:R1\tfailed\tThis printer's model offers no files of this kind"_s);
        const QJsonArray downloads = m_fleet->sim->printer("P1").value("downloads").toArray();
        QCOMPARE(downloads.size(), 1);
        // The simulator records the file under its base name, not under the full path from the
        // base folder, and marks the transfer as done.
        QCOMPARE(downloads.first().toObject().value("fileName").toString(), u"new.lbl"_s);
        QCOMPARE(downloads.first().toObject().value("result").toString(), u"done"_s);
        const Run list = cli({"files", "list", "labels", "--printer", "usb:P1"});
        QVERIFY2(list.out.split(u'\n').contains(u"new.lbl"_s), qPrintable(list.out));

        // A transfer that breaks off halfway is the printer's failure.
        m_fleet->sim->changePrinter("P1", {{"faults", QJsonObject {{"downloadFailAt", 50}}}});
        const Run broken = cli({"files", "download", "font", path, "--printer", "usb:P1"});
        QCOMPARE(broken.exitCode, 1);
        QVERIFY2(broken.out.startsWith(u"usb:P1\tfailed\t"_s), qPrintable(broken.out));
    }

    void badUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("raw without a verb") << QStringList {"raw", "--printer", "usb:P1"};
        QTest::newRow("raw write") << QStringList {"raw", "write", "--hex", "1b", "--printer", "usb:P1"};
        QTest::newRow("send without data") << QStringList {"raw", "send", "--printer", "usb:P1"};
        QTest::newRow("send with two kinds of data")
            << QStringList {"raw", "send", "--hex", "1b", "--text", "a", "--printer", "usb:P1"};
        QTest::newRow("malformed hex") << QStringList {"raw", "send", "--hex", "1b 4", "--printer", "usb:P1"};
        QTest::newRow("not hex") << QStringList {"raw", "send", "--hex", "zz", "--printer", "usb:P1"};
        QTest::newRow("unknown encoding")
            << QStringList {"raw", "send", "--text", "a", "--encoding", "latin1", "--printer", "usb:P1"};
        QTest::newRow("encoding without text")
            << QStringList {"raw", "send", "--hex", "1b", "--encoding", "utf8", "--printer", "usb:P1"};
        QTest::newRow("missing file")
            << QStringList {"raw", "send", "--file", "/nonexistent/x.prn", "--printer", "usb:P1"};
        QTest::newRow("send without printer") << QStringList {"raw", "send", "--hex", "1b"};
        // Reading and listing take exactly one printer, so naming two of them counts as bad usage,
        // unlike send.
        QTest::newRow("read of two printers")
            << QStringList {"raw", "read", "--printer", "usb:P1", "--printer", "usb:R1"};
        QTest::newRow("read with data") << QStringList {"raw", "read", "--hex", "1b", "--printer", "usb:P1"};
        QTest::newRow("files without a verb") << QStringList {"files", "--printer", "usb:P1"};
        QTest::newRow("unknown category") << QStringList {"files", "list", "pictures", "--printer", "usb:P1"};
        QTest::newRow("list of two printers")
            << QStringList {"files", "list", "labels", "--printer", "usb:P1", "--printer", "usb:R1"};
        QTest::newRow("print without a name")
            << QStringList {"files", "print", "labels", "--printer", "usb:P1"};
        QTest::newRow("print a font")
            << QStringList {"files", "print", "fonts", "Sans.ttf", "--printer", "usb:P1"};
        QTest::newRow("delete-all with a name")
            << QStringList {"files", "delete-all", "labels", "ship.lbl", "--printer", "usb:P1"};
        // "labels" names a category for list, but it is not a kind accepted by download.
        QTest::newRow("download of an unknown kind")
            << QStringList {"files", "download", "labels", "/etc/hostname", "--printer", "usb:P1"};
        QTest::newRow("download of a missing file")
            << QStringList {"files", "download", "template", "/nonexistent/a.lbl", "--printer", "usb:P1"};
        QTest::newRow("malformed printer") << QStringList {"files", "list", "labels", "--printer", "lpt:1"};
    }
    void badUsage()
    {
        QFETCH(QStringList, arguments);
        const Run run = cli(arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.startsWith(u"vesmar-cli: "_s), qPrintable(run.err));
        for (const char *sn : {"P1", "R1"}) {
            // Neither printer that could open was opened or given any job, so every refusal came
            // before any contact.
            QCOMPARE(m_fleet->sim->taskCount(QString::fromLatin1(sn), u"PrinterOpen"_s), 0);
            QCOMPARE(m_fleet->sim->printer(QString::fromLatin1(sn)).value("jobs").toArray().size(), 0);
        }
    }

    // Input that fails every printer alike is refused with its reason before any printer
    // is opened: a name a printer command cannot carry, a file that is no regular file (a
    // FIFO would block the reader), an address written as other readers read it differently.
    // "@NAME" is a small file in the base folder, "@fifo:NAME" a FIFO there.
    void refusedBeforeOpening_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        QTest::newRow("download of a name with a line break")
            << QStringList {"files", "download", "template", "@two\nlines.lbl", "--printer", "usb:P1"}
            << "cannot be used on a printer";
        QTest::newRow("download of a name with a quotation mark")
            << QStringList {"files", "download", "template", "@say\"hi\".lbl", "--printer", "usb:P1"}
            << "cannot be used on a printer";
        QTest::newRow("download of a FIFO")
            << QStringList {"files", "download", "template", "@fifo:pipe.lbl", "--printer", "usb:P1"}
            << "cannot read the file";
        QTest::newRow("firmware from a FIFO")
            << QStringList {"update", "firmware", "@fifo:main.bin", "--printer", "usb:P1"}
            << "cannot read the file";
        QTest::newRow("raw send of a FIFO")
            << QStringList {"raw", "send", "--file", "@fifo:job.prn", "--printer", "usb:P1"}
            << "cannot read the file";
        QTest::newRow("hexadecimal address")
            << QStringList {"files", "list", "labels", "--printer", "net:0x7f.1.1.1"} << "no IPv4 address";
    }
    void refusedBeforeOpening()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        // Arguments starting with "@" are turned into real paths in the base folder before the
        // run. The "@fifo:" ones become named pipes and the rest become small regular files.
        for (QString &argument : arguments) {
            if (!argument.startsWith(u'@'))
                continue;
            if (argument.startsWith(u"@fifo:"_s)) {
                // mid(6) strips "@fifo:", leaving the pipe's name in the base folder.
                argument = m_fleet->base.filePath(argument.mid(6));
                // Nobody ever opens the pipe for writing, so a reader that opened it would wait
                // forever. The run can finish only if the CLI refuses it first.
                QVERIFY(::mkfifo(QFile::encodeName(argument).constData(), 0600) == 0);
            } else {
                argument = m_fleet->base.filePath(argument.mid(1));
                QFile file(argument);
                QVERIFY(file.open(QIODevice::WriteOnly));
                // A few bytes of content make this a real, readable file, so the only reason left
                // to refuse it is its name.
                file.write("^XA^XZ");
            }
        }
        const Run run = cli(arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.err.startsWith(u"vesmar-cli: "_s) && run.err.contains(reason), qPrintable(run.err));
        // The refusal comes before P1 is opened and before any download is recorded on it.
        QCOMPARE(m_fleet->sim->taskCount(u"P1"_s, u"PrinterOpen"_s), 0);
        QCOMPARE(m_fleet->sim->printer(u"P1"_s).value("downloads").toArray().size(), 0);
    }

    // A damaged data file is named on standard error, as the console names it to its user,
    // and the job still runs with what is left.
    void damagedFileNamed_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("named");
        QTest::newRow("model file") << "configAll/broken.dll" << QByteArray("not a model")
                                    << "model configuration file left out: broken.dll";
        QTest::newRow("settings line")
            << "config/vesmar.ini" << QByteArray("[printService]\nprogram vesmar-sim\n")
            << "config/vesmar.ini line 2";
        QTest::newRow("settings section")
            << "config/vesmar.ini" << QByteArray("; ok\n\n[accounts\n") << "config/vesmar.ini line 3";
    }
    void damagedFileNamed()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, named);
        // A first run lays out the base folder; the damage comes after it.
        QCOMPARE(cli({"files", "list", "labels", "--printer", "usb:P1"}).exitCode, 0);
        // The damaged file may sit in a folder the first run did not create, such as configAll, so
        // the path is made first.
        QVERIFY(QDir().mkpath(QFileInfo(m_fleet->base.filePath(file)).absolutePath()));
        QFile damaged(m_fleet->base.filePath(file));
        // Truncate replaces any content the first run left, so the file holds only the damaged
        // bytes.
        QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(content);
        damaged.close();
        const Run run = cli({"files", "list", "labels", "--printer", "usb:P1"});
        // The damage is reported but does not stop the job. The listing is unchanged and the exit
        // code is still 0.
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, u"ship.lbl\nbox.lbl\n"_s);
        QVERIFY2(run.err.contains(named), qPrintable(run.err));
    }

private:
    Run cli(const QStringList &arguments) { return m_fleet->run(arguments); }

    std::unique_ptr<CliFleet> m_fleet;
};

QTEST_GUILESS_MAIN(TestRawFileJobs)
#include "test_raw_file_jobs.moc"
