// Decoding of printer answers: values, keys with their types and scaling, the buzzer bytes
// and the printer status, against exact byte texts.

#include "core/base/log_utils.h"
#include "core/codec/buzzer.h"
#include "core/codec/custom_instruction.h"
#include "core/codec/printer_status.h"
#include "core/codec/read_data.h"
#include "core/i18n/translator.h"
#include "support/temp_base.h"

#include <QtTest>

namespace {

// Checks the decoders for printer answers against exact texts: value and key answers with their
// types and scale adjustments, sign folding by key type, a round trip through setKey, buzzer byte
// packing and form-field lookup, and printer status conditions with their translated text. The
// translator is set to en_US once, and trKey comparisons follow it. Field pairs a form key with
// its form item, and formItem builds the KeyID and ParamBindList object the buzzer helpers read.
struct Field
{
    QString key;
    QJsonObject source;
};

QJsonObject formItem(int keyId, QStringList bound = {})
{
    return QJsonObject {{"KeyID", keyId}, {"ParamBindList", QJsonArray::fromStringList(bound)}};
}

} // namespace

class TestDecoders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_base = std::make_unique<TempBase>();
        LogUtils::setConsoleSink([](const QString &) {});
        // Status text tests compare through trKey, which follows this locale.
        Translator::instance().setLocale(QStringLiteral("en_US"), false);
    }

    void readValData_data();
    void readValData();
    void readKeyData_data();
    void readKeyData();
    void readKeyDataFailures_data();
    void readKeyDataFailures();
    void countDataSum_data();
    void countDataSum();
    void writtenKeysReadBack_data();
    void writtenKeysReadBack();
    void buzzerBytes();
    void buzzerFields();
    void statusConditions_data();
    void statusConditions();
    void statusText();

private:
    std::unique_ptr<TempBase> m_base;
};

void TestDecoders::readValData_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("text");
    // Both 00 and empty input decode to an empty string.
    QTest::newRow("00") << "00"
                        << "";
    QTest::newRow("empty") << ""
                           << "";
    // One leading underscore is removed; control bytes go before that check, so 0d 5f 41 still
    // loses its underscore.
    QTest::newRow("leading underscore") << "5f 41 42 00"
                                        << "AB";
    QTest::newRow("only one underscore dropped") << "5f 5f 41"
                                                 << "_A";
    // Line feeds, NULs and DEL are removed, while 1a to 1f stay.
    QTest::newRow("line break removed") << "41 0a 42"
                                        << "AB";
    QTest::newRow("NULs removed") << "41 42 00 00 00"
                                  << "AB";
    QTest::newRow("DEL removed") << "41 7f 42"
                                 << "AB";
    QTest::newRow("1A to 1F kept") << "41 1a 1f 42"
                                   << "A\x1a\x1f"
                                      "B";
    // Invalid UTF-8 becomes U+FFFD; the cut e4 b8 at the end gives one.
    QTest::newRow("not utf-8") << "ff 41 e4 b8"
                               << "\uFFFDA\uFFFD";
    // Pieces are read as in hexToUin8List: 4 gives the control byte 04 and zz gives 0, both
    // removed, and 041 gives A.
    QTest::newRow("odd pieces") << "4 zz 041"
                                << "A";
    QTest::newRow("underscore after a control character") << "0d 5f 41"
                                                          << "A";
}

void TestDecoders::readValData()
{
    QFETCH(QString, hex);
    QFETCH(QString, text);
    QCOMPARE(::readValData(hex), text);
}

