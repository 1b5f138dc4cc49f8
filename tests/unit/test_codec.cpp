// The printer command codec: hexadecimal helpers, character references and the commands,
// checked against exact byte texts.

#include "core/base/log_utils.h"
#include "core/codec/custom_instruction.h"
#include "core/codec/hex_transfer.h"
#include "core/codec/html_unescape.h"
#include "core/printservice/promise.h"
#include "support/console_capture.h"
#include "support/temp_base.h"

#include <QtTest>

namespace {

// Checks the printer command codec against exact hexadecimal texts: hex helpers, byte parsing and
// UTF-8 decoding, resolution of HTML-style character references by dataProcess, and the builders
// for do, getval, setval, getkey and setkey commands. Every builder returns an Expected holding
// either the command text or an error. Operands that would break a command are refused after their
// references are resolved. A secret flag on setKey keeps the value out of the captured console
// while leaving the command text itself unchanged.
const QString kGetKeyHead = QStringLiteral("1b 1c 26 20 56 31 20 67 65 74 6b 65 79 0d 0a ");
// getKey and setKey rows give only the record that follows these headers.
const QString kSetKeyHead = QStringLiteral("1b 1c 26 20 56 31 20 73 65 74 6b 65 79 0d 0a ");

// The hexadecimal text of `text` as dataProcess writes it (no references inside).
QString units(const QString &text)
{
    // Each UTF-16 code unit becomes lowercase hex padded to at least two digits, then a space: &
    // is "26 ", 中 is "4e2d ". Rows whose text must come back unchanged use this instead of a
    // hand-written expectation.
    QString out;
    for (QChar c : text)
        out += QString::number(c.unicode(), 16).rightJustified(2, QLatin1Char('0')) + QLatin1Char(' ');
    return out;
}

} // namespace

class TestCodec : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_base = std::make_unique<TempBase>();
        LogUtils::setConsoleSink([](const QString &) {});
    }

    void hexHelpers();
    void hexToUin8List_data();
    void hexToUin8List();
    void hexToString_data();
    void hexToString();
    void characterReferences_data();
    void characterReferences();
    void namedCommands_data();
    void namedCommands();
    void refusedOperands_data();
    void refusedOperands();
    void getKey_data();
    void getKey();
    void setKey_data();
    void setKey();
    void setKeyFailures_data();
    void setKeyFailures();
    void secretValuesStayOutOfTheConsole_data();
    void secretValuesStayOutOfTheConsole();
    void strToHexStr_data();
    void strToHexStr();

private:
    std::unique_ptr<TempBase> m_base;
};

void TestCodec::hexHelpers()
{
    // intToHex gives uppercase digits, at least two of them: 10 is 0A, 0 is 00, and 300 keeps all
    // three, 12C.
    QCOMPARE(intToHex(10), QStringLiteral("0A"));
    QCOMPARE(intToHex(300), QStringLiteral("12C"));
    QCOMPARE(intToHex(0), QStringLiteral("00"));
    // decimalToLittleEndianHex writes lowercase bytes lowest first; without a width, 300 takes the
    // two bytes it needs, 2c 01. Negative values are two's complement at the given width, and
    // widths past eight bytes keep extending with ff.
    QCOMPARE(decimalToLittleEndianHex(300), QStringLiteral("2c 01"));
    QCOMPARE(decimalToLittleEndianHex(-3, 1), QStringLiteral("fd"));
    QCOMPARE(decimalToLittleEndianHex(0x12345678, 4), QStringLiteral("78 56 34 12"));
    QCOMPARE(decimalToLittleEndianHex(-2, 4), QStringLiteral("fe ff ff ff"));
    QCOMPARE(decimalToLittleEndianHex(-1, 9), QStringLiteral("ff ff ff ff ff ff ff ff ff"));
    // IPv4 parts are written in reverse order as uppercase hex: 100, 1, 168, 192 gives 64 01 A8
    // C0. A part that is not a number gives no value.
    QCOMPARE(decimalValueToHex(QStringLiteral("192.168.1.100")).value(), QStringLiteral("64 01 A8 C0"));
    QVERIFY(!decimalValueToHex(QStringLiteral("192.x.1.100")));
    // Colons become spaces and case is kept; text with any other separator comes back unchanged.
    QCOMPARE(formatterMacValue(QStringLiteral("00:1A:2b:33:44:55")), QStringLiteral("00 1A 2b 33 44 55"));
    QCOMPARE(formatterMacValue(QStringLiteral("00-1A")), QStringLiteral("00-1A"));
    // strToHexString pads with 00 up to the length but never cuts; without a length, 中 is its
    // three UTF-8 bytes.
    QCOMPARE(strToHexString(QStringLiteral("AB"), 4), QStringLiteral("41 42 00 00"));
    QCOMPARE(strToHexString(QStringLiteral("ABCDE"), 2), QStringLiteral("41 42 43 44 45"));
    QCOMPARE(strToHexString(QStringLiteral("中")), QStringLiteral("e4 b8 ad"));
}

