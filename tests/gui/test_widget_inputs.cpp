// The typed-input controls driven as a person drives them: key clicks into the fields and focus
// moved away by clicking another field.

#include "core/i18n/translator.h"
#include "gui/theme/scale.h"
#include "gui/widgets/input_dot.h"
#include "gui/widgets/input_widget.h"
#include "gui/widgets/ins_input.h"
#include "gui/widgets/ins_ip_input.h"
#include "gui/widgets/ins_mac_input.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// A shown, active window holding the control under test and one more field to click into.
struct Host
{
    // Owns the control under test and the extra field as child widgets, so both are deleted with
    // the Host; tests create controls with new and never delete them.
    QWidget window;
    // A second focusable field; clicking it takes the focus away from the control, which is what
    // runs the checks done on focus loss.
    QLineEdit *elsewhere = nullptr;

    // Reparents the control into the window before laying it out, so the window takes ownership
    // whatever parent the control had.
    explicit Host(QWidget *control)
    {
        auto *layout = new QVBoxLayout(&window);
        control->setParent(&window);
        layout->addWidget(control);
        elsewhere = new QLineEdit(&window);
        elsewhere->setObjectName(QStringLiteral("elsewhere"));
        layout->addWidget(elsewhere);
        window.resize(900, 400);
        // The window must be shown before activate() can succeed; key clicks and focus changes
        // depend on an active window.
        window.show();
    }
    // Waits until the window manager makes the window active; every test wraps this in QVERIFY and
    // stops there if activation fails.
    bool activate() { return QTest::qWaitForWindowActive(&window); }
};

// Clicks into a field so that it takes the focus as it would under a mouse.
void clickInto(QWidget *field)
{
    // Clicks 4 pixels in from the right edge at half the height, so in a field with text the
    // cursor lands after the last character. For a 30-pixel-high box the click goes to y = 15.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 4, field->height() / 2));
}

// Collects the first argument of each signal emission as a string, in emission order; an empty
// list means the signal never fired.
QStringList reported(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toString();
    return out;
}

// An invalid QVariant, the rows' "none", becomes nullopt, meaning no limit. Any valid value, even
// QVariant(0), becomes a real limit, so 0/0 rows set both limits.
std::optional<qint64> optionalInt(const QVariant &v)
{
    if (!v.isValid())
        return std::nullopt;
    return v.toLongLong();
}

} // namespace