void TestDecoders::readKeyData_data()
{
    QTest::addColumn<int>("keyType");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<int>("scaleKind"); // -1: none
    QTest::addColumn<int>("scaleParam");
    QTest::addColumn<QString>("value");
    // Scale kind -1 calls the two-argument overload, used for text, address and MAC types.
    QTest::newRow("text") << 1 << "4d 2d 41 31 00 00 00" << -1 << 0 << "M-A1";
    QTest::newRow("text not utf-8") << 1 << "41 c3" << -1 << 0 << "A\uFFFD";
    QTest::newRow("ipv4 reversed") << 2 << "64 01 A8 C0" << -1 << 0 << "192.168.1.100";
    QTest::newRow("ipv4 written order") << 108 << "C0 A8 01 64" << -1 << 0 << "192.168.1.100";
    // A bad address piece reads as 0, unlike numeric types, which fail on it.
    QTest::newRow("ipv4 with a bad piece") << 108 << "C0 zz 01 64" << -1 << 0 << "192.0.1.100";
    QTest::newRow("mac") << 3 << "00 11 22 33 44 55" << -1 << 0 << "00:11:22:33:44:55";
    // Type 4 joins the pieces with colons in the case they were sent.
    QTest::newRow("mac case as sent") << 4 << "AA bb 0C" << -1 << 0 << "AA:bb:0C";
    // Numeric answers are read lowest byte first and then folded by type: fd is 253 unsigned, −3
    // as type 101.
    QTest::newRow("signed 8") << 101 << "fd" << 0 << 1 << "-3";
    QTest::newRow("unsigned 8") << 102 << "fd" << 0 << 1 << "253";
    QTest::newRow("signed 16") << 103 << "fe ff" << 0 << 1 << "-2";
    QTest::newRow("unsigned 16") << 104 << "fe ff" << 0 << 1 << "65534";
    QTest::newRow("signed 32") << 105 << "fe ff ff ff" << 0 << 1 << "-2";
    QTest::newRow("unsigned 32") << 106 << "ff ff ff ff" << 0 << 1 << "4294967295";
    // Any other type folds at 16 bits: 00 80 is 32768, then −32768.
    QTest::newRow("other type signs as 16 bits") << 0 << "00 80" << 0 << 1 << "-32768";
    // Reading undoes the writer's scaling: kind 3 divides, 250 / 10 = 25 and 250 / 7 = 35 with the
    // fraction dropped, and f9 (−7) / 2 gives −3, toward zero. Kind 1 adds (5 + 3), kind 2
    // subtracts (5 − 3), kind 4 multiplies (5 × 3), and multiplying by 0 is allowed.
    QTest::newRow("divided back") << 104 << "fa 00" << 3 << 10 << "25";
    QTest::newRow("division drops the fraction") << 104 << "fa 00" << 3 << 7 << "35";
    QTest::newRow("negative division toward zero") << 101 << "f9" << 3 << 2 << "-3";
    QTest::newRow("plus p") << 102 << "05" << 1 << 3 << "8";
    QTest::newRow("minus p") << 102 << "05" << 2 << 3 << "2";
    QTest::newRow("times p") << 102 << "05" << 4 << 3 << "15";
    QTest::newRow("times 0 is fine") << 102 << "05" << 4 << 0 << "0";
    // An empty answer gives an empty value, while an answer of only spaces fails.
    QTest::newRow("empty answer") << 104 << "" << 0 << 1 << "";
    // A trailing space is ignored, and a single-digit piece is read as a byte.
    QTest::newRow("trailing space") << 104 << "fa 00 " << 0 << 1 << "250";
    QTest::newRow("odd length piece") << 104 << "f" << 0 << 1 << "15";
    // Eight bytes up to the signed 64-bit top are accepted even for type 106.
    QTest::newRow("eight bytes") << 106 << "ff ff ff ff ff ff ff 7f" << 0 << 1 << "9223372036854775807";
}

void TestDecoders::readKeyData()
{
    QFETCH(int, keyType);
    QFETCH(QString, hex);
    QFETCH(int, scaleKind);
    QFETCH(int, scaleParam);
    QFETCH(QString, value);
    const Expected<QString> result
        = scaleKind < 0 ? ::readKeyData(keyType, hex) : ::readKeyData(keyType, hex, scaleKind, scaleParam);
    QVERIFY2(result, qPrintable(result.error()));
    QCOMPARE(*result, value);
}