void TestCodec::hexToUin8List_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QByteArray>("bytes");
    // Each space-separated piece gives exactly one byte.
    QTest::newRow("plain") << "1b 1C ff" << QByteArray("\x1b\x1c\xff", 3);
    // Only the low eight bits of a piece are kept: 1ff gives ff, 100 gives 00.
    QTest::newRow("low 8 bits") << "1ff 100" << QByteArray("\xff\x00", 2);
    // Unparsable pieces, including empty ones and signed numbers, become 0 rather than failing, so
    // in these rows the byte count matches the piece count.
    QTest::newRow("not hex gives 0") << "41 zz 42" << QByteArray("A\0B", 3);
    QTest::newRow("empty piece between two spaces") << "41  42" << QByteArray("A\0B", 3);
    QTest::newRow("sign is not hex") << "-1 +2" << QByteArray("\0\0", 2);
    // A piece longer than 64 bits still yields its last byte, 42.
    QTest::newRow("very long piece") << "123456789abcdef0123456789abcdef042" << QByteArray("\x42", 1);
}

void TestCodec::hexToUin8List()
{
    QFETCH(QString, hex);
    QFETCH(QByteArray, bytes);
    QCOMPARE(::hexToUin8List(hex), bytes);
}

void TestCodec::hexToString_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("text");
    // One trailing 00 piece is dropped as the string terminator.
    QTest::newRow("terminating zero dropped") << "41 42 00"
                                              << "AB";
    QTest::newRow("only one zero dropped") << "41 00 00" << QString::fromUtf16(u"A\0", 2);
    // A single 00 on its own is kept as a NUL.
    QTest::newRow("a lone 00 is a NUL") << "00" << QString(QChar(0));
    // The trailing space makes an empty last piece, which becomes a zero byte; no zero is dropped,
    // giving A and two NULs.
    QTest::newRow("trailing space keeps the zero") << "41 00 " << QString::fromUtf16(u"A\0\0", 3);
    QTest::newRow("utf-8") << "e4 b8 ad 41" << QStringLiteral("中A");
    QTest::newRow("four-byte utf-8") << "f0 9f 98 80" << QStringLiteral("😀");
    // Invalid UTF-8 is replaced, never refused: a cut but valid prefix gives one U+FFFD, while
    // overlong, surrogate and out-of-range forms give one U+FFFD per byte.
    QTest::newRow("cut sequence") << "e4 b8" << QStringLiteral("\uFFFD");
    QTest::newRow("cut sequence then ascii") << "e4 41" << QStringLiteral("\uFFFDA");
    QTest::newRow("invalid byte") << "ff 41" << QStringLiteral("\uFFFDA");
    QTest::newRow("overlong") << "c0 80" << QStringLiteral("\uFFFD\uFFFD");
    QTest::newRow("encoded surrogate") << "ed a0 80" << QStringLiteral("\uFFFD\uFFFD\uFFFD");
    QTest::newRow("beyond unicode") << "f4 90 80 80" << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD");
}

void TestCodec::hexToString()
{
    QFETCH(QString, hex);
    QFETCH(QString, text);
    QCOMPARE(::hexToString(hex), text);
}

