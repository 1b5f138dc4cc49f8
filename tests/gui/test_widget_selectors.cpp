// The choosing controls clicked as a person clicks them: radio groups, the drop-down selector and
// the searchable selector with its pop-up panel.

#include "core/i18n/translator.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/scale.h"
#include "gui/widgets/fuzzy_search_widget.h"
#include "gui/widgets/ins_radio_group.h"
#include "gui/widgets/select_widget.h"
#include "gui_clicks.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Hosts one control in a real, shown top-level window so that clicks, focus and pop-up placement
// behave as on screen; a second button beside it gives a place to click that belongs to neither
// the control nor its pop-up.
struct Host
{
    // Parent of the control and of `elsewhere`, so destroying the Host at the end of a test also
    // deletes the control the test made with new.
    QWidget window;
    // Target for clickOutside: a press here dismisses an open pop-up without choosing anything.
    QPushButton *elsewhere = nullptr;

    // The control is reparented into the window before the layout takes it, which is why tests
    // hand over controls made with new and never delete them.
    explicit Host(QWidget *control)
    {
        auto *layout = new QVBoxLayout(&window);
        control->setParent(&window);
        layout->addWidget(control);
        elsewhere = new QPushButton(QStringLiteral("elsewhere"), &window);
        layout->addWidget(elsewhere);
        layout->addStretch(1);
        window.resize(700, 600);
        window.show();
    }
    // Clicks and key presses need the window active, so every test checks this with QVERIFY before
    // it touches the control.
    bool activate() { return QTest::qWaitForWindowActive(&window); }
};

// Reads the list as label, value, label, value; e.g. {"Net","1","Wi-Fi","2"} gives two items, and
// with a fifth, unpaired entry the loop stops at i = 4 because 5 < 5 fails, so that entry is
// dropped.
QList<SelItem> items(const QStringList &labelsAndValues)
{
    QList<SelItem> out;
    for (int i = 0; i + 1 < labelsAndValues.size(); i += 2)
        out.append({labelsAndValues[i], labelsAndValues[i + 1]});
    return out;
}

// The texts of the list's items in row order, which is what a search has left visible in the
// pop-up.
QStringList rows(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

using guiclicks::click;

// Items are placed in the viewport's coordinates, so the click goes to the viewport at the centre
// of the row's rectangle.
void clickRow(QListWidget *list, int row)
{
    click(list->viewport(), list->visualItemRect(list->item(row)).center());
}

void clickBox(QWidget *box)
{
    click(box, QPoint(box->width() / 2, box->height() / 2));
}

// A press on the window outside a pop-up, as a person dismisses it.
void clickOutside(QWidget *target)
{
    click(target, QPoint(5, 5));
}

// Each entry of the spy holds the arguments of one emission; this collects the first argument of
// each as text, in emission order, so a test can compare both what was reported and how often.
QStringList reported(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toString();
    return out;
}

} // namespace

