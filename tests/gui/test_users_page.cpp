// The user page, the account dialog, the group list and the group dialog in a window: a person
// checks rows, clicks the strip, types and confirms.

#include "core/i18n/translator.h"
#include "gui/theme/scale.h"
#include "gui/users/add_group_dialog.h"
#include "gui/users/add_user_dialog.h"
#include "gui/users/group_item_dialog.h"
#include "gui/users/user_page.h"
#include "gui/widgets/input_widget.h"
#include "gui/widgets/ins_radio_group.h"
#include "gui/widgets/widget_dialog.h"
#include "gui_clicks.h"
#include "support/console_fixture.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using guiclicks::click;
using guiclicks::clickCentre;

namespace {

// The text is cleared with select-all and Backspace, then typed key by key, so handlers that react
// to each edit (length limit, password hint) run as they would for a person. A null field fails
// the check and returns early.
void type(InputWidget *field, const QString &text)
{
    QVERIFY(field);
    QLineEdit *edit = field->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// The row of a table whose first cell shows `text`; -1 when none does.
int rowOf(QTableView *table, const QString &text)
{
    // Only the display text of column 0 is compared, and the first matching row wins.
    for (int r = 0; r < table->model()->rowCount(); ++r)
        if (table->model()->index(r, 0).data().toString() == text)
            return r;
    return -1;
}

// A click on the check box drawn at the start of the row's first cell.
void clickRowCheck(QTableView *table, const QString &text)
{
    const int row = rowOf(table, text);
    QVERIFY2(row >= 0, qPrintable(text));
    const QRect cell = table->visualRect(table->model()->index(row, 0));
    QStyle *style = table->style();
    // The x is the centre of the check indicator. For example, a cell starting at 0 with a margin
    // of 2 and an indicator width of 16 gives 0 + 2 + 1 + 8 = 11. The y is the cell's vertical
    // centre.
    const int x = cell.left() + style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1
        + style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, table) / 2;
    click(table->viewport(), QPoint(x, cell.center().y()));
}

Qt::CheckState rowCheck(QTableView *table, const QString &text)
{
    // If no row shows the text, rowOf gives -1 and the invalid index yields an empty QVariant,
    // which converts to Qt::Unchecked.
    return table->model()->index(rowOf(table, text), 0).data(Qt::CheckStateRole).value<Qt::CheckState>();
}

template<typename T> T *openDialog(QWidget *window, const QString &name)
{
    // Finished dialogs are skipped because a closed one can still be a child until its deletion
    // runs. The body is cast to T, so a body of another type also gives null.
    for (WidgetDialog *d : window->findChildren<WidgetDialog *>())
        if (d->objectName() == name && !d->isFinished())
            return qobject_cast<T *>(d->body());
    return nullptr;
}

// A button of the dialog around a dialog body ("confirm", "cancel").
QWidget *dialogButton(QWidget *body, const QString &name)
{
    // Walks up from the body to the first enclosing WidgetDialog and searches it by object name.
    // Null if there is none.
    for (QWidget *w = body; w; w = w->parentWidget())
        if (auto *dialog = qobject_cast<WidgetDialog *>(w))
            return dialog->findChild<QWidget *>(name);
    return nullptr;
}

// Adds the accounts ann and cat and the group Lab to the database. Together with the admin account
// used by the tests, the user table shows three rows.
struct Fixture : ConsoleFixture
{
    QWidget window;

    Fixture()
    {
        Scale::instance().reset();
        openDatabaseOrStop();
        db().createUser(User {0, "ann", "plain-pass", QString(), 1, 1, 1, "1"}).value();
        db().createUser(User {0, "cat", "plain-pass", QString(), 2, 0, 0, "1"}).value();
        db().createGroup(TbGroup {0, "Lab", 2, QString(), QString()}).value();
        // A layout built with the window as parent is installed on it, which is why the tests can
        // add the page through window.layout().
        new QVBoxLayout(&window);
        window.resize(1280, 800);
    }
    void show()
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

} // namespace

class TestUsersPage : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function, so every trKey comparison is made in en_US.
    void init() { Translator::instance().setLocale("en_US", false); }

