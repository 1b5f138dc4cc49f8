// The user page and the account dialog on a real SQLite account database: who may edit and
// delete whom, what a saved account holds, and the operation-log entries.

#include "app/users/add_user_controller.h"
#include "app/users/user_page_controller.h"
#include "app/users/user_table_models.h"
#include "core/i18n/translator.h"
#include "core/storage/password_hash.h"
#include "support/console_capture.h"
#include "support/console_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <QCoroTask>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A fresh installation after its first login: the built-in "admin" (type 0) and group 1, plus
// two administrators, a plain user and two more groups.
struct Fixture : ConsoleFixture
{
    // Each account as it came back from creation, keyed by name; logIn and the dialog tests take
    // their User from here, so a later change to a row in the database does not reach these
    // copies.
    QHash<QString, User> users;

    Fixture()
    {
        // Every query the constructor and the tests make needs the database open first.
        openDatabaseOrStop();
        // The built-in account is read back rather than made, so logIn("admin") sets the stored
        // row with type 0 and its own password.
        users.insert("admin", *db().findFirstUserByName("admin").value());
        // Accounts made here keep a plain password: hashing is not what these tests look at.
        users.insert("ann", add("ann", 1, 1, 1, "1"));
        // The arguments of add after the name are type, add/delete flag, edit flag and group list:
        // ann is type 1 with both flags, bob type 1 without add/delete, cat type 2 with neither
        // and group "2" only.
        users.insert("bob", add("bob", 1, 0, 1, "1,2"));
        users.insert("cat", add("cat", 2, 0, 0, "2"));
        // Only the name and the third field are set here; with the existing group 1, these two
        // bring the number of groups to the 3 that createAccount expects the dialog to offer.
        db().createGroup(TbGroup {0, "Lab", 2, QString(), QString()});
        db().createGroup(TbGroup {0, "Shop", 0, QString(), QString()});
    }

    // Returns the row the database gave back, id included; that id is what logIn later hands to
    // the context.
    User add(const QString &name, qint64 type, qint64 addDel, qint64 edit, const QString &groups)
    {
        return db().createUser(User {0, name, "plain-pass", QString(), type, addDel, edit, groups}).value();
    }
    // The account as it was made, not as the database holds it now.
    void logIn(const QString &name) { context.setLoggedInUser(users.value(name)); }
    // Reads the account as stored now, so tests see what a save wrote; nullopt when no account has
    // exactly this name.
    std::optional<User> row(const QString &name) { return db().findFirstUserByName(name).value(); }
    // Sorted so comparisons do not depend on the order in which the database returns rows; a fresh
    // fixture gives admin, ann, bob, cat.
    QStringList names()
    {
        QStringList out;
        const QList<User> rows = db().findManyUsers().value();
        for (const User &u : rows)
            out << u.userName;
        out.sort();
        return out;
    }
};

// A page whose account dialog is the real dialog logic, kept for the test to fill in.
struct Page
{
    UserPageController page;
    std::unique_ptr<AddUserController> dialog;
    // Counts dialog openings, so rights() can tell a refused edit (0) from an allowed one (1).
    int opened = 0;

    // The hook is set before the first load, so every icon press after construction goes through
    // it.
    explicit Page(Fixture &f)
        : page(f.context)
    {
        // Replaces the page's dialog opener: instead of showing a window it builds the controller
        // for the given account, or for a new one on nullopt, and waits for its load so the test
        // can read and set its fields at once.
        page.openAccountDialog
            = [this, &f](const std::optional<User> &user, std::function<void(const QString &)> onDone) {
                  ++opened;
                  // A second opening replaces the earlier dialog, so a reference taken to *dialog
                  // is only good until the next onIcon(3); the second half of
                  // editKeepsPasswordUntilOneIsTyped goes through p.dialog for that reason.
                  dialog = std::make_unique<AddUserController>(f.context, user, std::move(onDone));
                  QCoro::waitFor(dialog->load());
              };
        // The list is loaded before any test selects, because select works through page.users().
        QCoro::waitFor(page._getUserList());
    }
    // Checks the rows whose names are listed and unchecks all others, so an empty list clears the
    // selection; a listed name that no row has selects nothing.
    void select(const QStringList &names)
    {
        for (const User &u : page.users())
            page.setSelected(u.id, names.contains(u.userName));
    }
};

} // namespace

