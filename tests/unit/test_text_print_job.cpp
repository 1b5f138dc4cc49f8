// The text print jobs: the exact bytes of each command language, ZPL field escaping of "^"
// and "~", and line splitting at CR LF and LF alike.

#include "core/codec/hex_transfer.h"
#include "core/codec/text_print_job.h"

#include <QStringDecoder>
#include <QtTest>

using printjob::CommandLanguage;

// Lets CommandLanguage serve as a QTest data column and as a QFETCH target.
Q_DECLARE_METATYPE(printjob::CommandLanguage)

namespace {

// Builds the expected bytes for texts that the job encodes as GBK.
QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

} // namespace

class TestTextPrintJob : public QObject
{
    Q_OBJECT

private slots:
    // The bytes that reach the printer, for plain texts and for texts that would otherwise
    // carry commands of their own.
    void jobBytes_data()
    {
        QTest::addColumn<CommandLanguage>("language");
        QTest::addColumn<bool>("russian");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");

        // CPCL: a header line, one TEXT command per line at y 40 and then y 80, then FORM and
        // PRINT, each ending in CR LF.
        QTest::newRow("CPCL, two lines") << CommandLanguage::Cpcl << false << "AB\nCD"
                                         << QByteArray("! 0 200 200 500 1\r\nTEXT 5 0 78 40 AB\r\n"
                                                       "TEXT 5 0 78 80 CD\r\nFORM\r\nPRINT\r\n");
        QTest::newRow("CPCL, CR LF is a line end") << CommandLanguage::Cpcl << false << "AB\r\nCD"
                                                   << QByteArray("! 0 200 200 500 1\r\nTEXT 5 0 78 40 AB\r\n"
                                                                 "TEXT 5 0 78 80 CD\r\nFORM\r\nPRINT\r\n");
        // The lone CR splits the text, so "PRINT" ends up as the text of a TEXT command and is not
        // sent as a command line of its own.
        QTest::newRow("CPCL, a lone CR is a line end too")
            << CommandLanguage::Cpcl << false << "AB\rPRINT"
            << QByteArray(
                   "! 0 200 200 500 1\r\nTEXT 5 0 78 40 AB\r\nTEXT 5 0 78 80 PRINT\r\nFORM\r\nPRINT\r\n");
        // ZPL: one line gives ^LL154 and two lines give ^LL208. The second field sits at y 69, 54
        // below the first at y 15.
        QTest::newRow("ZPL, two lines") << CommandLanguage::Zpl << false << "AB\nCD"
                                        << QByteArray("^XA\r\n^LL208\r\n^LH0,0\r\n"
                                                      "^FO80,15^CI14^A@N,24,24,E:SIMSUN.TTF^FDAB^FS\r\n"
                                                      "^FO80,69^CI14^A@N,24,24,E:SIMSUN.TTF^FDCD^FS\r\n"
                                                      "^XZ\r\n");
        // The line end at the end of the text yields a second, empty field, so the label has two
        // lines.
        QTest::newRow("ZPL, CR LF and a trailing line end")
            << CommandLanguage::Zpl << false << "AB\r\n"
            << QByteArray("^XA\r\n^LL208\r\n^LH0,0\r\n"
                          "^FO80,15^CI14^A@N,24,24,E:SIMSUN.TTF^FDAB^FS\r\n"
                          "^FO80,69^CI14^A@N,24,24,E:SIMSUN.TTF^FD^FS\r\n"
                          "^XZ\r\n");
        // A field that holds '^' or '~' gets ^FH, and '^', '~' and '_' are written in hex as _5E,
        // _7E and _5F. So "a^XZ~JR_b" becomes "a_5EXZ_7EJR_5Fb".
        QTest::newRow("ZPL, caret and tilde in field-hex form")
            << CommandLanguage::Zpl << false << "a^XZ~JR_b"
            << QByteArray("^XA\r\n^LL154\r\n^LH0,0\r\n"
                          "^FO80,15^CI14^A@N,24,24,E:SIMSUN.TTF^FH^FDa_5EXZ_7EJR_5Fb^FS\r\n"
                          "^XZ\r\n");
        // Without '^' or '~' there is no ^FH, and '_' is sent as it is.
        QTest::newRow("ZPL, underscore alone stays as it is")
            << CommandLanguage::Zpl << false << "a_b"
            << QByteArray(
                   "^XA\r\n^LL154\r\n^LH0,0\r\n^FO80,15^CI14^A@N,24,24,E:SIMSUN.TTF^FDa_b^FS\r\n^XZ\r\n");
        QTest::newRow("ZPL, Chinese in GBK")
            << CommandLanguage::Zpl << false << QStringLiteral("测试")
            << QByteArray("^XA\r\n^LL154\r\n^LH0,0\r\n^FO80,15^CI14^A@N,24,24,E:SIMSUN.TTF^FD") + gbk("测试")
                + QByteArray("^FS\r\n^XZ\r\n");
        // With russian set, the job switches to ^CI28 with a fixed ^LL500 and another font, and
        // writes the field text as UTF-8 instead of GBK.
        QTest::newRow("ZPL, ru-ru: Russian in UTF-8")
            << CommandLanguage::Zpl << true << QStringLiteral("Привет\nМир")
            << QByteArray("^XA\r\n^CI28\r\n^LL500\r\n^FO0,10\r\n^FO0,15\r\n^A@N,30,30,E:tt0003m_^FD")
                + QStringLiteral("Привет").toUtf8() + QByteArray("^FS\r\n^FO0,69\r\n^A@N,30,30,E:tt0003m_^FD")
                + QStringLiteral("Мир").toUtf8() + QByteArray("^FS\r\n^XZ\r\n");
        QTest::newRow("ZPL, ru-ru with a caret")
            << CommandLanguage::Zpl << true << "1^2"
            << QByteArray(
                   "^XA\r\n^CI28\r\n^LL500\r\n^FO0,10\r\n^FO0,15\r\n^A@N,30,30,E:tt0003m_^FH^FD1_5E2^FS\r\n"
                   "^XZ\r\n");
        // ESC/POS sends the text unchanged, inner LF included, and adds one CR LF at the end.
        QTest::newRow("ESC/POS") << CommandLanguage::EscPos << false << "AB\nCD" << QByteArray("AB\nCD\r\n");
        QTest::newRow("ESC/POS, Russian in GBK")
            << CommandLanguage::EscPos << false << QStringLiteral("Мир") << gbk(QStringLiteral("Мир\r\n"));
    }
    // The job is returned as hex text. The first compare checks the bytes it stands for; the
    // second checks that the text has exactly the form bytesToHexText produces, spacing and case
    // included.
    void jobBytes()
    {
        QFETCH(CommandLanguage, language);
        QFETCH(bool, russian);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const Expected<QString> job = printjob::textPrintJob(language, text, russian);
        QVERIFY2(job, qPrintable(job.error()));
        QCOMPARE(hexToUin8List(*job), bytes);
        QCOMPARE(*job, bytesToHexText(bytes));
    }

