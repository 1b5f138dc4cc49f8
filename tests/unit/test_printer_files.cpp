// Raw data of the administrator tools: hex text as people type it, file bytes as text, the
// stored-file lists printers answer with, and the receipt printers' image lists.

#include "core/codec/printer_files.h"
#include "core/codec/raw_text.h"

#include <QtTest>

// Data-driven QtTest cases for the printer-file codec: each *_data slot fills a table, and the
// slot with the same name without the suffix runs once per row.
class TestPrinterFiles : public QObject
{
    Q_OBJECT

private slots:
    // Rows show that any whitespace separates pieces, that a run of digits with an even length is
    // split into byte pairs, and that the input's letter case is kept. A refusal reports the
    // piece's 1-based index and the piece, cut to 16 characters.
    void normaliseHexText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalised"); // "!" + index + ":" + piece when refused
        QTest::newRow("as the service reads it") << "1b 40"
                                                 << "1b 40";
        QTest::newRow("case kept") << "1B 4a"
                                   << "1B 4a";
        QTest::newRow("blanks and line breaks") << " 1b\t40\r\n0d  0a \n"
                                                << "1b 40 0d 0a";
        QTest::newRow("runs of digits") << "1b400d0a"
                                        << "1b 40 0d 0a";
        QTest::newRow("white space only") << " \n\t"
                                          << "";
        QTest::newRow("empty") << ""
                               << "";
        // "0d0" is valid hex but has an odd length, so the third piece is refused as a whole.
        QTest::newRow("odd run") << "1b 40 0d0"
                                 << "!3:0d0";
        QTest::newRow("single digit") << "a"
                                      << "!1:a";
        QTest::newRow("not hex") << "1b 4g"
                                 << "!2:4g";
        // A "0x" prefix is not accepted, and the whole piece is reported, not just the letter.
        QTest::newRow("prefix") << "0x1b"
                                << "!1:0x1b";
        // Only the first 16 characters of the bad piece come back, so the "XYZ" tail is gone from
        // the report.
        QTest::newRow("long piece cut") << "1b 0123456789abcdefXYZ"
                                        << "!2:0123456789abcdef";
        // The ideographic space U+3000 counts as a blank like ASCII whitespace, so pasted text
        // that uses it still splits into two bytes.
        QTest::newRow("full-width blank separates") << QStringLiteral("1b\u300040") << "1b 40";
    }
    void normaliseHexText()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalised);
        HexTextProblem problem;
        const std::optional<QString> result = ::normaliseHexText(text, &problem);
        // A row whose expected text starts with '!' stands for a refusal. Then the result must be
        // empty and the problem fields are checked; on success they are not looked at.
        if (normalised.startsWith('!')) {
            QVERIFY(!result);
            QCOMPARE(QStringLiteral("!%1:%2").arg(problem.index).arg(problem.piece), normalised);
        } else {
            QVERIFY(result);
            QCOMPARE(*result, normalised);
        }
    }

    // Rows show that CRLF becomes LF, that tab and a UTF-8 byte order mark are kept, and that an
    // empty file decodes to empty text rather than failing. Bytes that are invalid in the chosen
    // encoding, or that are NUL, escape or a lone CR, make the whole file count as not text.
    void decodeFileText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("text"); // "!" when the file is not clean text
        QTest::newRow("ascii crlf") << QByteArray("^XA\r\n^XZ\r\n") << "gbk"
                                    << "^XA\n^XZ\n";
        QTest::newRow("gbk") << QByteArray("\xc4\xe3\xba\xc3") << "gbk" << QStringLiteral("你好");
        QTest::newRow("utf-8") << QByteArray("\xe4\xbd\xa0\xe5\xa5\xbd\n") << "uft-8"
                               << QStringLiteral("你好\n");
        // Bytes that are invalid in the named encoding make the decode fail instead of giving
        // replacement characters.
        QTest::newRow("utf-8 as gbk") << QByteArray("\xe4\xbd\xa0") << "gbk"
                                      << "!";
        QTest::newRow("gbk as utf-8") << QByteArray("\xc4\xe3") << "uft-8"
                                      << "!";
        QTest::newRow("escape byte") << QByteArray("\x1b@") << "gbk"
                                     << "!";
        QTest::newRow("zero byte") << QByteArray("a\0b", 3) << "uft-8"
                                   << "!";
        // A CR only passes as part of a CRLF pair. Alone it marks the file as binary.
        QTest::newRow("lone carriage return") << QByteArray("a\rb") << "gbk"
                                              << "!";
        QTest::newRow("tab kept") << QByteArray("a\tb") << "gbk"
                                  << "a\tb";
        // The mark is not stripped: it is decoded to U+FEFF at the front of the text.
        QTest::newRow("utf-8 mark kept")
            << QByteArray("\xef\xbb\xbfZ") << "uft-8" << QStringLiteral("\ufeffZ");
        QTest::newRow("empty") << QByteArray() << "gbk"
                               << "";
    }
    void decodeFileText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoding);
        QFETCH(QString, text);
        const std::optional<QString> decoded = ::decodeFileText(bytes, encoding);
        if (text == QLatin1String("!")) {
            QVERIFY(!decoded);
        } else {
            QVERIFY(decoded);
            QCOMPARE(*decoded, text);
        }
    }

    // The answer is hex text whose bytes form a comma-separated list of names, ending at a zero
    // byte or at the end of the answer. Empty and blank items are dropped. For "bitmaps" only some
    // extensions are kept, with case ignored (.txt is dropped, .PNG kept), and names that are not
    // ASCII are dropped as well.
    void parseFileList_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("empty answer") << "labels"
                                      << "" << QStringList();
        QTest::newRow("zero byte") << "labels"
                                   << "00" << QStringList();
        // A name made only of a blank is dropped like an empty one.
        QTest::newRow("one blank") << "fonts"
                                   << "20 00" << QStringList();
        QTest::newRow("two names") << "labels"
                                   << "61 2c 62 00" << QStringList {"a", "b"};
        QTest::newRow("trailing comma") << "autoform"
                                        << "61 2e 66 2c 00" << QStringList {"a.f"};
        QTest::newRow("no terminator") << "fonts"
                                       << "41 2e 74 74 66" << QStringList {"A.ttf"};
        // a.bmp,b.txt,c.PNG
        QTest::newRow("bitmaps by kind")
            << "bitmaps"
            << "61 2e 62 6d 70 2c 62 2e 74 78 74 2c 63 2e 50 4e 47 00" << QStringList {"a.bmp", "c.PNG"};
        // é.bmp: not ASCII
        QTest::newRow("bitmaps ascii only")
            << "bitmaps"
            << "c3 a9 2e 62 6d 70 2c 78 2e 67 69 66 00" << QStringList {"x.gif"};
        // The same .txt name that "bitmaps" drops is kept here, so the extension filter applies
        // only to that category.
        QTest::newRow("labels of any kind") << "labels"
                                            << "62 2e 74 78 74 00" << QStringList {"b.txt"};
    }
    void parseFileList()
    {
        QFETCH(QString, category);
        QFETCH(QString, answer);
        QFETCH(QStringList, names);
        QCOMPARE(::parseFileList(category, answer), names);
    }

    // The answer must begin with a fixed three-byte head. After it, each pair of bytes is one
    // image: the code is the pair as lower-case hex, and the name is the pair as characters when
    // they are printable, otherwise the code text. An odd last byte is dropped.
    void parseReceiptImageList_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("images"); // name=code; "!" when no list
        QTest::newRow("two images") << "37 72 40 30 31 30 32 00" << QStringList {"01=30 31", "02=30 32"};
        QTest::newRow("no terminator") << "37 72 40 30 31 30 32" << QStringList {"01=30 31", "02=30 32"};
        QTest::newRow("letters") << "37 72 40 41 42 00" << QStringList {"AB=41 42"};
        QTest::newRow("upper-case digits") << "37 72 40 4A 4b 00" << QStringList {"JK=4a 4b"};
        // A correct head with no images gives an empty list, which is different from the "no list"
        // refusal that the rows below expect.
        QTest::newRow("none") << "37 72 40 00" << QStringList();
        QTest::newRow("odd byte dropped") << "37 72 40 30 31 32 00" << QStringList {"01=30 31"};
        QTest::newRow("not printable") << "37 72 40 01 02 00" << QStringList {"01 02=01 02"};
        // A head that does not match gives no list at all, even though the bytes are valid hex.
        QTest::newRow("other answer") << "00 00" << QStringList {"!"};
        QTest::newRow("empty") << "" << QStringList {"!"};
        QTest::newRow("not hex") << "37 72 40 zz" << QStringList {"!"};
    }
    void parseReceiptImageList()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, images);
        const std::optional<QList<ReceiptImage>> parsed = ::parseReceiptImageList(answer);
        if (images == QStringList {"!"}) {
            QVERIFY(!parsed);
            return;
        }
        QVERIFY(parsed);
        QStringList got;
        for (const ReceiptImage &image : *parsed)
            got << image.name + '=' + image.code;
        QCOMPARE(got, images);
    }

    // The alignment is carried by the third hex piece, which is 30, 31 or 32. left(8) keeps the
    // three pieces "1b 61 3x" and their two spaces, so the centre and right commands are checked
    // only there.
    void receiptCommands()
    {
        QCOMPARE(receiptPrintImageCommand(ReceiptPosition::Left, "30 31"),
                 QStringLiteral("1b 61 30 1d 28 4c 06 00 30 45 30 31 01 01 0d 0a 1d 56 42 00"));
        QCOMPARE(receiptPrintImageCommand(ReceiptPosition::Center, "30 31").left(8),
                 QStringLiteral("1b 61 31"));
        QCOMPARE(receiptPrintImageCommand(ReceiptPosition::Right, "30 31").left(8),
                 QStringLiteral("1b 61 32"));
        // The image code is copied unchanged after a fixed head.
        QCOMPARE(receiptDeleteImageCommand("41 42"), QStringLiteral("1d 28 4c 04 00 30 42 41 42"));
    }
};

// QTEST_MAIN supplies main() and runs every private slot. The moc include is needed because this
// .cpp file defines the Q_OBJECT class.
QTEST_MAIN(TestPrinterFiles)
#include "test_printer_files.moc"