class TestUsers : public QObject
{
    Q_OBJECT

private slots:
    // A fixed locale keeps the texts compared through trKey the same as the ones the page and
    // dialog show.
    void initTestCase() { Translator::instance().setLocale("en_US", false); }

    // Who may edit and delete which account, through the page's strip.
    void rights_data()
    {
        QTest::addColumn<QString>("me");
        QTest::addColumn<int>("icon"); // 3 edit, 4 delete
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("toast"); // key, "" for none
        QTest::addColumn<bool>("acted"); // dialog opened / rows deleted
        QTest::newRow("super admin edits itself") << "admin" << 3 << QStringList {"admin"} << "" << true;
        QTest::newRow("super admin edits an admin") << "admin" << 3 << QStringList {"ann"} << "" << true;
        QTest::newRow("admin edits the super admin")
            << "ann" << 3 << QStringList {"admin"} << "toastErrorEditAdmin" << false;
        QTest::newRow("admin edits another admin") << "ann" << 3 << QStringList {"bob"} << "" << true;
        QTest::newRow("admin edits itself") << "ann" << 3 << QStringList {"ann"} << "" << true;
        QTest::newRow("admin edits a user") << "ann" << 3 << QStringList {"cat"} << "" << true;
        QTest::newRow("edit with nothing selected") << "admin" << 3 << QStringList {} << "" << false;
        // Editing needs exactly one selected row: none or two open nothing and show no toast.
        QTest::newRow("edit with two selected") << "admin" << 3 << QStringList {"bob", "cat"} << "" << false;
        // Not even the super administrator may delete its own account.
        QTest::newRow("super admin deletes itself")
            << "admin" << 4 << QStringList {"admin"} << "toastErrorDeleteAdmin" << false;
        // With the super administrator in the batch nothing is deleted, not even cat.
        QTest::newRow("admin deletes the super admin")
            << "ann" << 4 << QStringList {"admin", "cat"} << "toastErrorDeleteAdmin" << false;
        // Deleting oneself is refused with its own key, and the rest of the batch stays too.
        QTest::newRow("admin deletes itself")
            << "ann" << 4 << QStringList {"ann", "cat"} << "userError" << false;
        QTest::newRow("admin deletes another admin") << "ann" << 4 << QStringList {"bob"} << "" << true;
        QTest::newRow("admin deletes two at once") << "ann" << 4 << QStringList {"bob", "cat"} << "" << true;
        QTest::newRow("super admin deletes an admin") << "admin" << 4 << QStringList {"ann"} << "" << true;
        // A plain user never gets the page from the menu; its actions do nothing either.
        QTest::newRow("user edits a user") << "cat" << 3 << QStringList {"cat"} << "" << false;
        QTest::newRow("user deletes an admin") << "cat" << 4 << QStringList {"bob"} << "" << false;
    }
    void rights()
    {
        QFETCH(QString, me);
        QFETCH(int, icon);
        QFETCH(QStringList, selected);
        QFETCH(QString, toast);
        QFETCH(bool, acted);
        Fixture f;
        f.logIn(me);
        Page p(f);
        p.select(selected);
        // Guards the data rows: a misspelled name would select fewer rows and the case would test
        // something else.
        QCOMPARE(p.page.selected().size(), selected.size());
        // Taken before the action, so an edit can be shown to change no row and a delete to remove
        // exactly the selected ones.
        const QStringList before = f.names();

        p.page.onIcon(icon);

        // Exactly one toast or none; an empty key in the table means no feedback at all.
        QCOMPARE(f.feedback.toasts(), toast.isEmpty() ? QStringList() : QStringList {trKey(toast)});
        if (icon == 3) {
            QCOMPARE(p.opened, acted ? 1 : 0);
            // Opening the dialog writes nothing; only a submit would.
            QCOMPARE(f.names(), before);
            // The dialog was loaded with the one selected account.
            if (acted)
                QCOMPARE(p.dialog->userName(), selected.first());
        } else {
            // A refusal must leave the list as before; a delete removes exactly the selected names
            // from it.
            QStringList expected = before;
            if (acted)
                for (const QString &name : selected)
                    expected.removeAll(name);
            // The delete and the reload that follows run on the database worker.
            QTRY_COMPARE(f.names(), expected);
            // A delete clears the selection; a refusal leaves it.
            QTRY_COMPARE(p.page.selected().size(), acted ? 0 : selected.size());
            // The page's own list, sorted like names(), so it can be compared once the reload has
            // run.
            const auto shown = [&p] {
                QStringList names;
                for (const User &u : p.page.users())
                    names << u.userName;
                names.sort();
                return names;
            };
            QTRY_COMPARE(shown(), expected);
        }
    }