class TestWidgetSelectors : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function, so the exact pixel sizes checked below do not depend on
    // Scale state left by an earlier test.
    void init() { Scale::instance().reset(); }

    // Each row gives the starting value, whether the group is disabled, the index of the button
    // clicked, the value expected afterwards and the values the changed signal should carry; with
    // "9" no button matches, so none starts checked.
    void radioGroup_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("reports");
        QTest::newRow("choose another") << "1" << false << 1 << "2" << QStringList {"2"};
        QTest::newRow("the chosen one again reports nothing") << "2" << false << 1 << "2" << QStringList {};
        QTest::newRow("from no match") << "9" << false << 2 << "3" << QStringList {"3"};
        QTest::newRow("disabled changes nothing") << "1" << true << 1 << "1" << QStringList {};
    }
    void radioGroup()
    {
        QFETCH(QString, value);
        QFETCH(bool, disabled);
        QFETCH(int, chosen);
        QFETCH(QString, after);
        QFETCH(QStringList, reports);
        // The button values are "1", "2" and "3", so button i holds value i + 1, which the checks
        // below rely on.
        auto *group = new InsRadioGroup(items({"Net", "1", "Wi-Fi", "2", "USB", "3"}), value, disabled);
        Host host(group);
        QVERIFY(host.activate());
        const QList<QRadioButton *> buttons = group->buttons();
        QCOMPARE(buttons.size(), 3);
        QCOMPARE(buttons[0]->text(), QStringLiteral("Net"));
        QCOMPARE(buttons[2]->text(), QStringLiteral("USB"));
        // In option order, left to right.
        QVERIFY(buttons[0]->x() < buttons[1]->x() && buttons[1]->x() < buttons[2]->x());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(buttons[i]->isChecked(), QString::number(i + 1) == value);

        QSignalSpy spy(group, &InsRadioGroup::changed);
        // The click lands 6 pixels in from the button's left edge at half its height, not at its
        // centre.
        click(buttons[chosen], QPoint(6, buttons[chosen]->height() / 2));
        // Clicking the already chosen button, or any button of a disabled group, must emit
        // nothing.
        QCOMPARE(reported(spy), reports);
        QCOMPARE(group->value(), after);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(buttons[i]->isChecked(), QString::number(i + 1) == after);
    }

    // The creator's value: turns its option on, or none when no option has it.
    void radioGroupRebuild()
    {
        // Built without a Host: only the checked state is read here, so no window is needed.
        InsRadioGroup group(items({"A", "a", "B", "b"}), QStringLiteral("a"));
        group.setValue(QStringLiteral("b"));
        QVERIFY(!group.buttons()[0]->isChecked());
        QVERIFY(group.buttons()[1]->isChecked());
        group.setValue(QStringLiteral("none"));
        QVERIFY(!group.buttons()[0]->isChecked());
        QVERIFY(!group.buttons()[1]->isChecked());
    }

    // The shown title: the label of the first item with the current value; empty without a value;
    // unchanged when no item matches.
    void selectTitle_data()
    {
        // An invalid QVariant in these columns stands for having no value, which the lambda in
        // selectTitle turns into std::nullopt.
        QTest::addColumn<QVariant>("first");
        QTest::addColumn<QVariant>("second");
        QTest::addColumn<QString>("firstTitle");
        QTest::addColumn<QString>("secondTitle");
        const QVariant none;
        QTest::newRow("match") << QVariant("b") << none << "Bee"
                               << "";
        QTest::newRow("no match at first is empty") << QVariant("zz") << QVariant("a") << ""
                                                    << "Ant";
        QTest::newRow("no match keeps the title") << QVariant("a") << QVariant("zz") << "Ant"
                                                  << "Ant";
        // Both Dog and Duck have the value "d"; the title comes from the first of them, Dog.
        QTest::newRow("first of equal values") << QVariant("d") << QVariant("b") << "Dog"
                                               << "Bee";
        QTest::newRow("no value empties") << QVariant("a") << none << "Ant"
                                          << "";
    }
    void selectTitle()
    {
        QFETCH(QVariant, first);
        QFETCH(QVariant, second);
        QFETCH(QString, firstTitle);
        QFETCH(QString, secondTitle);
        const auto optional = [](const QVariant &v) {
            return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
        };
        SelectWidget::Options o;
        o.items = items({"Ant", "a", "Bee", "b", "Dog", "d", "Duck", "d"});
        o.value = optional(first);
        SelectWidget select(o);
        QCOMPARE(select.title(), firstTitle);
        select.setValue(optional(second));
        QCOMPARE(select.title(), secondTitle);
    }

    void selectChoose()
    {
        SelectWidget::Options o;
        o.items = items({"Local", "local", "MySQL", "mysql", "Other", "other"});
        o.value = QStringLiteral("mysql");
        o.label = QStringLiteral("Database");
        o.labelWidth = 150;
        o.width = 240;
        o.height = 40;
        auto *select = new SelectWidget(o);
        Host host(select);
        QVERIFY(host.activate());
        // The label text is the given label followed by a full-width colon, U+FF1A.
        QCOMPARE(select->label()->text(), QStringLiteral("Database\uFF1A"));
        QCOMPARE(select->label()->width(), 150);
        QCOMPARE(select->box()->size(), QSize(240, 40));
        QVERIFY(select->box()->x() >= select->label()->geometry().right());

        QSignalSpy spy(select, &SelectWidget::changed);
        clickBox(select->box());
        QVERIFY(select->isOpen());
        QVERIFY(select->box()->isOpen()); // the arrow points up
        QListWidget *list = select->list();
        QCOMPARE(rows(list), (QStringList {"Local", "MySQL", "Other"}));
        // Each row of the drop-down list is 48 pixels high.
        QCOMPARE(list->visualItemRect(list->item(0)).height(), 48);
        // Just below the box, as wide as it.
        const QWidget *popup = list->window();
        // 40 is the box height set above, so the pop-up's top-left corner must sit at the box's
        // bottom-left corner in global coordinates.
        QCOMPARE(popup->geometry().topLeft(), select->box()->mapToGlobal(QPoint(0, 40)));
        QCOMPARE(popup->width(), 240);
        // The current item is drawn in the theme colour, the others are not.
        QCOMPARE(list->item(1)->foreground().color(), AppColors::theme());
        QVERIFY(list->item(0)->foreground().color() != AppColors::theme());

        // Row 2 is Other: choosing it closes the list, reports "other" once and changes the title.
        clickRow(list, 2);
        QVERIFY(!select->isOpen());
        QVERIFY(!select->box()->isOpen());
        QCOMPARE(reported(spy), QStringList {"other"});
        QCOMPARE(select->title(), QStringLiteral("Other"));

        // Dismissing the list: the arrow turns back, nothing is reported.
        clickBox(select->box());
        QVERIFY(select->isOpen());
        clickOutside(host.elsewhere);
        QVERIFY(!select->isOpen());
        QVERIFY(!select->box()->isOpen());
        // Still only the single report from choosing Other.
        QCOMPARE(spy.count(), 1);

        // A second click on the box closes the open list.
        clickBox(select->box());
        QVERIFY(select->isOpen());
        // A click away from the centre of the box still closes the list.
        click(select->box(), QPoint(10, 10));
        QVERIFY(!select->isOpen());
    }

    void selectDoesNotOpen_data()
    {
        QTest::addColumn<bool>("withItems");
        QTest::addColumn<bool>("disabled");
        QTest::newRow("no items") << false << false;
        QTest::newRow("disabled") << true << true;
    }
    void selectDoesNotOpen()
    {
        QFETCH(bool, withItems);
        QFETCH(bool, disabled);
        SelectWidget::Options o;
        if (withItems)
            o.items = items({"A", "a"});
        o.disabled = disabled;
        auto *select = new SelectWidget(o);
        Host host(select);
        QVERIFY(host.activate());
        clickBox(select->box());
        QVERIFY(!select->isOpen());
        QVERIFY(!select->box()->isOpen());
        // With no items the box stays enabled yet does not open; only the disabled row expects a
        // disabled box.
        QVERIFY(select->box()->isEnabled() == !disabled);
    }

    // The search matches values, ignoring case; an empty search lists everything.
    void fuzzyMatching_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        // The items carry labels too ("first", "second", "third"), but rows and matches use only
        // the values.
        QTest::newRow("empty shows all") << "" << QStringList {"lx-203d", "LX-300C", "rx-80e"};
        QTest::newRow("upper case finds lower case") << "LX" << QStringList {"lx-203d", "LX-300C"};
        QTest::newRow("lower case finds upper case") << "300c" << QStringList {"LX-300C"};
        QTest::newRow("inside the value") << "0e" << QStringList {"rx-80e"};
        QTest::newRow("nothing matches") << "zz" << QStringList {};
    }
    void fuzzyMatching()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        // Labels are not searched and not shown: the value is.
        auto *fuzzy
            = new FuzzySearchWidget(items({"first", "lx-203d", "second", "LX-300C", "third", "rx-80e"}));
        Host host(fuzzy);
        QVERIFY(host.activate());
        clickBox(fuzzy->box());
        QVERIFY(fuzzy->isOpen());
        // Typed key by key into the search field, which filters the list as the text changes.
        QTest::keyClicks(fuzzy->searchField(), search);
        QCOMPARE(rows(fuzzy->list()), shown);
    }

    void fuzzyChooseAndClose()
    {
        // Empty labels: the widget shows and reports values only.
        auto *fuzzy = new FuzzySearchWidget(items({"", "lx-203d", "", "LX-300C", "", "rx-80e"}));
        Host host(fuzzy);
        QVERIFY(host.activate());
        QCOMPARE(fuzzy->label()->text(), trKey(QStringLiteral("printerModel")));
        // Without options the box is 210 by 35, and the panel below is as wide as the box.
        QCOMPARE(fuzzy->box()->size(), QSize(210, 35));
        QCOMPARE(fuzzy->box()->title(), QString());

        QSignalSpy spy(fuzzy, &FuzzySearchWidget::selected);
        clickBox(fuzzy->box());
        QVERIFY(fuzzy->isOpen());
        QWidget *panel = fuzzy->list()->window();
        QCOMPARE(panel->size(), QSize(210, 300));
        QCOMPARE(panel->geometry().topLeft(), fuzzy->box()->mapToGlobal(QPoint(0, 35)));
        QCOMPARE(fuzzy->searchField()->placeholderText(),
                 trKey(QStringLiteral("search")) + QStringLiteral("..."));
        // Opening the panel moves keyboard focus to its search field, so typing starts the search
        // at once.
        QCOMPARE(QApplication::focusWidget(), fuzzy->searchField());

        // Upper-case "RX" still matches "rx-80e", leaving one row to click.
        QTest::keyClicks(fuzzy->searchField(), QStringLiteral("RX"));
        QCOMPARE(rows(fuzzy->list()), QStringList {"rx-80e"});
        clickRow(fuzzy->list(), 0);
        QVERIFY(!fuzzy->isOpen());
        QCOMPARE(reported(spy), QStringList {"rx-80e"});
        QCOMPARE(fuzzy->box()->title(), QStringLiteral("rx-80e"));
        QCOMPARE(fuzzy->value(), QStringLiteral("rx-80e"));

        // Closing clears the search: reopened, the panel lists everything again.
        clickBox(fuzzy->box());
        QTest::keyClicks(fuzzy->searchField(), QStringLiteral("lx"));
        // Both lx-203d and LX-300C match "lx".
        QCOMPARE(fuzzy->list()->count(), 2);
        clickBox(fuzzy->box()); // the box toggles the panel closed
        QVERIFY(!fuzzy->isOpen());
        clickBox(fuzzy->box());
        QVERIFY(fuzzy->isOpen());
        QCOMPARE(fuzzy->searchField()->text(), QString());
        QCOMPARE(fuzzy->list()->count(), 3);
        // Dismissing the panel reports nothing, so the count stays at the one earlier choice.
        clickOutside(host.elsewhere);
        QVERIFY(!fuzzy->isOpen());
        QCOMPARE(spy.count(), 1);
    }

    // Keys alone: Enter on the box opens its list, Down walks into the list, Enter chooses.
    void keyboard()
    {
        SelectWidget::Options o;
        o.items = items({"One", "1", "Two", "2"});
        auto *select = new SelectWidget(o);
        auto *fuzzy = new FuzzySearchWidget(items({"", "alpha", "", "beta"}));
        Host host(select);
        // Host takes only one control, so the second is added to the same layout, which reparents
        // it into the window.
        host.window.layout()->addWidget(fuzzy);
        QVERIFY(host.activate());

        QSignalSpy selectSpy(select, &SelectWidget::changed);
        select->box()->setFocus();
        QTest::keyClick(select->box(), Qt::Key_Return);
        QVERIFY(select->isOpen());
        // One Down from the first row makes Two the current row, so Return then reports "2".
        QTest::keyClick(select->list(), Qt::Key_Down);
        QTest::keyClick(select->list(), Qt::Key_Return);
        QCOMPARE(reported(selectSpy), QStringList {"2"});
        QVERIFY(!select->isOpen());

        QSignalSpy fuzzySpy(fuzzy, &FuzzySearchWidget::selected);
        fuzzy->box()->setFocus();
        // Space on the focused box opens the panel just as Return does for the drop-down.
        QTest::keyClick(fuzzy->box(), Qt::Key_Space);
        QVERIFY(fuzzy->isOpen());
        QTest::keyClicks(fuzzy->searchField(), QStringLiteral("bet"));
        // "bet" leaves only beta in the list; Return in the search field chooses it and closes the
        // panel.
        QTest::keyClick(fuzzy->searchField(), Qt::Key_Return);
        QCOMPARE(reported(fuzzySpy), QStringList {"beta"});
        QVERIFY(!fuzzy->isOpen());
    }
};

// Creates the QApplication that widgets need and runs every private slot as a test, with init
// before each.
QTEST_MAIN(TestWidgetSelectors)
#include "test_widget_selectors.moc"