void TestCodec::characterReferences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hex");
    // Numeric references accept leading zeros, x or X for hex, and a missing semicolon: &#X1c ends
    // at G, which stays as 47.
    QTest::newRow("decimal with leading zero") << "&#027;"
                                               << "1b ";
    QTest::newRow("hexadecimal") << "&#x1B;"
                                 << "1b ";
    QTest::newRow("upper X, no semicolon") << "&#X1cG"
                                           << "1c 47 ";
    // CR and LF survive resolution, which is why refusedOperands checks values after references
    // are resolved.
    QTest::newRow("control characters are kept") << "&#013;&#010;"
                                                 << "0d 0a ";
    // NUL, code points above 10FFFF, numbers too large for any integer and surrogates all become
    // fffd.
    QTest::newRow("NUL") << "&#0;"
                         << "fffd ";
    QTest::newRow("beyond unicode") << "&#x110000;"
                                    << "fffd ";
    QTest::newRow("huge number") << "&#99999999999999999999999;"
                                 << "fffd ";
    QTest::newRow("surrogate") << "&#xD800;"
                               << "fffd ";
    // Numbers 80 to 9F are read as windows-1252: 128 becomes 20ac and 9F becomes 178; 81 has no
    // such mapping and stays 81.
    QTest::newRow("C1 as windows-1252") << "&#128;&#x9F;"
                                        << "20ac 178 ";
    QTest::newRow("C1 without a meaning") << "&#x81;"
                                          << "81 ";
    // Output is UTF-16 units, so 1F600 becomes the pair d83d de00.
    QTest::newRow("astral is two code units") << "&#x1F600;"
                                              << "d83d de00 ";
    // A reference with no digits is left as typed.
    QTest::newRow("no digits") << "&#;&#x;" << units(QStringLiteral("&#;&#x;"));
    // An ampersand followed by a space is not a reference and is left as is.
    QTest::newRow("ampersand space") << "& V1 "
                                     << "26 20 56 31 20 ";
    QTest::newRow("named") << "&amp;&lt;&gt;&quot;"
                           << "26 3c 3e 22 ";
    // A few names match even without a semicolon: &amp followed by x gives & then x.
    QTest::newRow("legacy name without semicolon") << "&ampx"
                                                   << "26 78 ";
    // The longest known name wins: &notin; is one character, while &notit; matches only the
    // semicolon-less not, leaving it; as text.
    QTest::newRow("longest match") << "&notin;&notit;"
                                   << "2209 ac 69 74 3b ";
    // Some names stand for two code points and give two units.
    QTest::newRow("two code points") << "&fjlig;&NotEqualTilde;"
                                     << "66 6a 2242 338 ";
    QTest::newRow("first and last names") << "&AElig;&zwnj;"
                                          << "c6 200c ";
    QTest::newRow("longest name") << "&CounterClockwiseContourIntegral;"
                                  << "2233 ";
    // Names are case-sensitive; unknown or wrongly cased names stay as typed.
    QTest::newRow("case matters") << "&Amp;" << units(QStringLiteral("&Amp;"));
    QTest::newRow("unknown name") << "&nosuchthing;" << units(QStringLiteral("&nosuchthing;"));
    // An ampersand at the very end of the text is kept.
    QTest::newRow("lone ampersand at the end") << "a&"
                                               << "61 26 ";
    // Characters above FF are written as their full unit, 4e2d, not as UTF-8 bytes.
    QTest::newRow("wide character") << "中"
                                    << "4e2d ";
}

void TestCodec::characterReferences()
{
    QFETCH(QString, text);
    QFETCH(QString, hex);
    QCOMPARE(dataProcess(text), hex);
}