    // Deleting asks first, naming the accounts; declined, nothing goes; done, it is in the log.
    void deleteAsksFirst()
    {
        Fixture f;
        f.logIn("admin");
        Page p(f);
        p.select({"bob"});
        // The first confirmation is answered no; the second call gets no queued answer and
        // deletes, as the count of 3 after it shows.
        f.feedback.confirmAnswers.enqueue(false);
        QCoro::waitFor(p.page._delUser());
        QCOMPARE(f.names().size(), 4);
        // The question was a confirmation that names the account to be deleted.
        QCOMPARE(f.feedback.events.last().kind, QStringLiteral("confirm"));
        QVERIFY(f.feedback.events.last().text.contains(QStringLiteral("bob")));
        QCoro::waitFor(p.page._delUser());
        QCOMPARE(f.names().size(), 3);
        // The operation log's last entry ends with the deleted name.
        QVERIFY(f.context.logsCode().findAll().value_or({}).last().content.endsWith(QStringLiteral("bob")));
    }

    void deleteWithNothingSelected()
    {
        Fixture f;
        f.logIn("admin");
        Page p(f);
        // With nothing selected the call neither deletes nor shows a toast.
        QCoro::waitFor(p.page._delUser());
        QCOMPARE(f.names().size(), 4);
        QVERIFY(f.feedback.toasts().isEmpty());
    }