void TestDecoders::readKeyDataFailures_data()
{
    QTest::addColumn<int>("keyType");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<int>("scaleKind"); // -1: none
    QTest::addColumn<int>("scaleParam"); // -1: none
    QTest::newRow("piece not hex") << 104 << "fa zz" << 0 << 1;
    QTest::newRow("sign") << 104 << "-1" << 0 << 1;
    // Every numeric type, and the catch-all type 0, needs both a scale kind and a parameter.
    QTest::newRow("no scale at all") << 104 << "fa 00" << -1 << -1;
    QTest::newRow("no scale parameter") << 104 << "fa 00" << 0 << -1;
    QTest::newRow("no scale kind") << 104 << "fa 00" << -1 << 1;
    QTest::newRow("other types need a scale too") << 0 << "00 80" << -1 << -1;
    QTest::newRow("scale kind 5") << 104 << "fa 00" << 5 << 1;
    // Dividing by a zero parameter fails, while multiplying by zero succeeds.
    QTest::newRow("division by zero") << 104 << "fa 00" << 3 << 0;
    QTest::newRow("only spaces") << 104 << "  " << 0 << 1;
    // Nine bytes exceed 64 bits, eight ff bytes are above the signed 64-bit range, and doubling
    // the largest value overflows.
    QTest::newRow("more than 64 bits") << 106 << "ff ff ff ff ff ff ff ff ff" << 0 << 1;
    QTest::newRow("above the signed range") << 106 << "ff ff ff ff ff ff ff ff" << 0 << 1;
    QTest::newRow("scaling overflows") << 106 << "ff ff ff ff ff ff ff 7f" << 4 << 2;
}

void TestDecoders::readKeyDataFailures()
{
    QFETCH(int, keyType);
    QFETCH(QString, hex);
    QFETCH(int, scaleKind);
    QFETCH(int, scaleParam);
    // A negative column value becomes an absent optional, which is how a missing scale is passed.
    const auto kind = scaleKind < 0 ? std::nullopt : std::optional<qint64>(scaleKind);
    const auto param = scaleParam < 0 ? std::nullopt : std::optional<qint64>(scaleParam);
    const Expected<QString> result = ::readKeyData(keyType, hex, kind, param);
    QVERIFY2(!result, qPrintable(result.value_or(QString())));
    QVERIFY(!result.error().isEmpty());
}

void TestDecoders::countDataSum_data()
{
    QTest::addColumn<int>("keyType");
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<qint64>("value");
    // Raw values at or above the sign bit of the type's width turn negative: 128 for 101, 32768
    // for 103 and for other types, 2^31 for 105; type 106 stays unsigned.
    QTest::newRow("101 at 127") << 101 << qint64(127) << qint64(127);
    QTest::newRow("101 at 128") << 101 << qint64(128) << qint64(-128);
    QTest::newRow("103 at 32768") << 103 << qint64(32768) << qint64(-32768);
    QTest::newRow("105 at 2^31") << 105 << qint64(2147483648LL) << qint64(-2147483648LL);
    QTest::newRow("105 below 2^31") << 105 << qint64(2147483647LL) << qint64(2147483647LL);
    QTest::newRow("106 unsigned") << 106 << qint64(4294967295LL) << qint64(4294967295LL);
    QTest::newRow("other at 32767") << 7 << qint64(32767) << qint64(32767);
    QTest::newRow("other at 32768") << 7 << qint64(32768) << qint64(-32768);
}

void TestDecoders::countDataSum()
{
    QFETCH(int, keyType);
    QFETCH(qint64, raw);
    QFETCH(qint64, value);
    QCOMPARE(::countDataSum(keyType, raw), value);
}