void TestCodec::namedCommands_data()
{
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QStringList>("operands");
    QTest::addColumn<QString>("hex");
    QTest::newRow("do")
        << "do" << QStringList {"reset_printer"}
        << "1b 1c 26 20 56 31 20 64 6f 20 22 72 65 73 65 74 5f 70 72 69 6e 74 65 72 22 0d 0a ";
    QTest::newRow("do with arguments")
        << "do" << QStringList {"delete", "a", "1"}
        << "1b 1c 26 20 56 31 20 64 6f 20 22 64 65 6c 65 74 65 22 20 22 61 22 20 22 31 22 0d 0a ";
    QTest::newRow("getval") << "getval" << QStringList {"dpi"}
                            << "1b 1c 26 20 56 31 20 67 65 74 76 61 6c 20 22 64 70 69 22 0d 0a ";
    QTest::newRow("setval") << "setval" << QStringList {"autoform_switch", "on"}
                            << "1b 1c 26 20 56 31 20 73 65 74 76 61 6c 20 22 61 75 74 6f 66 6f 72 6d 5f 73 "
                               "77 69 74 63 68 22 20 22 6f 6e 22 0d 0a ";
    QTest::newRow("setval reference")
        << "setval" << QStringList {"a", "x&amp;y"}
        << "1b 1c 26 20 56 31 20 73 65 74 76 61 6c 20 22 61 22 20 22 78 26 79 22 0d 0a ";
    // Operands pass through dataProcess, so a wide character appears as its unit 4e2d inside the
    // command and &amp; above becomes 26.
    QTest::newRow("setval wide character")
        << "setval" << QStringList {"a", "中"}
        << "1b 1c 26 20 56 31 20 73 65 74 76 61 6c 20 22 61 22 20 22 4e2d 22 0d 0a ";
}

void TestCodec::namedCommands()
{
    QFETCH(QString, verb);
    QFETCH(QStringList, operands);
    QFETCH(QString, hex);
    // Rows pick the builder by verb; a do row with three operands goes to doSpecialCommand, which
    // takes a command name and two arguments.
    Expected<QString> command = QString();
    if (verb == "do" && operands.size() == 1)
        command = doCommand(operands[0]);
    else if (verb == "do")
        command = doSpecialCommand(operands[0], operands[1], operands[2]);
    else if (verb == "getval")
        command = getVal(operands[0]);
    else
        command = setVal(operands[0], operands[1]);
    QVERIFY2(command, qPrintable(command.error()));
    QCOMPARE(*command, hex);
}

void TestCodec::refusedOperands_data()
{
    QTest::addColumn<QString>("value");
    // Each value must be refused by all four builders, whichever operand position it takes.
    QTest::newRow("quotation mark") << "a\"b";
    // Refusal is checked on resolved text, so a quotation mark written as a reference is refused
    // too.
    QTest::newRow("quotation mark as reference") << "a&quot;b";
    QTest::newRow("line break") << "a\r\nb";
    // References that resolve to CR and LF are refused even when the rest reads like a second do
    // command.
    QTest::newRow("second command through references")
        << "x&#013;&#010;&#027;&#028;& V1 do &#034;reset_printer";
    QTest::newRow("DEL") << "a\x7f";
}

void TestCodec::refusedOperands()
{
    QFETCH(QString, value);
    QVERIFY(!setVal(QStringLiteral("wifi_ssid"), value));
    QVERIFY(!getVal(value));
    QVERIFY(!doCommand(value));
    QVERIFY(!doSpecialCommand(QStringLiteral("print"), QStringLiteral("a"), value));
}

void TestCodec::getKey_data()
{
    QTest::addColumn<int>("keyId");
    QTest::addColumn<int>("keyType");
    QTest::addColumn<int>("keyLength");
    QTest::addColumn<QString>("record");
    // Arguments are id, type, length. The record is 00, the id lowest byte first, then one length
    // byte: 4 and 32 give 00 04 00 20; 312 gives 00 38 01 then 01.
    QTest::newRow("model name") << 4 << 1 << 32 << "00 04 00 20";
    // A text key (type 1) with length 0 asks for 32 bytes.
    QTest::newRow("text of length 0 asks 32") << 4 << 1 << 0 << "00 04 00 20";
    QTest::newRow("command language") << 312 << 1 << 1 << "00 38 01 01";
    // For these types the byte count comes from the type and the given length is ignored: 104 is
    // 2, type 2 is 4 even when 9 is given, 4 is 6, 105 and 108 are 4, 102 is 1.
    QTest::newRow("dpi") << 253 << 104 << 0 << "00 fd 00 02";
    QTest::newRow("address ignores length") << 7 << 2 << 9 << "00 07 00 04";
    QTest::newRow("mac") << 8 << 4 << 0 << "00 08 00 06";
    QTest::newRow("signed 32") << 300 << 105 << 0 << "00 2c 01 04";
    QTest::newRow("plain ipv4") << 9 << 108 << 0 << "00 09 00 04";
    // An unknown type uses the given length; this row expects it as uppercase 0C.
    QTest::newRow("unknown type takes the length") << 9 << 99 << 12 << "00 09 00 0C";
    QTest::newRow("largest key id") << 65535 << 102 << 0 << "00 ff ff 01";
}

