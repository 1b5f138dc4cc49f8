// The group list and the group dialog on a real SQLite account database: creating gives the
// group to its creator, the name rules, what deleting leaves behind, and the log entries.

#include "app/users/add_group_controller.h"
#include "app/users/group_item_controller.h"
#include "app/users/user_table_models.h"
#include "core/i18n/translator.h"
#include "support/console_capture.h"
#include "support/console_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <QCoroTask>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The built-in "admin" and group 1 ("defaultGroupName"), an administrator and a user, the
// groups "Lab" (Ethernet, with an address range) and "Shop" (USB), and a printer in "Lab".
struct Fixture : ConsoleFixture
{
    // The "Lab" group as the database returned it, so its assigned id can be used for the printer,
    // for cat's group ids and for later comparisons; the numbered kind 2 shows as "Ethernet" in
    // the group table.
    TbGroup lab;
    TbGroup shop;

    Fixture()
    {
        openDatabaseOrStop();
        lab = db().createGroup(TbGroup {0, "Lab", 2, u"10.0.0.1"_s, u"10.0.0.9"_s}).value();
        shop = db().createGroup(TbGroup {0, "Shop", 0, QString(), QString()}).value();
        db().createUser(User {0, "ann", "plain-pass", QString(), 1, 1, 1, "1"}).value();
        // Group ids are kept as one comma-separated string, here "1,<Lab id>", which deleting Lab
        // must leave untouched.
        db().createUser(User {0, "cat", "plain-pass", QString(), 2, 0, 0, "1," + QString::number(lab.id)})
            .value();
        TbDevice printer;
        printer.groupId = lab.id;
        printer.name = "LX-1";
        printer.model = "LX-203D";
        printer.interface = 2;
        printer.ip = u"10.0.0.5"_s;
        db().createDevice(printer).value();
    }

    std::optional<TbGroup> group(const QString &name) { return db().findFirstGroupByName(name).value(); }
    // Names in the order the database returns them, which the tests compare as whole lists or by
    // count.
    QStringList groupNames()
    {
        QStringList out;
        const QList<TbGroup> rows = db().findManyGroups().value();
        for (const TbGroup &g : rows)
            out << g.name;
        return out;
    }
};

// A group list whose group dialog is the real dialog logic, kept for the test to fill in.
struct List
{
    AddGroupController list;
    std::unique_ptr<GroupItemController> dialog;
    int opened = 0;

    // The dialog hook is replaced so that opening only counts and keeps a real
    // GroupItemController, and the list is loaded before the constructor returns so that select()
    // finds the groups.
    explicit List(Fixture &f)
        : list(f.context)
    {
        // The hook captures this, so a List must stay where it was built.
        list.openGroupDialog
            = [this, &f](const std::optional<TbGroup> &group, std::function<void(const QString &)> onDone) {
                  ++opened;
                  // Each opening replaces the previous dialog; onDone is passed through so the
                  // dialog can report back to the list.
                  dialog = std::make_unique<GroupItemController>(f.context, group, std::move(onDone));
              };
        QCoro::waitFor(list._getGroupList());
    }
    // Every loaded group is set, not only the named ones: select({"Lab"}) after
    // select({"Lab","Shop"}) leaves just Lab selected.
    void select(const QStringList &names)
    {
        for (const TbGroup &g : list.groups())
            list.setSelected(g.id, names.contains(g.name));
    }
};

} // namespace

class TestGroups : public QObject
{
    Q_OBJECT

private slots:
    // English is set so that log texts and labels compare with the English literals below.
    void initTestCase() { Translator::instance().setLocale("en_US", false); }