    // An administrator turns a user into an administrator with a new password.
    void editAnAccount()
    {
        Fixture f;
        f.logIn("ann");
        auto *page = new UserPage(f.context);
        f.window.layout()->addWidget(page);
        f.show();
        QTableView *table = page->table();
        // Rows arrive from the database worker, hence the polling wait for all three.
        QTRY_COMPARE(table->model()->rowCount(), 3);
        QCOMPARE(table->model()->index(rowOf(table, "cat"), 1).data().toString(), trKey("user"));

        clickRowCheck(table, "cat");
        QCOMPARE(rowCheck(table, "cat"), Qt::Checked);
        // With cat's row checked, icon button 3 opens the edit dialog filled with cat's data.
        clickCentre(page->iconButton(3));
        auto *dialog = openDialog<AddUserDialog>(&f.window, "addUserWidgetDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->userNameField()->text(), u"cat"_s);
        QVERIFY(dialog->userNameField()->lineEdit()->isEnabled());
        QVERIFY(dialog->roleGroup());
        QTRY_COMPARE(dialog->groupBoxes().size(), 2);

        // The hint appears and goes without moving anything of the dialog.
        QCoreApplication::processEvents();
        // The card and confirm button geometries are taken before the hint shows and are compared
        // while it is shown and after it hides.
        const QRect before = dialog->window()->findChild<WidgetDialog *>()->card()->geometry();
        const QRect buttonsBefore = dialogButton(dialog, "confirm")->geometry();
        // Three characters bring up the hint; appending "def" makes the six-character "abcdef",
        // which hides it.
        type(dialog->passwordField(), "abc");
        QVERIFY(dialog->passwordHint()->isVisible());
        QCOMPARE(dialog->passwordHint()->text(), trKey("errorPwdText"));
        QCoreApplication::processEvents();
        QCOMPARE(dialog->window()->findChild<WidgetDialog *>()->card()->geometry(), before);
        QCOMPARE(dialogButton(dialog, "confirm")->geometry(), buttonsBefore);
        QTest::keyClicks(dialog->passwordField()->lineEdit(), "def");
        QVERIFY(!dialog->passwordHint()->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(dialog->window()->findChild<WidgetDialog *>()->card()->geometry(), before);
        clickCentre(dialog->roleGroup()->buttons().first()); // "admin"
        clickCentre(dialog->editBox());
        clickCentre(dialog->groupBoxes().last()); // "Lab"
        // Admin role, the edit box and Lab are chosen; the database then holds type 1, editFlag 1
        // and groupIds "1,2".
        clickCentre(dialogButton(dialog, "confirm"));

        QTRY_VERIFY(!openDialog<AddUserDialog>(&f.window, "addUserWidgetDialog"));
        const User cat = f.user("cat");
        QCOMPARE(cat.type, 1);
        QCOMPARE(cat.editFlag, 1);
        QCOMPARE(cat.groupIds, u"1,2"_s);
        // The table shows it once the database worker has answered its reload.
        QTRY_COMPARE(table->model()->index(rowOf(table, "cat"), 1).data().toString(), trKey("admin"));
        // After the reload the row's check is cleared.
        QCOMPARE(rowCheck(table, "cat"), Qt::Unchecked);
    }

    // The super administrator edits itself: fixed name, no role choice.
    void superAdminDialog()
    {
        Fixture f;
        f.logIn("admin");
        auto *page = new UserPage(f.context);
        f.window.layout()->addWidget(page);
        f.show();
        QTRY_COMPARE(page->table()->model()->rowCount(), 3);
        clickRowCheck(page->table(), "admin");
        clickCentre(page->iconButton(3));
        auto *dialog = openDialog<AddUserDialog>(&f.window, "addUserWidgetDialog");
        QVERIFY(dialog);
        // For the super administrator the name field is disabled and no role group is built.
        QVERIFY(!dialog->userNameField()->lineEdit()->isEnabled());
        QVERIFY(!dialog->roleGroup());
        QVERIFY(dialog->addDelBox()->isChecked());
        // The add/delete box starts checked. One click clears it, and both the stored account and
        // the logged-in user in the context then show addDelFlag 0.
        clickCentre(dialog->addDelBox());
        clickCentre(dialogButton(dialog, "confirm"));
        QTRY_VERIFY(!openDialog<AddUserDialog>(&f.window, "addUserWidgetDialog"));
        QCOMPARE(f.user("admin").addDelFlag, 0);
        QCOMPARE(f.context.loggedInUser()->addDelFlag, 0);
    }

    // A new account; a refusal keeps the dialog open with a toast.
    void addAnAccount()
    {
        Fixture f;
        f.logIn("admin");
        auto *page = new UserPage(f.context);
        f.window.layout()->addWidget(page);
        f.show();
        QTRY_COMPARE(page->table()->model()->rowCount(), 3);
        // Icon button 1 opens the dialog for a new account.
        clickCentre(page->iconButton(1));
        auto *dialog = openDialog<AddUserDialog>(&f.window, "addUserWidgetDialog");
        QVERIFY(dialog);
        type(dialog->userNameField(), "ann");
        type(dialog->passwordField(), "secret1");
        clickCentre(dialogButton(dialog, "confirm"));
        // The name "ann" already exists: the refusal comes as a toast and the dialog stays open.
        QTRY_COMPARE(f.feedback.toasts(), QStringList {trKey("repeatUser")});
        QVERIFY(openDialog<AddUserDialog>(&f.window, "addUserWidgetDialog"));

        // The same dialog is reused for the retry, so the password typed earlier is still there.
        type(dialog->userNameField(), "dan");
        // The last role button stores type 2.
        clickCentre(dialog->roleGroup()->buttons().last()); // "user"
        clickCentre(dialogButton(dialog, "confirm"));
        QTRY_VERIFY(!openDialog<AddUserDialog>(&f.window, "addUserWidgetDialog"));
        // The table is read again once the database worker has answered: wait for that state.
        QTRY_COMPARE(page->table()->model()->rowCount(), 4);
        QCOMPARE(f.user("dan").type, 2);
    }

    // The group list from the device list's button: add a group through the group dialog, then
    // close the list; the opener hears of it once.
    void groupListAndDialog()
    {
        Fixture f;
        f.logIn("ann");
        f.show();
        int done = 0;
        // The callback counts how many times the opener is told the list closed.
        WidgetDialog *list = AddGroupDialog::open(f.context, &f.window, [&] { ++done; });
        QVERIFY(list);
        auto *body = qobject_cast<AddGroupDialog *>(list->body());
        // Two rows: the default group, shown under its translated name, and Lab.
        QTRY_COMPARE(body->table()->model()->rowCount(), 2);
        QCOMPARE(body->table()->model()->index(0, 0).data().toString(), trKey("defaultGroupName"));

        clickCentre(body->iconButton(1));
        auto *group = openDialog<GroupItemDialog>(&f.window, "groupItemWidgetDialog");
        QVERIFY(group);
        QCOMPARE(group->kindBoxes().first()->isChecked(), true);
        // The name field keeps only the first 16 characters, giving "A very long grou".
        type(group->nameField(), "A very long group name");
        QCOMPARE(group->nameField()->text(), u"A very long grou"_s);
        clickCentre(group->kindBoxes().at(3));
        // The kind boxes act as one choice: the second click on the already checked box leaves it
        // checked and the others unchecked.
        clickCentre(group->kindBoxes().at(3)); // tapping the current kind keeps it
        QList<bool> checked;
        for (QCheckBox *box : group->kindBoxes())
            checked << box->isChecked();
        QCOMPARE(checked, (QList<bool> {false, false, false, true}));
        clickCentre(dialogButton(group, "confirm"));
        QTRY_VERIFY(!openDialog<GroupItemDialog>(&f.window, "groupItemWidgetDialog"));
        QTRY_COMPARE(body->table()->model()->rowCount(), 3);
        // The new group is added to ann's groupIds, which then has two entries.
        QTRY_COMPARE(f.user("ann").groupIds.split(',').size(), 2);
        // Adding through the group dialog does not call the opener's callback.
        QCOMPARE(done, 0);

        clickRowCheck(body->table(), "A very long grou");
        clickCentre(body->iconButton(4));
        QTRY_COMPARE(body->table()->model()->rowCount(), 2);

        // The QPointer turns null once the list dialog is deleted after closing.
        QPointer<WidgetDialog> guard(list);
        clickCentre(list->closeButton());
        // The callback has already run once when the close click returns.
        QCOMPARE(done, 1);
        QTRY_VERIFY(!guard);
    }
};

QTEST_MAIN(TestUsersPage)
#include "test_users_page.moc"