void TestCodec::getKey()
{
    QFETCH(int, keyId);
    QFETCH(int, keyType);
    QFETCH(int, keyLength);
    QFETCH(QString, record);
    // getKey takes (id, type, length), while setKey takes (id, length, type, ...).
    const Expected<QString> command = ::getKey(keyId, keyType, keyLength);
    QVERIFY2(command, qPrintable(command.error()));
    QCOMPARE(*command, kGetKeyHead + record);
}

void TestCodec::setKey_data()
{
    QTest::addColumn<int>("keyId");
    QTest::addColumn<int>("keyLength");
    QTest::addColumn<int>("keyType");
    QTest::addColumn<int>("scaleKind");
    QTest::addColumn<int>("scaleParam");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("record");
    // setKey arguments are id, length, type, scale kind, scale parameter and value; the record is
    // 00, the id lowest byte first, the length byte, then the value bytes.
    QTest::newRow("signed 8") << 100 << 1 << 101 << 0 << 1 << "-3"
                              << "00 64 00 01 fd";
    // Text is UTF-8, padded with 00 to the given length; a longer text is written whole while the
    // length byte still says 02.
    QTest::newRow("text padded") << 160 << 4 << 1 << 0 << 0 << "AB"
                                 << "00 a0 00 04 41 42 00 00";
    QTest::newRow("text longer than its key") << 160 << 2 << 1 << 0 << 0 << "ABC"
                                              << "00 a0 00 02 41 42 43";
    QTest::newRow("text utf-8") << 125 << 4 << 1 << 0 << 0 << "中"
                                << "00 7d 00 04 e4 b8 ad 00";
    // Type 2 reverses the IPv4 parts and type 108 keeps them in written order; both take four
    // bytes although the given length is 0.
    QTest::newRow("ipv4 reversed") << 20 << 0 << 2 << 0 << 0 << "192.168.1.100"
                                   << "00 14 00 04 64 01 A8 C0";
    QTest::newRow("ipv4 written order") << 21 << 0 << 108 << 0 << 0 << "192.168.1.100"
                                        << "00 15 00 04 C0 A8 01 64";
    // Type 3 splits a MAC on colons keeping case; type 4 writes the text as typed, dash included,
    // under a length of 6.
    QTest::newRow("mac") << 22 << 0 << 3 << 0 << 0 << "00:11:aa:BB:44:55"
                         << "00 16 00 06 00 11 aa BB 44 55";
    QTest::newRow("mac as typed") << 22 << 0 << 4 << 0 << 0 << "00-11"
                                  << "00 16 00 06 00-11";
    // Writing applies the inverse of the reader's scaling: kind 3 multiplies, 25 × 10 = 250 = fa
    // 00; kind 1 subtracts, 0 − 5 = −5 as fb ff ff ff; kind 2 adds, 250 + 5 = 255; kind 4 divides
    // toward zero, −7 / 3 = −2, fe.
    QTest::newRow("scale times") << 253 << 0 << 104 << 3 << 10 << "25"
                                 << "00 fd 00 02 fa 00";
    QTest::newRow("signed 16") << 1 << 0 << 103 << 0 << 1 << "-2"
                               << "00 01 00 02 fe ff";
    QTest::newRow("minus p") << 1 << 0 << 105 << 1 << 5 << "0"
                             << "00 01 00 04 fb ff ff ff";
    QTest::newRow("plus p") << 1 << 0 << 102 << 2 << 5 << "250"
                            << "00 01 00 01 ff";
    QTest::newRow("division toward zero") << 1 << 0 << 101 << 4 << 3 << "-7"
                                          << "00 01 00 01 fe";
    // The exact limits of 32-bit unsigned and 16-bit signed are accepted: −32768 is 00 80.
    QTest::newRow("largest unsigned 32") << 1 << 0 << 106 << 0 << 1 << "4294967295"
                                         << "00 01 00 04 ff ff ff ff";
    QTest::newRow("smallest signed 16") << 1 << 0 << 103 << 0 << 1 << "-32768"
                                        << "00 01 00 02 00 80";
    // The value is trimmed and may carry a plus sign.
    QTest::newRow("plus sign and spaces") << 1 << 0 << 102 << 0 << 1 << " +7 "
                                          << "00 01 00 01 07";
}