    // The account dialog's refusals: nothing is written and the dialog stays.
    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("toast");
        // Each row breaks one rule, checked before any write; "five characters" is refused while
        // editKeepsPasswordUntilOneIsTyped shows six are accepted.
        QTest::newRow("empty name") << ""
                                    << "secret1"
                                    << "errorUserText";
        QTest::newRow("empty password") << "dan"
                                        << ""
                                        << "errorPwd";
        QTest::newRow("five characters") << "dan"
                                         << "12345"
                                         << "errorPwdText";
        QTest::newRow("name taken") << "bob"
                                    << "secret1"
                                    << "repeatUser";
    }
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, toast);
        Fixture f;
        // ann is an administrator, so each refusal here comes from the input and not from missing
        // rights.
        f.logIn("ann");
        int done = 0;
        // No account is given, so the dialog creates one; the counter shows onDone is never called
        // on a refusal.
        AddUserController dialog(f.context, std::nullopt, [&](const QString &) { ++done; });
        QSignalSpy close(&dialog, &AddUserController::closeRequested);
        dialog.setUserName(name);
        dialog.setPassword(password);
        // _submitAdd answers false for a refused save.
        QVERIFY(!QCoro::waitFor(dialog._submitAdd()));
        QCOMPARE(f.feedback.toasts(), QStringList {trKey(toast)});
        QCOMPARE(done, 0);
        // closeRequested is not emitted, so the dialog stays open for a correction.
        QCOMPARE(close.size(), 0);
        QCOMPARE(f.names(), (QStringList {"admin", "ann", "bob", "cat"}));
        // A refused save leaves no operation-log entry.
        QVERIFY(f.logEntries().isEmpty());
    }

    void createAccount()
    {
        Fixture f;
        f.logIn("ann");
        Page p(f);
        // Icon 1 opens the dialog for a new account.
        p.page.onIcon(1);
        QCOMPARE(p.opened, 1);
        AddUserController &dialog = *p.dialog;
        // All three groups are offered to an administrator.
        QCOMPARE(dialog.allGroups().size(), 3);
        // A new account starts with role 1.
        QCOMPARE(dialog.role(), 1);
        QSignalSpy close(&dialog, &AddUserController::closeRequested);
        dialog.setUserName("dan");
        dialog.setPassword("secret-1");
        dialog.setRole(2);
        // Role 0 is not among the choices, so this call is ignored and role 2 stays, as dan.type
        // shows below.
        dialog.setRole(0); // not offered
        dialog.setAddDelFlag(true);
        // Groups are kept in the order first checked: 2 is checked and then unchecked, and
        // checking 3 again adds no duplicate, which gives "3,1".
        dialog.setGroupChecked(3, true);
        dialog.setGroupChecked(1, true);
        dialog.setGroupChecked(2, true);
        dialog.setGroupChecked(2, false);
        dialog.setGroupChecked(3, true);
        QVERIFY(QCoro::waitFor(dialog._submitAdd()));
        QCOMPARE(close.size(), 1);

        const User dan = f.row("dan").value();
        QCOMPARE(dan.type, 2);
        QCOMPARE(dan.addDelFlag, 1);
        // The edit flag was never set, so it stays 0.
        QCOMPARE(dan.editFlag, 0);
        QCOMPARE(dan.groupIds, u"3,1"_s);
        QCOMPARE(dan.model, QString());
        // Unlike Fixture::add, the dialog hashes the typed password before writing, and the stored
        // value holds no trace of the plain text.
        QVERIFY(PasswordHash::isHashed(dan.password));
        QVERIFY(!dan.password.contains("secret-1"));
        QCOMPARE(PasswordHash::verifyPassword("secret-1", dan.password), PasswordHash::Match::Hashed);
        // The page reloaded: the new account is listed.
        QTRY_COMPARE(p.page.users().size(), 5);

        const QList<LogsEntity> log = f.logEntries();
        // One entry, made in the name of the logged-in user ann.
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().user, u"ann"_s);
        // The exact text of the entry, its leading space included.
        QCOMPARE(log.first().content, u" created/edited dan (user account) successfully"_s);
    }

    // SQLite compares names exactly: another letter case is another account.
    void nameInOtherCaseOnSqlite()
    {
        Fixture f;
        f.logIn("admin");
        // An empty onDone is accepted: a successful save does not depend on one.
        AddUserController dialog(f.context, std::nullopt, {});
        dialog.setUserName("BOB");
        dialog.setPassword("secret1");
        // BOB is not refused as a repeat of bob.
        QVERIFY(QCoro::waitFor(dialog._submitAdd()));
        QVERIFY(f.row("BOB").has_value());
    }

    void editKeepsPasswordUntilOneIsTyped()
    {
        Fixture f;
        f.logIn("ann");
        Page p(f);
        p.select({"cat"});
        p.page.onIcon(3);
        // A reference to this first dialog; it is only used before the next onIcon(3) replaces
        // p.dialog.
        AddUserController &dialog = *p.dialog;
        QCOMPARE(dialog.userName(), u"cat"_s);
        QCOMPARE(dialog.role(), 2);
        QCOMPARE(dialog.addDelFlag(), false);
        QCOMPARE(dialog.checkedGroupIds(), QList<qint64> {2});
        // The stored password is not loaded into the field, and the hint is empty while the field
        // is.
        QCOMPARE(dialog.password(), QString());
        QCOMPARE(dialog.passwordHint(), QString());

        dialog.setRole(1);
        dialog.setEditFlag(true);
        QVERIFY(QCoro::waitFor(dialog._submitAdd()));
        User cat = f.row("cat").value();
        // Still the plain text Fixture::add stored: a save with an empty password field does not
        // touch it.
        QCOMPARE(cat.password, u"plain-pass"_s);
        QCOMPARE(cat.type, 1);
        QCOMPARE(cat.editFlag, 1);
        // The page cleared its selection and read the rows again.
        QVERIFY(p.page.selected().isEmpty());

        // Selecting again is needed because the save cleared the selection; this opens a new
        // dialog on the updated row.
        p.select({"cat"});
        p.page.onIcon(3);
        p.dialog->setPassword("12345");
        // The hint follows each password change, before any submit.
        QCOMPARE(p.dialog->passwordHint(), trKey("errorPwdText"));
        QVERIFY(!QCoro::waitFor(p.dialog->_submitAdd()));
        // The only toast of the whole test, from the refused submit.
        QCOMPARE(f.feedback.toasts(), QStringList {trKey("errorPwdText")});
        p.dialog->setPassword("123456");
        QCOMPARE(p.dialog->passwordHint(), QString());
        QVERIFY(QCoro::waitFor(p.dialog->_submitAdd()));
        cat = f.row("cat").value();
        QCOMPARE(PasswordHash::verifyPassword("123456", cat.password), PasswordHash::Match::Hashed);
        // One log entry for each successful save; the refused submit added none.
        QCOMPARE(f.logEntries().size(), 2);
    }

    // The account's password changes (another console, or the account itself) while its dialog
    // is open; saving the dialog with an empty password field leaves the new password alone.
    void editWithoutPasswordKeepsAChangeMadeMeanwhile()
    {
        Fixture f;
        f.logIn("ann");
        Page p(f);
        p.select({"cat"});
        p.page.onIcon(3);
        AddUserController &dialog = *p.dialog;
        // The change is written straight to the database after the dialog has loaded cat.
        const QString changed = PasswordHash::hashPassword("changed-meanwhile").value();
        f.db().updateUserPassword(f.row("cat")->id, changed).value();
        dialog.setEditFlag(true);
        QVERIFY(QCoro::waitFor(dialog._submitAdd()));
        const User cat = f.row("cat").value();
        // The save wrote the edit flag but not the password, so the change made meanwhile
        // survives.
        QCOMPARE(cat.password, changed);
        QCOMPARE(cat.editFlag, 1);
    }

    // The built-in super administrator edits itself: its name and role are fixed, its rights and
    // groups change, and the logged-in user follows the row.
    void superAdminEditsItself()
    {
        Fixture f;
        f.logIn("admin");
        QSignalSpy userChanged(&f.context, &AppContext::loggedInUserChanged);
        AddUserController dialog(f.context, f.users.value("admin"), {});
        QCoro::waitFor(dialog.load());
        // Loading the built-in account puts the dialog into its restricted mode.
        QVERIFY(dialog.editsSuperAdmin());
        dialog.setUserName("root");
        dialog.setRole(2);
        // The new name is ignored, and so is role 2, as admin.type shows below.
        QCOMPARE(dialog.userName(), u"admin"_s);
        dialog.setAddDelFlag(false);
        // Group 2 is added to the group 1 the account already had, giving "1,2".
        dialog.setGroupChecked(2, true);
        QVERIFY(QCoro::waitFor(dialog._submitAdd()));
        const User admin = f.row("admin").value();
        QCOMPARE(admin.type, 0);
        QCOMPARE(admin.addDelFlag, 0);
        QCOMPARE(admin.groupIds, u"1,2"_s);
        // No password was typed, so the stored one stays.
        QCOMPARE(admin.password, f.users.value("admin").password);
        // The context now holds the saved row, and announced the change once.
        QCOMPARE(f.context.loggedInUser()->groupIds, u"1,2"_s);
        QCOMPARE(userChanged.size(), 1);
    }

    // Editing another account leaves the logged-in user alone.
    void editOtherKeepsLoggedInUser()
    {
        Fixture f;
        f.logIn("admin");
        QSignalSpy userChanged(&f.context, &AppContext::loggedInUserChanged);
        // The dialog is not loaded here; the submit still works on the account passed in.
        AddUserController dialog(f.context, f.users.value("bob"), {});
        dialog.setEditFlag(false);
        QVERIFY(QCoro::waitFor(dialog._submitAdd()));
        // The logged-in user is neither replaced nor announced again.
        QCOMPARE(userChanged.size(), 0);
        QCOMPARE(f.context.loggedInUser()->userName, u"admin"_s);
    }

    // Renaming onto a taken name fails on the unique index: logged, no save, the dialog stays.
    void renameOntoTakenName()
    {
        Fixture f;
        f.logIn("admin");
        // Console output is captured from here on, where the failure message is looked for.
        ConsoleCapture console;
        int done = 0;
        AddUserController dialog(f.context, f.users.value("bob"), [&](const QString &) { ++done; });
        dialog.setUserName("cat");
        // For an edit no repeatUser toast comes; the refusal from the database ends the save with
        // a console line only.
        QVERIFY(!QCoro::waitFor(dialog._submitAdd()));
        QCOMPARE(done, 0);
        QVERIFY(f.feedback.toasts().isEmpty());
        QVERIFY(console.contains("account dialog: updating the account failed"));
        QCOMPARE(f.names(), (QStringList {"admin", "ann", "bob", "cat"}));
        QVERIFY(f.logEntries().isEmpty());
    }

    void databaseFailureLeavesThePage()
    {
        Fixture f;
        f.logIn("admin");
        Page p(f);
        p.select({"bob"});
        // The connection is closed under the open page, so the delete and the reload that follow
        // both fail.
        f.context.database().disconnectFromDatabase();
        ConsoleCapture console;
        QCoro::waitFor(p.page._delUser());
        QCoro::waitFor(p.page._getUserList());
        // The page keeps the rows and the selection it had before the failures.
        QCOMPARE(p.page.users().size(), 4);
        QCOMPARE(p.page.selected().size(), 1);
        QVERIFY(console.contains("user page: deleting the accounts failed"));
        QVERIFY(console.contains("user page: reading the accounts failed"));
    }

    void userTable()
    {
        Fixture f;
        f.logIn("admin");
        UserPageController page(f.context);
        // The model is built on the page before the first load; the tester then checks every
        // change the model signals against the rules of QAbstractItemModel.
        UserTableModel model(page);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCoro::waitFor(page._getUserList());
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.columnCount(), 2);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), trKey("user"));
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), trKey("accountType"));
        QMap<QString, QString> roles;
        for (int r = 0; r < model.rowCount(); ++r)
            roles.insert(model.index(r, 0).data().toString(), model.index(r, 1).data().toString());
        QCOMPARE(roles.value("admin"), trKey("superAdmin"));
        QCOMPARE(roles.value("ann"), trKey("admin"));
        QCOMPARE(roles.value("cat"), trKey("user"));

        // Row 1 is whichever account the database listed second; the check below compares names
        // rather than assuming one.
        const QModelIndex first = model.index(1, 0);
        // Checking a row through the model selects that account on the page, and unchecking
        // deselects it.
        QVERIFY(model.setData(first, Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(first.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
        QCOMPARE(page.selected().size(), 1);
        QCOMPARE(page.selected().first().userName, first.data().toString());
        QVERIFY(model.setData(first, Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(page.selected().isEmpty());

        // Added behind the page's back; only the reload shows it, and the model follows with five
        // rows.
        f.add("eve", 2, 0, 0, QString());
        QCoro::waitFor(page._getUserList());
        QCOMPARE(model.rowCount(), 5);
    }
};

QTEST_GUILESS_MAIN(TestUsers)
#include "test_users.moc"