class TestWidgetInputs : public QObject
{
    Q_OBJECT
private slots:
    // Sets the English locale once before all test functions, so translated texts such as the
    // check-box label and range tool tips compare the same on every run.
    void initTestCase() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }
    // Runs before every test function, and again before each data row, so no test inherits a Scale
    // state left by another.
    void init() { Scale::instance().reset(); }

    // The input rules of InsInput, applied to each edit: typed key by key, or pasted at once.
    void insInputRules_data()
    {
        QTest::addColumn<QString>("type");
        // 0 in this column means the option is left at its default (see insInputRules), not set to
        // zero.
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("input");
        // "shown" is expected both in the line edit and from text(); "reports" lists each changed
        // emission in order.
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("reports");

        // Each accepted key emits changed with the whole text so far, so four keys give four
        // reports, the space included.
        QTest::newRow("plain text") << "input" << 0 << "" << false << "ab c"
                                    << "ab c" << QStringList {"a", "ab", "ab ", "ab c"};
        QTest::newRow("number keeps digits") << "inputNumber" << 0 << "" << false << "-12"
                                             << "-12" << QStringList {"-", "-1", "-12"};
        // A refused key emits nothing: "1a2" typed gives two reports, not three.
        QTest::newRow("number refuses a typed letter") << "inputNumber" << 0 << "" << false << "1a2"
                                                       << "12" << QStringList {"1", "12"};
        // Unlike typing, a pasted text is cut at its first refused character: "1a2" pasted keeps
        // "1", and the "2" after the letter is lost.
        QTest::newRow("number pasted with a letter keeps what leads")
            << "inputNumber" << 0 << "" << true << "1a2"
            << "1" << QStringList {"1"};
        // A minus is accepted only at the start; the inner one in "1-2" is refused like a letter.
        QTest::newRow("number refuses an inner minus") << "inputNumber" << 0 << "" << false << "1-2"
                                                       << "12" << QStringList {"1", "12"};
        QTest::newRow("number refuses a second minus") << "inputNumber" << 0 << "" << false << "--5"
                                                       << "-5" << QStringList {"-", "-5"};
        // The paste is cut before "x", so nothing is kept; the text stays empty and no report is
        // made.
        QTest::newRow("number pasted with a leading letter is empty")
            << "inputNumber" << 0 << "" << true << "x12"
            << "" << QStringList {};
        // With a limit of 3, the fourth and fifth keys are refused and report nothing.
        QTest::newRow("max length cuts") << "input" << 3 << "" << false << "12345"
                                         << "123" << QStringList {"1", "12", "123"};
        QTest::newRow("max length cuts a paste") << "input" << 3 << "" << true << "abcdef"
                                                 << "abc" << QStringList {"abc"};
        // Because the test does not set maxLength for 0, this row checks that the default allows
        // any length: six keys give six reports.
        QTest::newRow("max length 0 is no limit")
            << "input" << 0 << "" << false << "123456"
            << "123456" << QStringList {"1", "12", "123", "1234", "12345", "123456"};
        // The minus counts towards the length: "-123" with a limit of 2 keeps "-1".
        QTest::newRow("number then length") << "inputNumber" << 2 << "" << false << "-123"
                                            << "-1" << QStringList {"-", "-1"};
        // The pattern is applied to each character: of "g1Hz" only "1" is a hex digit.
        QTest::newRow("pattern keeps matching characters") << "input" << 0 << "[0-9A-Fa-f]" << false << "g1Hz"
                                                           << "1" << QStringList {"1"};
        // Unlike the number rule, the pattern filters a paste character by character instead of
        // cutting it: "x0Fy9" keeps "0F9".
        QTest::newRow("pattern filters a paste") << "input" << 0 << "[0-9A-Fa-f]" << true << "x0Fy9"
                                                 << "0F9" << QStringList {"0F9"};
        // The length cut comes first: "a1b2c3" becomes "a1b", then the pattern keeps "1". If the
        // pattern ran first, "123" would be kept.
        QTest::newRow("length before pattern") << "input" << 3 << "[0-9]" << true << "a1b2c3"
                                               << "1" << QStringList {"1"};
    }
    void insInputRules()
    {
        QFETCH(QString, type);
        QFETCH(int, maxLength);
        QFETCH(QString, pattern);
        QFETCH(bool, paste);
        QFETCH(QString, input);
        QFETCH(QString, shown);
        QFETCH(QStringList, reports);

        InsInput::Options o;
        o.type = InsInput::typeFromName(type);
        // Set only when non-zero, so rows with 0 exercise the default limit.
        if (maxLength)
            o.maxLength = maxLength;
        o.pattern = pattern;
        auto *field = new InsInput(o);
        Host host(field);
        QVERIFY(host.activate());
        // The spy is created after construction, so anything emitted while the field is built and
        // shown is not counted.
        QSignalSpy spy(field, &InsInput::changed);
        // The click gives the line edit the focus, which the Ctrl+V shortcut below needs.
        clickInto(field->lineEdit());
        if (paste) {
            // The system clipboard is shared across the application; the paste inserts its whole
            // text at once into the empty field.
            QGuiApplication::clipboard()->setText(input);
            QTest::keyClick(field->lineEdit(), Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(field->lineEdit(), input);
        }
        // Both the displayed text and the field's own value must agree, so a filtered character
        // cannot stay on screen.
        QCOMPARE(field->lineEdit()->text(), shown);
        QCOMPARE(field->text(), shown);
        QCOMPARE(reported(spy), reports);
    }

    // A refused character leaves the cursor where it was, so typing goes on in the same place.
    void refusedCharacterKeepsCursor()
    {
        InsInput::Options o;
        o.pattern = QStringLiteral("[0-9]");
        auto *field = new InsInput(o);
        Host host(field);
        QVERIFY(host.activate());
        clickInto(field->lineEdit());
        // After "14" and Left, the cursor sits between 1 and 4. If a refused "x" moved the cursor
        // to the end, "x2x3" would give "1423" instead of "1234".
        QTest::keyClicks(field->lineEdit(), QStringLiteral("14"));
        QTest::keyClick(field->lineEdit(), Qt::Key_Left);
        QTest::keyClicks(field->lineEdit(), QStringLiteral("x2x3"));
        QCOMPARE(field->text(), QStringLiteral("1234"));
    }

    // The number check when an "inputNumber" field loses focus: the form of a number may change
    // (min and max both 0), its value never does; a number outside the range is kept as typed
    // and marked, with the range as tool tip.
    void numberCheckOnFocusLoss_data()
    {
        // Invalid variants mean no limit on that side (see optionalInt).
        QTest::addColumn<QVariant>("min");
        QTest::addColumn<QVariant>("max");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("reports");
        // The tool tip is expected to contain this text; an empty value also means outOfRange()
        // must be false.
        QTest::addColumn<QString>("rangeMark"); // the tool tip's range; "" when not marked

        const QVariant none;
        // Only the 0/0 pair rewrites the number to its plain form: "012" becomes "12" and is
        // reported once.
        QTest::newRow("0/0 gives the plain number") << QVariant(0) << QVariant(0) << "012"
                                                    << "12" << QStringList {"12"} << "";
        QTest::newRow("0/0 turns -0 into 0") << QVariant(0) << QVariant(0) << "-0"
                                             << "0" << QStringList {"0"} << "";
        QTest::newRow("0/0 has no range") << QVariant(0) << QVariant(0) << "-0300"
                                          << "-300" << QStringList {"-300"} << "";
        // Any other limits keep the typed form: a min of 1 leaves "012" as typed.
        QTest::newRow("min 1 keeps the typed form") << QVariant(1) << none << "012"
                                                    << "012" << QStringList {"012"} << "";
        QTest::newRow("no limits keep the typed form") << none << none << "012"
                                                       << "012" << QStringList {"012"} << "";
        // 99 is above the max of 30; the text stays, one report is made, and the field is marked
        // with "0–30".
        QTest::newRow("above max is kept and marked") << QVariant(0) << QVariant(30) << "99"
                                                      << "99" << QStringList {"99"} << "0–30";
        QTest::newRow("below min is kept and marked") << QVariant(0) << QVariant(255) << "-5"
                                                      << "-5" << QStringList {"-5"} << "0–255";
        QTest::newRow("below a min above 0") << QVariant(10) << QVariant(20) << "5"
                                             << "5" << QStringList {"5"} << "10–20";
        QTest::newRow("within range keeps its text") << QVariant(0) << QVariant(255) << "007"
                                                     << "007" << QStringList {"007"} << "";
        // With only one limit, the tool tip shows just that side, "≤ 100" here and "≥ -10" in the
        // next row.
        QTest::newRow("max only") << none << QVariant(100) << "150"
                                  << "150" << QStringList {"150"} << "≤ 100";
        QTest::newRow("negative min") << QVariant(-10) << none << "-20"
                                      << "-20" << QStringList {"-20"} << "≥ -10";
        // A lone minus is not a number: no change, no report, no mark.
        QTest::newRow("a lone minus is left alone") << QVariant(0) << QVariant(255) << "-"
                                                    << "-" << QStringList {} << "";
        // Twenty digits do not fit in 64 bits, so the check leaves the text alone with no report
        // and no mark, even though the value is far above 255.
        QTest::newRow("beyond 64 bits is left alone")
            << QVariant(0) << QVariant(255) << "99999999999999999999"
            << "99999999999999999999" << QStringList {} << "";
        // The smallest 64-bit value still parses; with no limits it keeps its form and is reported
        // once.
        QTest::newRow("64-bit limits")
            << none << none << "-9223372036854775808"
            << "-9223372036854775808" << QStringList {"-9223372036854775808"} << "";
    }
    void numberCheckOnFocusLoss()
    {
        QFETCH(QVariant, min);
        QFETCH(QVariant, max);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        QFETCH(QStringList, reports);
        QFETCH(QString, rangeMark);

        InsInput::Options o;
        o.type = InsInput::Type::InputNumber;
        o.min = optionalInt(min);
        o.max = optionalInt(max);
        o.width = 400;
        auto *field = new InsInput(o);
        Host host(field);
        QVERIFY(host.activate());
        clickInto(field->lineEdit());
        QTest::keyClicks(field->lineEdit(), typed);
        // Before focus loss the text is exactly as typed; any rewriting waits for the field to
        // lose focus.
        QCOMPARE(field->text(), typed);
        // Created after typing, so the spy only sees reports made by the focus-loss check.
        QSignalSpy spy(field, &InsInput::changed);
        clickInto(host.elsewhere);
        // Guards the premise: if the focus had not left, no check would have run and the
        // comparisons below would mean nothing.
        QVERIFY(host.elsewhere->hasFocus());
        QCOMPARE(field->lineEdit()->text(), after);
        QCOMPARE(field->text(), after);
        QCOMPARE(reported(spy), reports);
        QCOMPARE(field->outOfRange(), !rangeMark.isEmpty());
        // For rows without a mark, both sides are false, so the tool tip is only inspected on
        // marked rows.
        QCOMPARE(field->lineEdit()->toolTip().contains(rangeMark) && !rangeMark.isEmpty(),
                 !rangeMark.isEmpty());
        if (!rangeMark.isEmpty()) {
            // Put right, the mark goes as the person types.
            clickInto(field->lineEdit());
            field->lineEdit()->selectAll();
            // Replaces the text with a limit value: the min when it is set, otherwise the max. The
            // test looks only at whether the optional is set, so the "above max" row types "0" and
            // "max only" types "100".
            QTest::keyClicks(field->lineEdit(), o.min ? QString::number(*o.min) : QString::number(*o.max));
            // The mark and tool tip must clear while typing, without another focus loss.
            QVERIFY(!field->outOfRange());
            QVERIFY(field->lineEdit()->toolTip().isEmpty());
        }
    }

    // An emptied number field reports nothing when it loses focus; a plain field has no check.
    void noCheckWithoutANumber()
    {
        InsInput::Options number;
        number.type = InsInput::Type::InputNumber;
        // Both fields get max 5; only the number type applies limits, so "77" in the plain field
        // must pass unmarked.
        number.max = 5;
        auto *numberField = new InsInput(number);
        InsInput::Options plain;
        plain.max = 5;
        auto *plainField = new InsInput(plain);
        Host host(numberField);
        // The layout is the QVBoxLayout built by Host; adding the widget reparents it into the
        // window, which then owns it.
        host.window.layout()->addWidget(plainField);
        QVERIFY(host.activate());

        clickInto(numberField->lineEdit());
        QTest::keyClicks(numberField->lineEdit(), QStringLiteral("7"));
        // Backspace empties the number field before it loses focus, so an empty number check is
        // what is tested.
        QTest::keyClick(numberField->lineEdit(), Qt::Key_Backspace);
        QSignalSpy numberSpy(numberField, &InsInput::changed);
        // Clicking the plain field takes the focus from the number field, so its check runs here,
        // before numberSpy has anything to count.
        clickInto(plainField->lineEdit());
        QTest::keyClicks(plainField->lineEdit(), QStringLiteral("77"));
        QSignalSpy plainSpy(plainField, &InsInput::changed);
        // Clicking elsewhere takes the focus from the plain field, which has no check and must not
        // report.
        clickInto(host.elsewhere);
        QCOMPARE(numberSpy.count(), 0);
        QCOMPARE(plainSpy.count(), 0);
        QCOMPARE(plainField->text(), QStringLiteral("77"));
    }

    // setText is the creator's rebuild: shown with the cursor at its end, not reported, and not
    // filtered (the creator owns the value).
    void insInputRebuild()
    {
        InsInput::Options o;
        o.type = InsInput::Type::InputNumber;
        o.text = QStringLiteral("42");
        auto *field = new InsInput(o);
        Host host(field);
        QVERIFY(host.activate());
        // The initial text from Options is shown on construction.
        QCOMPARE(field->lineEdit()->text(), QStringLiteral("42"));
        QSignalSpy spy(field, &InsInput::changed);
        field->setText(QStringLiteral("1234"));
        // After setText the cursor sits at the end: position 4 for "1234".
        QCOMPARE(field->lineEdit()->cursorPosition(), 4);
        QCOMPARE(spy.count(), 0);
        clickInto(field->lineEdit());
        // End makes sure the typed key is appended wherever the click put the cursor.
        QTest::keyClick(field->lineEdit(), Qt::Key_End);
        QTest::keyClicks(field->lineEdit(), QStringLiteral("5"));
        // One key gives one report, built on the text set by setText: "1234" plus "5".
        QCOMPARE(reported(spy), QStringList {"12345"});
    }

    void passwordAndDisabled()
    {
        InsInput::Options o;
        o.type = InsInput::Type::Password;
        o.text = QStringLiteral("secret");
        auto *field = new InsInput(o);
        InsInput::Options d;
        d.text = QStringLiteral("fixed");
        d.disabled = true;
        auto *disabled = new InsInput(d);
        Host host(field);
        host.window.layout()->addWidget(disabled);
        QVERIFY(host.activate());

        QCheckBox *show = field->showPasswordBox();
        QVERIFY(show);
        QCOMPARE(show->text(), trKey(QStringLiteral("showPassword")));
        // The check box is laid out at or below the bottom edge of the line edit.
        QVERIFY(show->geometry().top() >= field->lineEdit()->geometry().bottom());
        QCOMPARE(field->lineEdit()->echoMode(), QLineEdit::Password);
        // Clicks 8 pixels from the left at half height, which is on the check box itself; a second
        // click switches the echo mode back.
        QTest::mouseClick(show, Qt::LeftButton, {}, QPoint(8, show->height() / 2));
        QCOMPARE(field->lineEdit()->echoMode(), QLineEdit::Normal);
        QTest::mouseClick(show, Qt::LeftButton, {}, QPoint(8, show->height() / 2));
        QCOMPARE(field->lineEdit()->echoMode(), QLineEdit::Password);

        QVERIFY(!disabled->lineEdit()->isEnabled());
        QSignalSpy spy(disabled, &InsInput::changed);
        // The line edit is disabled, so neither the click nor the keys reach it; the value stays
        // "fixed" and nothing is reported.
        clickInto(disabled->lineEdit());
        QTest::keyClicks(disabled->lineEdit(), QStringLiteral("x"));
        QCOMPARE(disabled->text(), QStringLiteral("fixed"));
        QCOMPARE(spy.count(), 0);
    }

    void textArea()
    {
        InsInput::Options o;
        o.type = InsInput::Type::TextArea;
        o.maxLength = 6;
        auto *field = new InsInput(o);
        auto *line = new InsInput(InsInput::Options());
        Host host(field);
        host.window.layout()->addWidget(line);
        QVERIFY(host.activate());
        QVERIFY(field->textEdit());
        // A text area is 90 pixels high, while the plain line field next to it is 30.
        QCOMPARE(field->textEdit()->height(), 90);
        QCOMPARE(line->lineEdit()->height(), 30);
        QSignalSpy spy(field, &InsInput::changed);
        clickInto(field->textEdit());
        QTest::keyClicks(field->textEdit(), QStringLiteral("ab"));
        // Return enters a newline that counts as one character towards the limit of 6.
        QTest::keyClick(field->textEdit(), Qt::Key_Return);
        QTest::keyClicks(field->textEdit(), QStringLiteral("cdefg"));
        // "ab", newline and "cde" are six characters, so "f" and "g" are refused; text() gives the
        // newline as "\n".
        QCOMPARE(field->text(), QStringLiteral("ab\ncde"));
        QCOMPARE(field->textEdit()->toPlainText(), QStringLiteral("ab\ncde"));
        QCOMPARE(reported(spy).last(), QStringLiteral("ab\ncde"));
    }

    // The four parts of an IPv4 field come from the creator's text only when it has four pieces.
    void ipRebuild_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("parts");
        // The parts of the constructor's text, expected back when setText's text is refused.
        const QStringList before {"192", "168", "1", "20"};
        QTest::newRow("four pieces") << "10.0.0.1" << QStringList {"10", "0", "0", "1"};
        // An empty text is taken as four empty parts, not refused.
        QTest::newRow("empty text empties the boxes") << "" << QStringList {"", "", "", ""};
        QTest::newRow("three pieces keep the parts") << "10.0.0" << before;
        QTest::newRow("five pieces keep the parts") << "1.2.3.4.5" << before;
        // Empty pieces still count: "1..3." splits into four pieces, two of them empty.
        QTest::newRow("empty pieces count") << "1..3." << QStringList {"1", "", "3", ""};
    }
    void ipRebuild()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, parts);
        // On the stack and never shown, so this checks the rebuild with no focus or window
        // involved.
        InsIpInput ip(QStringLiteral("192.168.1.20"));
        ip.setText(text);
        QCOMPARE(ip.parts(), parts);
        // Each box must show the same part that parts() returns.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(ip.box(i)->lineEdit()->text(), parts[i]);
    }

    // Typing into the first box of an empty IPv4 field.
    void ipTyping_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("focusedBox");
        QTest::addColumn<QString>("lastReport");
        // The third digit fills box 0 and moves the focus to box 1; "168" does the same, leaving
        // the focus on box 2. text() always joins four parts with dots, even empty ones.
        QTest::newRow("three digits move on") << "192168"
                                              << "192.168.." << 2 << "192.168..";
        QTest::newRow("a full address") << "10.0.0.1"
                                        << "10.0.0.1" << 3 << "10.0.0.1";
        // A dot typed after one or two digits moves to the next box and is not kept in the text.
        QTest::newRow("a dot after two digits moves on") << "192.168.10.99"
                                                         << "192.168.10.99" << 3 << "192.168.10.99";
        QTest::newRow("a blank moves on too") << "10 1 2 3"
                                              << "10.1.2.3" << 3 << "10.1.2.3";
        // A dot in an empty box is ignored, so "7" still lands in box 0.
        QTest::newRow("a dot in an empty box does nothing") << ".7"
                                                            << "7..." << 0 << "7...";
        QTest::newRow("two digits stay") << "19"
                                         << "19..." << 0 << "19...";
        // Three digits above 255 are kept, but the focus does not move on, and the hint appears
        // (checked below).
        QTest::newRow("300 is kept, the focus stays") << "300"
                                                      << "300..." << 0 << "300...";
        // Thirteen keys: boxes 0 to 2 take three digits each, the last box takes "123", and its
        // fourth digit is refused; the focus stays on box 3.
        QTest::newRow("the last box keeps three digits") << "1111221231234"
                                                         << "111.122.123.123" << 3 << "111.122.123.123";
        // Letters are refused, so "123" fills box 0 and the focus moves to box 1.
        QTest::newRow("letters are refused") << "1a2b3"
                                             << "123..." << 1 << "123...";
    }
    void ipTyping()
    {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(int, focusedBox);
        QFETCH(QString, lastReport);
        auto *ip = new InsIpInput;
        Host host(ip);
        QVERIFY(host.activate());
        QSignalSpy spy(ip, &InsIpInput::changed);
        clickInto(ip->box(0)->lineEdit());
        for (const QChar c : keys)
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
        QCOMPARE(QApplication::focusWidget(), ip->box(focusedBox)->lineEdit());
        QCOMPARE(ip->text(), text);
        // Every row types at least one accepted digit, so the spy is never empty here.
        QCOMPARE(spy.last().at(0).toString(), lastReport);
        // A part above 255 is refused with the hint beside the boxes; nothing else shows it.
        const bool wrong = text.startsWith(QLatin1String("300"));
        QCOMPARE(ip->hasPartOutOfRange(), wrong);
        QCOMPARE(ip->hint()->isVisible(), wrong);
        if (wrong)
            QVERIFY(ip->hint()->text().contains(QStringLiteral("0–255")));
    }

    // A whole address pasted into a box fills all the boxes from there on; the hint takes its
    // place from the start, so the field does not move when it appears.
    void ipPaste_data()
    {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole address") << 0 << "192.168.10.99"
                                       << "192.168.10.99";
        QTest::newRow("with blanks around") << 0 << " 10.0.0.7 "
                                            << "10.0.0.7";
        // Pasting "3.4" into box 2 fills boxes 2 and 3 and keeps "1.2" in front.
        QTest::newRow("the rest of an address") << 2 << "3.4"
                                                << "1.2.3.4";
        // A pasted part above 255 is kept as it is; the hint then shows.
        QTest::newRow("a part above 255") << 0 << "10.0.300.1"
                                          << "10.0.300.1";
    }
    void ipPaste()
    {
        QFETCH(int, box);
        QFETCH(QString, pasted);
        QFETCH(QString, text);
        // Starts with two filled parts and two empty ones, so the box-2 row has something to keep.
        auto *ip = new InsIpInput(QStringLiteral("1.2.."));
        Host host(ip);
        QVERIFY(host.activate());
        // Size and last-box position are taken while the hint is hidden; equality afterwards shows
        // the hint's space was reserved from the start.
        const QSize before = ip->sizeHint();
        const QRect lastBox = ip->box(3)->geometry();
        clickInto(ip->box(box)->lineEdit());
        // Selecting all makes the paste replace the box's content instead of inserting into it.
        ip->box(box)->lineEdit()->selectAll();
        QSignalSpy spy(ip, &InsIpInput::changed);
        QApplication::clipboard()->setText(pasted);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(ip->text(), text);
        // Reported whole (the box left behind may report the same text once more).
        QVERIFY(!spy.isEmpty());
        const QStringList reports = reported(spy);
        // Every report is the whole address; repeats are allowed, other texts are not.
        QCOMPARE(QSet<QString>(reports.cbegin(), reports.cend()), QSet<QString> {text});
        for (int i = 0; i < 4; ++i)
            QCOMPARE(ip->box(i)->lineEdit()->text(), ip->parts().at(i));
        QCOMPARE(ip->hint()->isVisible(), text.contains(QStringLiteral("300")));
        QCOMPARE(ip->sizeHint(), before);
        QCOMPARE(ip->box(3)->geometry(), lastBox);
    }

    // Leaving a box by clicking another one: the number check runs and the focus stays where the
    // person clicked, even when the checked part is three digits long.
    void ipFocusStaysWhereClicked_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        // "-5" in box 0 is kept and marked out of range when the focus leaves, and reported once.
        QTest::newRow("negative is kept and marked") << ""
                                                     << "-5"
                                                     << "-5...";
        // Nothing is typed: the click leaves the cursor after "255", three digits, and the focus
        // must still go to the box that was clicked, with the same text reported once more.
        QTest::newRow("a full part is reported again") << "255.1.1.1"
                                                       << ""
                                                       << "255.1.1.1";
        QTest::newRow("two digits within range") << ""
                                                 << "42"
                                                 << "42...";
    }
    void ipFocusStaysWhereClicked()
    {
        QFETCH(QString, start);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        auto *ip = new InsIpInput(start);
        Host host(ip);
        QVERIFY(host.activate());
        clickInto(ip->box(0)->lineEdit());
        // With an empty "typed", no key is sent.
        QTest::keyClicks(ip->box(0)->lineEdit(), typed);
        // Created after typing, so only reports made when box 0 loses focus are counted.
        QSignalSpy spy(ip, &InsIpInput::changed);
        clickInto(ip->box(3)->lineEdit());
        QCOMPARE(QApplication::focusWidget(), ip->box(3)->lineEdit());
        QCOMPARE(ip->text(), text);
        QCOMPARE(reported(spy), QStringList {text});
        // Only box 0 is checked, and only the negative row expects it marked.
        QCOMPARE(ip->box(0)->outOfRange(), text.startsWith(QLatin1Char('-')));
    }

    void ipDisabled()
    {
        // The second argument disables every box; each stays 50 pixels wide even though the field
        // is never shown.
        InsIpInput ip(QStringLiteral("1.2.3.4"), true);
        for (int i = 0; i < 4; ++i) {
            QVERIFY(!ip.box(i)->lineEdit()->isEnabled());
            QCOMPARE(ip.box(i)->lineEdit()->width(), 50);
        }
    }

    void macRebuild_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("parts");
        // The parts of the constructor's text, expected back when setText's text is refused.
        const QStringList before {"00", "11", "22", "33", "44", "55"};
        QTest::newRow("six pieces") << "AA:BB:CC:DD:EE:FF"
                                    << QStringList {"AA", "BB", "CC", "DD", "EE", "FF"};
        QTest::newRow("empty") << "" << QStringList {"", "", "", "", "", ""};
        QTest::newRow("five pieces keep the parts") << "AA:BB:CC:DD:EE" << before;
        // A dotted text has no colons and so not six pieces; the parts are kept.
        QTest::newRow("an IPv4 text keeps the parts") << "1.2.3.4" << before;
    }
    void macRebuild()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, parts);
        // On the stack and never shown, as in ipRebuild.
        InsMacInput mac(QStringLiteral("00:11:22:33:44:55"));
        mac.setText(text);
        QCOMPARE(mac.parts(), parts);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(mac.box(i)->lineEdit()->text(), parts[i]);
    }

    void macTyping_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("focusedBox");
        QTest::addColumn<QStringList>("reports");
        // "g" is not hex, so nothing is entered and nothing reported; six empty parts joined by
        // colons give five colons.
        QTest::newRow("g is refused") << "g"
                                      << ":::::" << 0 << QStringList {};
        // Lower-case letters are stored in upper case; the second character fills box 0 and moves
        // the focus to box 1.
        QTest::newRow("ab in upper case, focus on") << "ab"
                                                    << "AB:::::" << 1 << QStringList {"A:::::", "AB:::::"};
        // Each accepted key reports the whole address, so six keys across three boxes give six
        // reports, and the focus ends on box 3.
        QTest::newRow("three parts") << "0a1B2c"
                                     << "0A:1B:2C:::" << 3
                                     << QStringList {"0:::::",    "0A:::::",    "0A:1::::",
                                                     "0A:1B::::", "0A:1B:2:::", "0A:1B:2C:::"};
        // The non-hex "x" and "z" are refused without a report, so "9" completes box 0.
        QTest::newRow("non-hex between") << "fxz9"
                                         << "F9:::::" << 1 << QStringList {"F:::::", "F9:::::"};
        // Fifteen keys: the six boxes take twelve, the last box keeps two characters, and the last
        // three keys are refused, so there are twelve reports.
        QTest::newRow("the last box keeps two")
            << "112233445566778"
            << "11:22:33:44:55:66" << 5
            << QStringList {"1:::::",         "11:::::",         "11:2::::",         "11:22::::",
                            "11:22:3:::",     "11:22:33:::",     "11:22:33:4::",     "11:22:33:44::",
                            "11:22:33:44:5:", "11:22:33:44:55:", "11:22:33:44:55:6", "11:22:33:44:55:66"};
    }
    void macTyping()
    {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(int, focusedBox);
        QFETCH(QStringList, reports);
        auto *mac = new InsMacInput;
        Host host(mac);
        QVERIFY(host.activate());
        QSignalSpy spy(mac, &InsMacInput::changed);
        clickInto(mac->box(0)->lineEdit());
        for (const QChar c : keys)
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
        QCOMPARE(mac->text(), text);
        QCOMPARE(QApplication::focusWidget(), mac->box(focusedBox)->lineEdit());
        QCOMPARE(reported(spy), reports);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(mac->box(i)->lineEdit()->text(), mac->parts().at(i));
    }

    // InputWidget's rebuild: a different non-empty value replaces the text, the same value leaves
    // the field (and its cursor) alone, an empty value clears it.
    void inputWidgetRebuild_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        // A different value replaces the text, and the cursor ends after it, at 4.
        QTest::newRow("different value") << "xyz1"
                                         << "xyz1" << 4;
        // The same value "abc" leaves the field alone, so the cursor stays at 1, where the test
        // put it.
        QTest::newRow("same value") << "abc"
                                    << "abc" << 1;
        // An empty value clears the field, leaving the cursor at 0.
        QTest::newRow("empty value clears") << ""
                                            << "" << 0;
    }
    void inputWidgetRebuild()
    {
        QFETCH(QString, value);
        QFETCH(QString, text);
        QFETCH(int, cursor);
        InputWidget::Options o;
        o.label = QStringLiteral("User");
        auto *input = new InputWidget(o);
        Host host(input);
        QVERIFY(host.activate());
        QSignalSpy spy(input, &InputWidget::changed);
        clickInto(input->lineEdit());
        // Typed keys report as usual: three keys, three reports.
        QTest::keyClicks(input->lineEdit(), QStringLiteral("abc"));
        QCOMPARE(reported(spy), (QStringList {"a", "ab", "abc"}));
        // Moves the cursor away from the end, so a rebuild that rewrites the text can be told
        // apart from one that leaves it alone.
        input->lineEdit()->setCursorPosition(1);
        input->setValue(value);
        QCOMPARE(input->text(), text);
        QCOMPARE(input->lineEdit()->cursorPosition(), cursor);
        // setValue adds no report: the count stays at the three from typing.
        QCOMPARE(spy.count(), 3);
    }

    void inputWidgetLook()
    {
        InputWidget::Options o;
        o.label = QStringLiteral("Password");
        o.labelWidth = 120;
        o.width = 260;
        o.height = 44;
        o.obscure = true;
        o.hint = QStringLiteral("hint");
        o.trailingIcon = QStringLiteral("assets/images/login_eye_icon.png");
        o.rules.maxLength = 4;
        auto *input = new InputWidget(o);
        auto *bare = new InputWidget(InputWidget::Options());
        Host host(input);
        host.window.layout()->addWidget(bare);
        QVERIFY(host.activate());

        // The label text gets " :" added after it.
        QCOMPARE(input->label()->text(), QStringLiteral("Password :"));
        QCOMPARE(input->label()->width(), 120);
        QCOMPARE(input->lineEdit()->size(), QSize(260, 44));
        // Without a label in the options, label() returns null.
        QVERIFY(!bare->label());
        QCOMPARE(input->lineEdit()->placeholderText(), QStringLiteral("hint"));
        QCOMPARE(input->lineEdit()->echoMode(), QLineEdit::Password);
        // Compares the password character reported by the line edit's style against a fixed code
        // point.
        QCOMPARE(input->lineEdit()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                       input->lineEdit()),
                 0x2022);

        clickInto(input->lineEdit());
        QTest::keyClicks(input->lineEdit(), QStringLiteral("123456"));
        // The rules' maxLength of 4 cuts six typed digits to "1234".
        QCOMPARE(input->text(), QStringLiteral("1234"));

        QSignalSpy trailing(input, &InputWidget::trailingClicked);
        QToolButton *eye = nullptr;
        // Searches the line edit's QToolButton children and keeps the last visible one as the
        // trailing icon's button.
        for (QToolButton *b : input->lineEdit()->findChildren<QToolButton *>()) {
            if (b->isVisible())
                eye = b;
        }
        QVERIFY(eye);
        QTest::mouseClick(eye, Qt::LeftButton);
        // Only the signal is checked for the click; the echo mode is switched below through
        // setObscure.
        QCOMPARE(trailing.count(), 1);
        input->setObscure(false);
        QCOMPARE(input->lineEdit()->echoMode(), QLineEdit::Normal);
    }

    void inputDot()
    {
        // Width 80, initial text "12", number keyboard; the cursor starts at the end, position 2.
        auto *dot = new InputDot(80, QStringLiteral("12"), InputDot::Keyboard::Number);
        Host host(dot);
        QVERIFY(host.activate());
        QCOMPARE(dot->width(), 80);
        QCOMPARE(dot->cursorPosition(), 2);
        QSignalSpy spy(dot, &InputDot::changed);
        clickInto(dot);
        QTest::keyClick(dot, Qt::Key_End);
        QTest::keyClicks(dot, QStringLiteral("3"));
        // Typing at the end reports the whole text once: "123".
        QCOMPARE(reported(spy), QStringList {"123"});
        dot->setText(QStringLiteral("9.9"));
        // setText puts the cursor at the end, position 3 for "9.9", and adds no report, so the
        // count stays 1.
        QCOMPARE(dot->cursorPosition(), 3);
        QCOMPARE(spy.count(), 1);
    }
};

// Creates the application object and runs every private slot in order, with the _data slots
// feeding their rows; the moc include is needed because the Q_OBJECT class is defined in this
// file.
QTEST_MAIN(TestWidgetInputs)
#include "test_widget_inputs.moc"