    // The creator sees the new group at once; nobody else gets it.
    void creatingGivesTheGroupToItsCreator()
    {
        Fixture f;
        f.logIn("ann");
        // Another console gave "ann" the group "Shop" after she logged in: that is kept.
        f.db().updateUserGroupIds(f.user("ann").id, "1," + QString::number(f.shop.id)).value();
        QSignalSpy userChanged(&f.context, &AppContext::loggedInUserChanged);
        List l(f);
        // Icon 1 opens the dialog for a new group whatever is selected; icon 3 edits and icon 4
        // deletes the selection.
        l.list.onIcon(1);
        QCOMPARE(l.opened, 1);
        GroupItemController &dialog = *l.dialog;
        QVERIFY(!dialog.isEditing());
        QCOMPARE(dialog.kind(), 0);
        QSignalSpy close(&dialog, &GroupItemController::closeRequested);
        dialog.setName("Back office");
        dialog.setKind(3);
        // A save returns true and asks once to close the dialog.
        QVERIFY(QCoro::waitFor(dialog._submitAdd()));
        QCOMPARE(close.size(), 1);

        const TbGroup created = f.group("Back office").value();
        QCOMPARE(created.type, 3);
        // For a new group the range is stored as an empty string, not left unset, so value_or
        // never yields "none".
        QCOMPARE(created.ipStart.value_or("none"), QString());
        // If Shop were 3 and the new group 4, ann's ids would go from "1,3" to "1,3,4".
        const QString expected = u"1,%1,%2"_s.arg(f.shop.id).arg(created.id);
        QCOMPARE(f.user("ann").groupIds, expected);
        // The logged-in user is refreshed from the database in the same step, and announced once
        // through loggedInUserChanged.
        QCOMPARE(f.context.loggedInUser()->groupIds, expected);
        QCOMPARE(userChanged.size(), 1);
        QCOMPARE(f.user("admin").groupIds, u"1"_s);
        QCOMPARE(f.user("cat").groupIds, "1," + QString::number(f.lab.id));
        // The list read the groups again.
        QTRY_COMPARE(l.list.groups().size(), 4);

        const QList<LogsEntity> log = f.logEntries();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().user, u"ann"_s);
        QCOMPARE(log.first().content, u" created/edited Back office (printer group) successfully"_s);
    }

    // The grant to the creator fails (the account was deleted by another console meanwhile):
    // the group is not left behind, so a second confirm is not refused as "repeatGroup".
    void failedGrantLeavesNoGroup()
    {
        Fixture f;
        f.logIn("ann");
        // The context still holds ann as logged in, so the group is created but giving it to her
        // cannot succeed.
        QVERIFY(f.db().deleteManyUsers({f.user("ann").id}).value() == 1);
        ConsoleCapture console;
        GroupItemController dialog(f.context, std::nullopt, {});
        dialog.setName("Back office");
        QVERIFY(!QCoro::waitFor(dialog._submitAdd()));
        QVERIFY(console.contains("group dialog: giving the new group to its creator failed"));
        QVERIFY(!f.group("Back office"));
        // Three groups again: the default group, Lab and Shop, so the new group was removed after
        // the failed grant.
        QCOMPARE(f.groupNames().size(), 3);
        // Clearing here means the check below sees only the second submit's toasts.
        f.feedback.clear();
        QVERIFY(!QCoro::waitFor(dialog._submitAdd()));
        QVERIFY(!f.feedback.toasts().contains(trKey("repeatGroup")));
        QVERIFY(!f.group("Back office"));
    }

    void nameRules_data()
    {
        QTest::addColumn<QString>("edited"); // "" for a new group
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("toast"); // "" when saved
        QTest::newRow("new, empty name") << ""
                                         << ""
                                         << "errorGroupName";
        QTest::newRow("new, name taken") << ""
                                         << "Shop"
                                         << "repeatGroup";
        // On SQLite the taken-name check matches case exactly, so "shop" is saved next to "Shop".
        QTest::newRow("new, other case on SQLite") << ""
                                                   << "shop"
                                                   << "";
        QTest::newRow("edit, empty name") << "Lab"
                                          << ""
                                          << "errorGroupName";
        QTest::newRow("edit, another group's name") << "Lab"
                                                    << "Shop"
                                                    << "repeatGroup";
        // When editing, the group's own current name does not count as taken.
        QTest::newRow("edit, its own name") << "Lab"
                                            << "Lab"
                                            << "";
        QTest::newRow("edit, a new name") << "Lab"
                                          << "Lab 2"
                                          << "";
    }
    void nameRules()
    {
        QFETCH(QString, edited);
        QFETCH(QString, name);
        QFETCH(QString, toast);
        Fixture f;
        f.logIn("admin");
        const QStringList before = f.groupNames();
        int done = 0;
        // onDone is expected only on a save, with empty text; done counts its calls.
        GroupItemController dialog(f.context, edited.isEmpty() ? std::nullopt : f.group(edited),
                                   [&](const QString &text) {
                                       QCOMPARE(text, QString());
                                       ++done;
                                   });
        dialog.setName(name);
        QCOMPARE(QCoro::waitFor(dialog._submitAdd()), toast.isEmpty());
        QCOMPARE(f.feedback.toasts(), toast.isEmpty() ? QStringList() : QStringList {trKey(toast)});
        QCOMPARE(done, toast.isEmpty() ? 1 : 0);
        // Each save writes exactly one log entry, and a refusal writes none.
        QCOMPARE(f.logEntries().size(), toast.isEmpty() ? 1 : 0);
        if (!toast.isEmpty())
            QCOMPARE(f.groupNames(), before);
        else
            QVERIFY(f.group(name).has_value());
    }

    // Editing sets name and kind and writes the address range back as it was.
    void editKeepsTheAddressRange()
    {
        Fixture f;
        f.logIn("admin");
        List l(f);
        // Editing needs exactly one selected group, so neither zero nor two opens the dialog.
        l.list.onIcon(3); // nothing selected
        QCOMPARE(l.opened, 0);
        l.select({"Lab", "Shop"});
        l.list.onIcon(3); // two selected
        QCOMPARE(l.opened, 0);
        l.select({"Lab"});
        l.list.onIcon(3);
        QCOMPARE(l.opened, 1);
        GroupItemController &dialog = *l.dialog;
        QCOMPARE(dialog.name(), u"Lab"_s);
        QCOMPARE(dialog.kind(), 2);
        QCOMPARE(dialog.ipStart(), u"10.0.0.1"_s);
        // Names are cut to 16 characters: "Laboratory and workshop" has 23, and the first 16 are
        // "Laboratory and w".
        dialog.setName("Laboratory and workshop"); // cut at 16
        QCOMPARE(dialog.name(), u"Laboratory and w"_s);
        dialog.setKind(1);
        // Only the kinds 0 to 3 of kindLabels are accepted; 7 is ignored and kind stays 1.
        dialog.setKind(7); // no such kind
        QCOMPARE(dialog.kind(), 1);
        QVERIFY(QCoro::waitFor(dialog._submitAdd()));
        const TbGroup lab = f.group("Laboratory and w").value();
        // An edit updates the same row in place, so the id is unchanged.
        QCOMPARE(lab.id, f.lab.id);
        QCOMPARE(lab.type, 1);
        QCOMPARE(lab.ipStart, std::optional<QString>(u"10.0.0.1"_s));
        QCOMPARE(lab.ipEnd, std::optional<QString>(u"10.0.0.9"_s));
        // Editing gives the group to nobody.
        QCOMPARE(f.user("admin").groupIds, u"1"_s);
        // The selection is cleared after a successful save.
        QVERIFY(l.list.selected().isEmpty());
        QCOMPARE(f.logEntries().first().content,
                 u" created/edited Laboratory and w (printer group) successfully"_s);

        // A range that was never set stays unset.
        const TbGroup bare = f.db().createGroup(TbGroup {0, "Bare", 1, std::nullopt, std::nullopt}).value();
        GroupItemController rename(f.context, bare, {});
        // An unset range shows as an empty string, yet saving writes it back as unset rather than
        // empty, unlike a newly created group.
        QCOMPARE(rename.ipStart(), QString());
        rename.setName("Bare 2");
        QVERIFY(QCoro::waitFor(rename._submitAdd()));
        QCOMPARE(f.group("Bare 2").value().ipStart, std::optional<QString>());
        QCOMPARE(f.group("Bare 2").value().ipEnd, std::optional<QString>());
    }

    // Deleting removes the groups only: their printers and the accounts' group ids stay.
    void deleteLeavesPrintersAndAccounts()
    {
        Fixture f;
        f.logIn("admin");
        List l(f);
        l.select({"Lab", "Shop"});
        l.list.onIcon(4);
        // Deleting finishes after onIcon returns, hence the waiting compare.
        QTRY_COMPARE(f.groupNames(), QStringList {"defaultGroupName"});
        QTRY_COMPARE(l.list.groups().size(), 1);
        QVERIFY(l.list.selected().isEmpty());
        // Lab's printer is still found by Lab's old id.
        QCOMPARE(f.db().findManyDevices({f.lab.id}).value().size(), 1);
        QCOMPARE(f.user("cat").groupIds, "1," + QString::number(f.lab.id));
        // With nothing selected nothing goes, and nothing is asked.
        f.feedback.clear();
        l.list.onIcon(4);
        QCOMPARE(f.groupNames().size(), 1);
        // With an empty selection no feedback event at all is raised, not even a confirmation.
        QVERIFY(f.feedback.events.isEmpty());
    }

    // Deleting asks first, naming the groups; declined, nothing goes.
    void deleteAsksFirst()
    {
        Fixture f;
        f.logIn("admin");
        List l(f);
        l.select({"Lab"});
        // Only the first confirmation is declined; the second call, with no queued answer, goes on
        // to delete Lab.
        f.feedback.confirmAnswers.enqueue(false);
        QCoro::waitFor(l.list._delGroup());
        QCOMPARE(f.groupNames().size(), 3);
        QVERIFY(f.feedback.events.last().text.contains(QStringLiteral("Lab")));
        QCoro::waitFor(l.list._delGroup());
        QCOMPARE(f.groupNames().size(), 2);
    }

    void databaseFailureLeavesTheList()
    {
        Fixture f;
        f.logIn("admin");
        List l(f);
        l.select({"Shop"});
        // With the connection closed, both the delete and the dialog's name lookup fail.
        f.context.database().disconnectFromDatabase();
        ConsoleCapture console;
        QCoro::waitFor(l.list._delGroup());
        // On failure the list keeps its selection and its three groups as they were.
        QCOMPARE(l.list.selected().size(), 1);
        QCOMPARE(l.list.groups().size(), 3);
        GroupItemController dialog(f.context, std::nullopt, {});
        dialog.setName("New");
        QVERIFY(!QCoro::waitFor(dialog._submitAdd()));
        QVERIFY(console.contains("group list: deleting the groups failed"));
        QVERIFY(console.contains("group dialog: looking up the name failed"));
        // Database failures are written to the console only, never shown as toasts.
        QVERIFY(f.feedback.toasts().isEmpty());
    }

    void groupTable()
    {
        Fixture f;
        f.logIn("admin");
        AddGroupController list(f.context);
        GroupTableModel model(list);
        // The tester checks the model's consistency on every change, including the reload and the
        // delete below.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCoro::waitFor(list._getGroupList());
        // Rows follow the list's order: the default group, Lab, Shop; column 0 is the name and
        // column 1 the kind's label.
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), trKey("name"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), trKey("category"));
        QCOMPARE(model.index(0, 0).data().toString(), trKey("defaultGroupName"));
        QCOMPARE(model.index(0, 1).data().toString(), u"USB"_s);
        QCOMPARE(model.index(1, 0).data().toString(), u"Lab"_s);
        QCOMPARE(model.index(1, 1).data().toString(), trKey("Ethernet"));
        QCOMPARE(GroupItemController::kindLabels(),
                 (QStringList {"USB", "COM", trKey("Ethernet"), "Broadcast"}));

        // Only column 0 takes a check state, and checking a row selects its group; column 1
        // refuses it.
        QVERIFY(model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(list.selected().size(), 1);
        QCOMPARE(list.selected().first().name, u"Shop"_s);
        QVERIFY(!model.setData(model.index(2, 1), Qt::Checked, Qt::CheckStateRole));
        QCoro::waitFor(list._delGroup());
        QCOMPARE(model.rowCount(), 2);
        // After the delete the remaining row is unchecked, since the selection was cleared.
        QCOMPARE(model.index(1, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    }
};

// Builds a main function without a GUI application.
QTEST_GUILESS_MAIN(TestGroups)
#include "test_groups.moc"