void TestCodec::setKey()
{
    QFETCH(int, keyId);
    QFETCH(int, keyLength);
    QFETCH(int, keyType);
    QFETCH(int, scaleKind);
    QFETCH(int, scaleParam);
    QFETCH(QString, value);
    QFETCH(QString, record);
    const Expected<QString> command = ::setKey(keyId, keyLength, keyType, scaleKind, scaleParam, value);
    QVERIFY2(command, qPrintable(command.error()));
    QCOMPARE(*command, kSetKeyHead + record);
}

void TestCodec::setKeyFailures_data()
{
    QTest::addColumn<int>("keyId");
    QTest::addColumn<int>("keyType");
    QTest::addColumn<int>("scaleKind");
    QTest::addColumn<int>("scaleParam");
    QTest::addColumn<QString>("value");
    // Numbers must be whole and non-empty.
    QTest::newRow("not a number") << 1 << 104 << 0 << 1 << "12a";
    QTest::newRow("fraction") << 1 << 104 << 0 << 1 << "1.5";
    QTest::newRow("empty number") << 1 << 104 << 0 << 1 << "";
    // A zero scale parameter is refused for kinds 0 and 3, and kinds outside 0 to 4 are refused.
    QTest::newRow("scale parameter 0, kind 0") << 1 << 104 << 0 << 0 << "5";
    QTest::newRow("scale parameter 0, kind 3") << 1 << 104 << 3 << 0 << "5";
    QTest::newRow("scale kind 5") << 1 << 104 << 5 << 1 << "5";
    QTest::newRow("negative scale kind") << 1 << 104 << -1 << 1 << "5";
    // Values outside the type's range are refused, including negatives for unsigned types.
    QTest::newRow("unsigned 8 too big") << 1 << 102 << 0 << 1 << "256";
    QTest::newRow("unsigned negative") << 1 << 104 << 0 << 1 << "-1";
    QTest::newRow("signed 8 too big") << 1 << 101 << 0 << 1 << "128";
    // Range is checked after scaling: 2 × 100 = 200 is past type 101's top of 127.
    QTest::newRow("too big after scaling") << 1 << 101 << 3 << 100 << "2";
    // Values beyond 64 bits, and scaling that overflows 64 bits, fail instead of wrapping.
    QTest::newRow("beyond 64 bits") << 1 << 105 << 0 << 1 << "99999999999999999999";
    QTest::newRow("scaling overflows") << 1 << 105 << 3 << 1000 << "9223372036854775807";
    // Address values need four numeric parts, each at most 255.
    QTest::newRow("address part not a number") << 1 << 2 << 0 << 0 << "192.168.x.1";
    QTest::newRow("address of three parts") << 1 << 108 << 0 << 0 << "192.168.1";
    QTest::newRow("address part too big") << 1 << 108 << 0 << 0 << "192.168.1.256";
    // Type 107 is not a key type, and type 0 is refused here although readKeyData accepts it.
    QTest::newRow("no key type 107") << 1 << 107 << 0 << 1 << "5";
    QTest::newRow("unknown key type") << 1 << 0 << 0 << 1 << "5";
    // Key ids must fit the two id bytes, 0 to 65535.
    QTest::newRow("key id beyond two bytes") << 70000 << 102 << 0 << 1 << "5";
    QTest::newRow("negative key id") << -1 << 102 << 0 << 1 << "5";
}