// What setKey writes for a numeric key, readKeyData gives back for the same form item.
void TestDecoders::writtenKeysReadBack_data()
{
    QTest::addColumn<int>("keyType");
    QTest::addColumn<int>("scaleKind");
    QTest::addColumn<int>("scaleParam");
    QTest::addColumn<QString>("value");
    for (int type : {101, 102, 103, 104, 105, 106}) {
        const bool isSigned = type == 101 || type == 103 || type == 105;
        // Unsigned types start at 0 instead of −100 so every written value is in range.
        const QString low = isSigned ? QStringLiteral("-100") : QStringLiteral("0");
        for (const QString &value : {low, QStringLiteral("25"), QStringLiteral("120")}) {
            QTest::addRow("%d kind 0 %s", type, qPrintable(value)) << type << 0 << 1 << value;
            // Kind 1 subtracts on write, so unsigned types get −7: 0 − (−7) = 7 stays
            // non-negative, while signed types use 7.
            QTest::addRow("%d kind 1 %s", type, qPrintable(value))
                << type << 1 << (isSigned ? 7 : -7) << value;
            // Kind 2 adds 7 on write; 120 + 7 = 127 still fits a signed byte.
            QTest::addRow("%d kind 2 %s", type, qPrintable(value)) << type << 2 << 7 << value;
        }
        // Kind 3 writes 60 × 2 = 120 and kind 4 writes 100 / 5 = 20, both exact, so reading back
        // gives the same value.
        QTest::addRow("%d kind 3", type) << type << 3 << 2 << QStringLiteral("60");
        QTest::addRow("%d kind 4", type) << type << 4 << 5 << QStringLiteral("100");
    }
}

void TestDecoders::writtenKeysReadBack()
{
    QFETCH(int, keyType);
    QFETCH(int, scaleKind);
    QFETCH(int, scaleParam);
    QFETCH(QString, value);
    // Key id 42 with length 0, since numeric types take their byte count from the type.
    const Expected<QString> command = setKey(42, 0, keyType, scaleKind, scaleParam, value);
    QVERIFY2(command, qPrintable(command.error()));
    // The value bytes are the last pieces of the record; the length byte tells how many.
    const QStringList pieces = command->split(QLatin1Char(' '));
    const int length = keyTypeLength(keyType, 0);
    // The piece just before the value bytes must be the length byte, equal to the type's byte
    // count.
    QCOMPARE(pieces.at(pieces.size() - length - 1).toInt(nullptr, 16), length);
    // The value bytes alone form the answer, as the printer would send them back.
    const QString answer = pieces.mid(pieces.size() - length).join(QLatin1Char(' '));
    const Expected<QString> read = ::readKeyData(keyType, answer, scaleKind, scaleParam);
    QVERIFY2(read, qPrintable(read.error()));
    QCOMPARE(*read, value);
}

void TestDecoders::buzzerBytes()
{
    // getBuzzerData gives the byte at the index in decimal: index 2 of 01 00 1f 01 is 31.
    QCOMPARE(getBuzzerData(QStringLiteral("01 00 01 01"), 0).value(), QStringLiteral("1"));
    QCOMPARE(getBuzzerData(QStringLiteral("01 00 01 01"), 1).value(), QStringLiteral("0"));
    QCOMPARE(getBuzzerData(QStringLiteral("01 00 1f 01"), 2).value(), QStringLiteral("31"));
    QCOMPARE(getBuzzerData(QStringLiteral("12 00 01 01"), 7).value(), QStringLiteral("12"));
    // Too few bytes for index 3 or 5, an unreadable byte and empty input give no value.
    QVERIFY(!getBuzzerData(QStringLiteral("01 00"), 3));
    QVERIFY(!getBuzzerData(QStringLiteral("01 zz 01 01"), 1));
    QVERIFY(!getBuzzerData(QStringLiteral("1f 00"), 5));
    QVERIFY(!getBuzzerData(QString(), 0));

    const QStringList bound {"b1", "b2", "b3"};
    const QList<QJsonObject> items {QJsonObject {{"value", "1"}, {"source", formItem(219)}},
                                    QJsonObject {{"value", "9"}, {"source", formItem(5)}}};
    // The result is a decimal 32-bit number, one byte per setting: the KeyID 219 item's 1 is the
    // lowest byte and b1, b2, b3 follow, so 0, 1, 1 give 0x01010001 = 16842753. The KeyID 5 item's
    // 9 does not appear.
    QCOMPARE(saveBuzzer(bound, items, QJsonObject {{"b1", "0"}, {"b2", "1"}, {"b3", "1"}}).value(),
             QStringLiteral("16842753"));
    // Absent and empty values count as 0; numbers count as their text.
    QCOMPARE(saveBuzzer(bound, items, QJsonObject {{"b2", ""}, {"b3", 2}}).value(),
             QStringLiteral("33554433"));
    // A lone KeyID 251 item with 255 fills the lowest byte when no bound values are given.
    QCOMPARE(saveBuzzer(bound, {QJsonObject {{"value", "255"}, {"source", formItem(251)}}}, {}).value(),
             QStringLiteral("255"));
    // A setting above one byte would change its neighbour: refused.
    QVERIFY(!saveBuzzer(bound, items, QJsonObject {{"b1", "256"}}));
    QVERIFY(!saveBuzzer(bound, items, QJsonObject {{"b1", "x"}}));
    // A negative item value is refused like an oversized one.
    QVERIFY(!saveBuzzer(bound, {QJsonObject {{"value", "-1"}, {"source", formItem(219)}}}, {}));

    // decimalToHex writes minimal lowercase digits, 300 as 12c; empty input gives 00 and exponent
    // notation is refused.
    QCOMPARE(decimalToHex(QString()).value(), QStringLiteral("00"));
    QCOMPARE(decimalToHex(QStringLiteral("10")).value(), QStringLiteral("0a"));
    QCOMPARE(decimalToHex(QStringLiteral("300")).value(), QStringLiteral("12c"));
    QVERIFY(!decimalToHex(QStringLiteral("1e3")));
}