    // A character the job's encoding lacks fails the job instead of printing something else.
    void unencodableTextFails()
    {
        // The CPCL job fails for this Korean text, while the ru-ru ZPL job, which writes UTF-8,
        // accepts it.
        QVERIFY(!printjob::textPrintJob(CommandLanguage::Cpcl, QStringLiteral("한국어"), false));
        QVERIFY(printjob::textPrintJob(CommandLanguage::Zpl, QStringLiteral("한국어"), true));
    }

    void lines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // Empty text still gives one empty line. In "a\r\r\nb" the first CR ends a line on its own
        // and the CR LF ends an empty one.
        QTest::newRow("empty") << "" << QStringList {""};
        QTest::newRow("LF") << "a\nb" << QStringList {"a", "b"};
        QTest::newRow("CR LF") << "a\r\nb" << QStringList {"a", "b"};
        QTest::newRow("lone CR") << "a\rb" << QStringList {"a", "b"};
        QTest::newRow("CR CR LF") << "a\r\r\nb" << QStringList {"a", "", "b"};
        QTest::newRow("trailing") << "a\n" << QStringList {"a", ""};
    }
    void lines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(printjob::splitLines(text), lines);
    }

    // The answer is hex text that must hold exactly one known byte, with blanks around it allowed.
    // "00", "01" and "02" map to language values 0, 1 and 2.
    void languageAnswer_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("language"); // -1: none
        QTest::newRow("ZPL") << "00" << 0;
        QTest::newRow("CPCL") << "01" << 1;
        QTest::newRow("ESC/POS") << " 02 " << 2;
        QTest::newRow("unknown byte") << "03" << -1;
        QTest::newRow("two bytes") << "00 00" << -1;
        QTest::newRow("nothing") << "" << -1;
    }
    void languageAnswer()
    {
        QFETCH(QString, answer);
        QFETCH(int, language);
        // found is preset and compared only when the answer was recognised.
        CommandLanguage found = CommandLanguage::Zpl;
        const bool known = printjob::commandLanguageFromAnswer(answer, &found);
        QCOMPARE(known, language >= 0);
        if (known)
            QCOMPARE(int(found), language);
    }
};

QTEST_GUILESS_MAIN(TestTextPrintJob)
#include "test_text_print_job.moc"