void TestCodec::setKeyFailures()
{
    QFETCH(int, keyId);
    QFETCH(int, keyType);
    QFETCH(int, scaleKind);
    QFETCH(int, scaleParam);
    QFETCH(QString, value);
    // The length is fixed at 4, so each failure comes from the row's value, scale, type or id.
    const Expected<QString> command = ::setKey(keyId, 4, keyType, scaleKind, scaleParam, value);
    // On an unexpected success the message shows the command that was built.
    QVERIFY2(!command, qPrintable(command.value_or(QString())));
    QVERIFY(!command.error().isEmpty());
}

// A password field's value is neither printed by the key writer nor quoted in its failure;
// the command itself still carries it.
void TestCodec::secretValuesStayOutOfTheConsole_data()
{
    QTest::addColumn<int>("keyType");
    QTest::addColumn<int>("keyLength");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("encodes");
    // Rows that encode must give the same command as without the flag; the others must fail with
    // an error that does not quote the value.
    QTest::newRow("text") << 1 << 32 << "Pa55word" << true;
    QTest::newRow("number") << 105 << 4 << "123456789" << true;
    QTest::newRow("not a number") << 105 << 4 << "12x9876" << false;
    QTest::newRow("too big") << 101 << 1 << "987654" << false;
    QTest::newRow("not an address") << 108 << 4 << "10.20.30.999" << false;
}

void TestCodec::secretValuesStayOutOfTheConsole()
{
    QFETCH(int, keyType);
    QFETCH(int, keyLength);
    QFETCH(QString, value);
    QFETCH(bool, encodes);
    // The plain command is built before capture starts, so its console output is not part of what
    // is checked.
    const Expected<QString> plain = ::setKey(125, keyLength, keyType, 0, 1, value);
    ConsoleCapture console;
    // The seventh argument marks the value as secret; key id 125 matches the plain call so the two
    // commands can be compared.
    const Expected<QString> command = ::setKey(125, keyLength, keyType, 0, 1, value, true);
    QCOMPARE(bool(command), encodes);
    if (command)
        QCOMPARE(*command, *plain);
    else
        QVERIFY2(!command.error().contains(value), qPrintable(command.error()));
    for (const QString &line : console.lines()) {
        QVERIFY2(!line.contains(value), qPrintable(line));
        // For text keys the UTF-8 hex of the value must not appear either, since the record
        // carries the value in that form.
        if (keyType == 1)
            QVERIFY2(!line.contains(strToHexString(value)), qPrintable(line));
    }
    // Shows the writer still logs, with the value replaced by <hidden>.
    if (encodes)
        QVERIFY(console.contains(QStringLiteral("<hidden>")));
}

void TestCodec::strToHexStr_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("hex");
    QTest::newRow("gbk") << "A中"
                         << "gbk"
                         << "41 d6 d0";
    QTest::newRow("utf8") << "A中"
                          << "utf8"
                          << "41 e4 b8 ad";
    // Only gbk selects GBK; any other name, even one the CLI refuses, means UTF-8 here.
    QTest::newRow("any other name is utf-8") << "é"
                                             << "latin1"
                                             << "c3 a9";
    QTest::newRow("gbk of a line break") << "a\r\n"
                                         << "gbk"
                                         << "61 0d 0a";
    // Empty text encodes to an empty string rather than failing.
    QTest::newRow("empty") << ""
                           << "gbk"
                           << "";
}

void TestCodec::strToHexStr()
{
    QFETCH(QString, text);
    QFETCH(QString, encoding);
    QFETCH(QString, hex);
    const Expected<QString> result = ::strToHexStr(text, encoding);
    QVERIFY2(result, qPrintable(result.error()));
    QCOMPARE(*result, hex);
    // The default encoding is GBK.
    QCOMPARE(::strToHexStr(QStringLiteral("A中")).value(), QStringLiteral("41 d6 d0"));
    // GBK has no emoji: refusing beats printing a "?" nobody asked for.
    QVERIFY(!::strToHexStr(QStringLiteral("A😀")));
    // UTF-8 refuses a lone surrogate instead of writing a replacement.
    QVERIFY(!::strToHexStr(QString(QChar(0xD800)), QStringLiteral("utf8")));
}

QTEST_GUILESS_MAIN(TestCodec)
#include "test_codec.moc"