void TestDecoders::buzzerFields()
{
    const QList<Field> fields {
        {"a", formItem(5)}, {"buzz", formItem(251, {"s1", "s2", "s3"})}, {"later", formItem(219, {"x"})}};
    // Among these fields the KeyID 251 one is found, its bound names become the buzzer settings,
    // and checkISBuzzerChild tests membership in that list.
    QCOMPARE(getBuzzerKey(fields), QStringLiteral("buzz"));
    QCOMPARE(readBuzzerListFormField(fields), (QStringList {"s1", "s2", "s3"}));
    QVERIFY(checkISBuzzerChild(QStringLiteral("s2"), readBuzzerListFormField(fields)));
    QVERIFY(!checkISBuzzerChild(QStringLiteral("a"), readBuzzerListFormField(fields)));

    // When no field matches, the key is empty and the bound list holds one empty string rather
    // than none.
    const QList<Field> none {{"a", formItem(5)}, {"b", QJsonObject {{"KeyID", "219"}}}};
    QCOMPARE(getBuzzerKey(none), QString());
    QCOMPARE(readBuzzerListFormField(none), QStringList {QString()});
}

void TestDecoders::statusConditions_data()
{
    // Builds a 20-byte status of zeros with bytes 17 and 18 set; in these rows only those two
    // bytes carry conditions.
    auto twenty = [](const char *b17, const char *b18) {
        QStringList bytes(20, QStringLiteral("00"));
        bytes[17] = QLatin1String(b17);
        bytes[18] = QLatin1String(b18);
        return bytes.join(QLatin1Char(' '));
    };
    QTest::addColumn<QString>("data");
    QTest::addColumn<QStringList>("conditions");
    // In the 5-byte form a condition is a cleared bit, so FF FF FF is normal; bytes 3 and 4 are
    // not read, as the zz in the all-three row shows.
    QTest::newRow("5 normal") << "FF FF FF 00 00" << QStringList {};
    QTest::newRow("5 uncover") << "FD FF FF 00 00" << QStringList {"uncover"};
    // F5 clears two bits yet reports only uncover: each byte yields at most one condition.
    QTest::newRow("5 first bit of a byte wins") << "F5 FF FF 00 00" << QStringList {"uncover"};
    QTest::newRow("5 pause") << "7F FF FF 00 00" << QStringList {"pause"};
    // Cleared bits with no condition attached are ignored.
    QTest::newRow("5 unused bits") << "FA FB FF 00 00" << QStringList {};
    QTest::newRow("5 two bytes") << "FF FE FE 00 00" << QStringList {"labelCalibrate", "cuterError"};
    QTest::newRow("5 all three") << "EF 7F 00 zz zz"
                                 << QStringList {"printing", "labelWillEnd", "cuterError"};
    // Hex is read in either case.
    QTest::newRow("5 lower case") << "ff df ff 00 00" << QStringList {"taken"};
    // In the 20-byte form conditions are set bits of bytes 17 and 18, and all zeros is normal.
    QTest::newRow("20 normal") << twenty("00", "00") << QStringList {};
    QTest::newRow("20 labelCalibrate only") << twenty("21", "00") << QStringList {"labelCalibrate"};
    QTest::newRow("20 printing") << twenty("00", "04") << QStringList {"printing"};
    QTest::newRow("20 unused bit") << twenty("80", "00") << QStringList {};
    QTest::newRow("20 both bytes") << twenty("60", "81") << QStringList {"uncover", "highTemp"};
    QTest::newRow("20 labelJump") << twenty("40", "80") << QStringList {"carbonOut", "labelJump"};
}

void TestDecoders::statusConditions()
{
    QFETCH(QString, data);
    QFETCH(QStringList, conditions);
    // The result has three states: an error for an unreadable byte, an empty optional for an
    // unsupported length, and a list, empty when normal.
    const Expected<std::optional<QStringList>> result = printerStatusConditions(data);
    QVERIFY2(result, qPrintable(result.error()));
    QVERIFY(result->has_value());
    QCOMPARE(**result, conditions);
}

void TestDecoders::statusText()
{
    const QString normal = trKey(QStringLiteral("normal"));
    const QString connected = trKey(QStringLiteral("connected"));
    // setPrinterErrorStatus5 translates each condition and joins them with a comma and a space, or
    // gives the translated normal.
    QCOMPARE(setPrinterErrorStatus5(QString("FF FF FF 00 00").split(' ')).value(), normal);
    QCOMPARE(setPrinterErrorStatus5(QString("FF FE FE 00 00").split(' ')).value(),
             trKey(QStringLiteral("labelCalibrate")) + QStringLiteral(", ")
                 + trKey(QStringLiteral("cuterError")));
    // Callers that show one condition take the text before the first ",".
    QCOMPARE(analysisPrinterStatusValue(QStringLiteral("FD FF FE 00 00")).section(QLatin1Char(','), 0, 0),
             trKey(QStringLiteral("uncover")));
    // analysisPrinterStatusValue reports a normal status as connected, for both the 5-byte and the
    // 20-byte form.
    QCOMPARE(analysisPrinterStatusValue(QStringLiteral("FF FF FF 00 00")), connected);
    QCOMPARE(analysisPrinterStatusValue(QStringLiteral("FD FF FF 00 00")), trKey(QStringLiteral("uncover")));
    QStringList twenty(20, QStringLiteral("00"));
    QCOMPARE(analysisPrinterStatusValue(twenty.join(' ')), connected);
    // Byte 18 set to 04 gives printing through the 20-byte decoder directly.
    twenty[18] = QStringLiteral("04");
    QCOMPARE(setPrinterErrorStatus20(twenty).value(), trKey(QStringLiteral("printing")));

    // Other lengths and unreadable bytes give "", never a guess.
    for (const char *data : {"FF FF FF 00 00 00 00", "", "FF FF FF 00 00 ", "FF zz FF 00 00", "FF"}) {
        QCOMPARE(analysisPrinterStatusValue(QLatin1String(data)), QString());
    }
    // printerStatusConditions fails on unreadable pieces, including a -1 piece in a 20-byte
    // status, but gives an empty optional for seven bytes.
    QVERIFY(!printerStatusConditions(QStringLiteral("FF zz FF 00 00")));
    QVERIFY(!printerStatusConditions(
        QStringLiteral("FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF -1 00 00")));
    QVERIFY(!printerStatusConditions(QStringLiteral("FF FF FF 00 00 00 00"))->has_value());
    // The direct decoders refuse lists of the wrong size.
    QVERIFY(!setPrinterErrorStatus5({QStringLiteral("FF")}));
    QVERIFY(!setPrinterErrorStatus20(QStringList(18, QStringLiteral("00"))));
}

QTEST_GUILESS_MAIN(TestDecoders)
#include "test_decoders.moc"
