// The layers over the window: the modal dialog, the loading overlay and the toast.

#include "gui/theme/scale.h"
#include "gui/widgets/info_group.h"
#include "gui/widgets/info_list.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/ins_button_group.h"
#include "gui/widgets/loading_overlay.h"
#include "gui/widgets/toast.h"
#include "gui/widgets/widget_dialog.h"
#include "gui_clicks.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A window with a field and a button, as a page beneath a dialog would be.
struct Page
{
    QWidget window;
    QLineEdit *field = nullptr;
    QPushButton *button = nullptr;

    // The window is shown at once, 1000 by 700 by default; activate waits for it to become active
    // because the key tests need keyboard focus.
    explicit Page(QSize size = QSize(1000, 700))
    {
        auto *layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        button = new QPushButton(QStringLiteral("page button"), &window);
        layout->addWidget(field);
        layout->addWidget(button);
        layout->addStretch(1);
        window.resize(size);
        window.show();
    }
    // Returns false when the window does not become active in time.
    bool activate() { return QTest::qWaitForWindowActive(&window); }
};

using guiclicks::click;
using guiclicks::clickCentre;

// Runs pending deleteLater deletions now, so QPointer checks that follow do not depend on when the
// event loop would otherwise get to them.
void processDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestWidgetDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function, so a Scale tracked by one test does not change sizes in the
    // next.
    void init() { Scale::instance().reset(); }

    // Each way of closing: the close icon and Escape (onClose when given), a click outside (only
    // when dismissible), a click inside (never).
    void closing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("dismissible");
        QTest::addColumn<bool>("withOnClose");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("onCloseCalls");
        // The rows say that the icon and Escape close even a fixed dialog unless onClose is given,
        // in which case onClose runs and the dialog stays; a click outside closes only a
        // dismissible dialog and never calls onClose; a click on the body never closes.
        QTest::newRow("close icon closes") << "icon" << true << false << true << 0;
        QTest::newRow("close icon runs onClose instead") << "icon" << true << true << false << 1;
        QTest::newRow("close icon of a fixed dialog") << "icon" << false << false << true << 0;
        QTest::newRow("outside closes") << "outside" << true << false << true << 0;
        QTest::newRow("outside skips onClose") << "outside" << true << true << true << 0;
        QTest::newRow("outside of a fixed dialog") << "outside" << false << false << false << 0;
        QTest::newRow("escape closes") << "escape" << true << false << true << 0;
        QTest::newRow("escape of a fixed dialog") << "escape" << false << false << true << 0;
        QTest::newRow("escape runs onClose instead") << "escape" << false << true << false << 1;
        QTest::newRow("inside stays") << "inside" << true << false << false << 0;
    }
    // Enter presses the focused button, or else the row's last one (the one that confirms); a
    // result dialog, which has no buttons, closes. A result dialog without a title gets one.
    void enterConfirms()
    {
        Page page;
        QVERIFY(page.activate());
        // The field and buttons are created without a parent and handed to the dialog.
        auto *field = new QLineEdit;
        auto *cancel = new InsButton(QStringLiteral("cancel"));
        auto *confirm = new InsButton(QStringLiteral("confirm"));
        int cancels = 0, confirms = 0;
        connect(cancel, &QPushButton::clicked, this, [&cancels] { ++cancels; });
        connect(confirm, &QPushButton::clicked, this, [&confirms] { ++confirms; });
        QPointer<WidgetDialog> dialog
            = WidgetDialog::open(&page.window, QStringLiteral("Title"), field, {cancel, confirm});
        // The focus reaches the body's field only after the dialog opens, hence the polling wait.
        QTRY_VERIFY(field->hasFocus());
        // Return in the field presses confirm, the last button of the row.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(confirms, 1);
        cancel->setFocus();
        // Enter on a focused button presses that button only, so confirm's count stays at 1.
        QTest::keyClick(cancel, Qt::Key_Enter);
        QCOMPARE(cancels, 1);
        QCOMPARE(confirms, 1);
        // The first dialog is closed before the result dialog opens.
        dialog->reject();

        // An empty title is replaced, so the label is not empty.
        QPointer<WidgetDialog> result = WidgetDialog::openInfoList(&page.window, QString(), {{"A", "done"}});
        QVERIFY(!result->titleLabel()->text().isEmpty());
        QSignalSpy finished(result.data(), &WidgetDialog::finished);
        // When nothing has focus, the key is sent to the dialog itself.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : result.data(),
                        Qt::Key_Return);
        QCOMPARE(finished.count(), 1); // closed (by its focused close icon)
    }

    void closing()
    {
        QFETCH(QString, action);
        QFETCH(bool, dismissible);
        QFETCH(bool, withOnClose);
        QFETCH(bool, closed);
        QFETCH(int, onCloseCalls);
        Page page;
        QVERIFY(page.activate());
        int calls = 0;
        WidgetDialog::Options o;
        o.dismissible = dismissible;
        if (withOnClose)
            o.onClose = [&calls] { ++calls; };
        auto *body = new QLabel(QStringLiteral("Body text"));
        QPointer<WidgetDialog> dialog
            = WidgetDialog::open(&page.window, QStringLiteral("Title"), body, {}, o);
        QSignalSpy finished(dialog.data(), &WidgetDialog::finished);
        QVERIFY(dialog->isVisible());

        if (action == QLatin1String("icon"))
            clickCentre(dialog->closeButton());
        else if (action == QLatin1String("outside"))
            click(dialog, QPoint(5, 5));
        else if (action == QLatin1String("escape"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            clickCentre(body);

        QCOMPARE(calls, onCloseCalls);
        // Every close reports Rejected, through a single finished emission.
        QCOMPARE(finished.count(), closed ? 1 : 0);
        if (closed)
            QCOMPARE(finished.first().at(0).toInt(), int(WidgetDialog::Rejected));
        // A closed dialog is deleted once deferred deletions run; one that stayed open must still
        // be visible.
        processDeferredDeletes();
        QCOMPARE(dialog.isNull(), closed);
        if (dialog)
            QVERIFY(dialog->isVisible());
    }

    // With fixedWidth the width is in (design) pixels, otherwise a fraction of the window width.
    void width_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<int>("expected");
        // Fraction rows give window width times fraction: 1000 × 0.5 = 500 and 1200 × 0.4 = 480.
        // The fixed rows show 600 design pixels unchanged in a 1920 by 1080 window and halved to
        // 300 in a 960 by 540 window.
        QTest::newRow("half the window") << QSize(1000, 700) << 0.5 << false << 500;
        QTest::newRow("0.4 of the window") << QSize(1200, 700) << 0.4 << false << 480;
        QTest::newRow("fixed pixels") << QSize(1920, 1080) << 600.0 << true << 600;
        QTest::newRow("fixed pixels scale with the window") << QSize(960, 540) << 600.0 << true << 300;
    }
    void width()
    {
        QFETCH(QSize, window);
        QFETCH(double, width);
        QFETCH(bool, fixed);
        QFETCH(int, expected);
        Page page(window);
        // Scale follows this window's size; it is reset at the end so later tests are not scaled
        // by it.
        Scale::instance().track(&page.window);
        QVERIFY(page.activate());
        WidgetDialog::Options o;
        o.width = width;
        o.fixedWidth = fixed;
        WidgetDialog *dialog = WidgetDialog::open(&page.window, QStringLiteral("T"), new QLabel("x"), {}, o);
        // The dialog itself covers the whole window; only its card has the computed width.
        QCOMPARE(dialog->geometry(), page.window.rect());
        QCOMPARE(dialog->card()->width(), expected);
        // Centred.
        QCOMPARE(dialog->card()->x(), (window.width() - expected) / 2);
        QCOMPARE(dialog->card()->y(), (window.height() - dialog->card()->height()) / 2);
        dialog->reject();
        Scale::instance().reset();
    }

    // Title bar with the title on the left and the close icon on the right, the body below, and
    // the buttons aligned to the end; the window's resize keeps the dialog centred.
    void layout()
    {
        Page page;
        QVERIFY(page.activate());
        auto *ok = new InsButton(QStringLiteral("confirm"));
        auto *body = new QLabel(QStringLiteral("Are you sure?"));
        WidgetDialog *dialog = WidgetDialog::open(&page.window, QStringLiteral("Question"), body, {ok});
        QFrame *card = dialog->card();
        const QRect title = QRect(dialog->titleLabel()->mapTo(card, QPoint()), dialog->titleLabel()->size());
        const QRect close
            = QRect(dialog->closeButton()->mapTo(card, QPoint()), dialog->closeButton()->size());
        const QRect bodyRect = QRect(body->mapTo(card, QPoint()), body->size());
        const QRect okRect = QRect(ok->mapTo(card, QPoint()), ok->size());
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Question"));
        // The title sits in the card's first quarter and the close icon in its last quarter; the
        // body is below the title, and the button is below the body and within 40 pixels of the
        // right edge.
        QVERIFY(title.left() < card->width() / 4);
        QVERIFY(close.right() > card->width() * 3 / 4);
        QVERIFY(bodyRect.top() > title.bottom());
        QVERIFY(okRect.top() > bodyRect.bottom());
        QVERIFY(okRect.right() > card->width() - 40);
        QVERIFY(body->isVisible() && ok->isVisible());

        // After the resize the card is 400 wide at x 200, a half-width card centred in 800.
        page.window.resize(800, 500);
        QTRY_COMPARE(dialog->geometry(), page.window.rect());
        QCOMPARE(dialog->card()->width(), 400);
        QCOMPARE(dialog->card()->x(), 200);
        dialog->reject();
    }

    // While a dialog is open, clicks and keys do not reach the page, Tab stays inside the dialog,
    // and the focus returns to the page's field afterwards.
    void modal()
    {
        Page page;
        QVERIFY(page.activate());
        page.field->setFocus();
        QSignalSpy pageClicks(page.button, &QPushButton::clicked);
        auto *body = new QWidget;
        auto *bodyLayout = new QVBoxLayout(body);
        auto *first = new QLineEdit(body);
        auto *second = new QLineEdit(body);
        bodyLayout->addWidget(first);
        bodyLayout->addWidget(second);
        auto *ok = new InsButton(QStringLiteral("confirm"));
        WidgetDialog::Options o;
        o.dismissible = false;
        WidgetDialog *dialog = WidgetDialog::open(&page.window, QString(), body, {ok}, o);
        // On opening, the focus goes to the first field of the body.
        QCOMPARE(QApplication::focusWidget(), first);

        // The page button, covered by the dialog, does not receive the click.
        click(page.button, page.button->rect().center());
        QCOMPARE(pageClicks.count(), 0);
        // Tab is pressed repeatedly to cycle through the dialog's focusable widgets; the focus
        // must stay inside the dialog after each press, and after a Backtab too.
        for (int i = 0; i < 7; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed"));
        // The typed text reaches a dialog field, never the page's field.
        QCOMPARE(page.field->text(), QString());

        // The test connects confirm to accept, so the click ends the dialog with Accepted.
        connect(ok, &QPushButton::clicked, dialog, &WidgetDialog::accept);
        QSignalSpy finished(dialog, &WidgetDialog::finished);
        clickCentre(ok);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).toInt(), int(WidgetDialog::Accepted));
        // The focus goes back to the page field that held it before the dialog opened, and the
        // page takes clicks again.
        QCOMPARE(QApplication::focusWidget(), page.field);
        click(page.button, page.button->rect().center());
        QCOMPARE(pageClicks.count(), 1);
    }

    // exec() waits for the person: the question's buttons decide the result.
    void question_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("confirm") << "confirm" << int(WidgetDialog::Accepted);
        QTest::newRow("cancel") << "cancel" << int(WidgetDialog::Rejected);
    }
    void question()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        Page page;
        QVERIFY(page.activate());
        WidgetDialog *dialog = WidgetDialog::openQuestion(&page.window, QStringLiteral("Delete"),
                                                          QStringLiteral("Delete the printers?"));
        auto *target = dialog->findChild<InsButton *>(button);
        QVERIFY(target);
        // exec blocks until the dialog ends, so the click is queued to run inside exec's own event
        // loop.
        QTimer::singleShot(0, target, [target] { clickCentre(target); });
        QCOMPARE(dialog->exec(), result);
    }

    // A dialog whose window goes first reports Rejected, and exec() returns.
    void windowClosesFirst()
    {
        auto *page = new Page;
        QVERIFY(page->activate());
        WidgetDialog *dialog
            = WidgetDialog::openQuestion(&page->window, QStringLiteral("Q"), QStringLiteral("?"));
        QSignalSpy finished(dialog, &WidgetDialog::finished);
        // Deleting the page from inside exec's loop also removes its window, and the dialog with
        // it.
        QTimer::singleShot(0, [page] { delete page; });
        // exec still returns Rejected, and finished fires exactly once.
        QCOMPARE(dialog->exec(), int(WidgetDialog::Rejected));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).toInt(), int(WidgetDialog::Rejected));
    }

    // Result dialogs; a body taller than the window scrolls inside a dialog that fits.
    void resultDialogs()
    {
        Page page(QSize(1000, 600));
        QVERIFY(page.activate());
        QList<InfoItem> items;
        // Two hundred rows make the body taller than the 600-pixel window.
        for (int i = 0; i < 200; ++i)
            items.append({QStringLiteral("printer %1").arg(i), QStringLiteral("failed")});
        WidgetDialog *list = WidgetDialog::openInfoList(&page.window, QStringLiteral("Result"), items);
        auto *infoList = qobject_cast<InfoList *>(list->body());
        QVERIFY(infoList);
        QCOMPARE(infoList->items(), items);
        // The card fits inside the window while the inner scroll area scrolls over a positive
        // range.
        QVERIFY(list->card()->height() <= 600);
        QVERIFY(list->card()->y() >= 0);
        auto *scroll = list->findChild<QScrollArea *>();
        QVERIFY(scroll->verticalScrollBar()->isVisible());
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
        list->reject();

        const QList<InfoGroupItem> groups {
            {QStringLiteral("P1"), {{QStringLiteral("a"), QStringLiteral("b")}}}};
        WidgetDialog *group = WidgetDialog::openInfoGroup(&page.window, QStringLiteral("Result"), groups);
        auto *infoGroup = qobject_cast<InfoGroup *>(group->body());
        QVERIFY(infoGroup);
        QCOMPARE(infoGroup->groups(), groups);
        // A short body needs no scrolling: the dialog fits it.
        QVERIFY(!group->findChild<QScrollArea *>()->verticalScrollBar()->isVisible());
        // A single short group keeps the card under 300 pixels without a scroll bar.
        QVERIFY(group->card()->height() < 300);
        group->reject();
    }

    // One overlay per window: a second show changes its text; while it shows, nothing beneath it
    // takes clicks or keys; hidden, the page works again with its focus back.
    void loadingOverlay()
    {
        Page page;
        QVERIFY(page.activate());
        page.field->setFocus();
        QSignalSpy pageClicks(page.button, &QPushButton::clicked);

        // showOn given the field and showOn given the window return the same overlay, so at most
        // one exists per window and the second call only changes its text.
        LoadingOverlay *overlay = LoadingOverlay::showOn(page.field, QStringLiteral("Connecting"));
        QCOMPARE(LoadingOverlay::showOn(&page.window, QStringLiteral("Reading")), overlay);
        QCOMPARE(page.window.findChildren<LoadingOverlay *>().size(), 1);
        QCOMPARE(overlay->text(), QStringLiteral("Reading"));
        // The overlay covers the whole window.
        QCOMPARE(overlay->geometry(), page.window.rect());
        QVERIFY(overlay->isVisible());

        click(page.button, page.button->rect().center());
        QCOMPARE(pageClicks.count(), 0);
        // Neither typing nor Tab lets input reach the page field while the overlay shows.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("y"));
        QCOMPARE(page.field->text(), QString());

        LoadingOverlay::hideOn(&page.window);
        // After hideOn, of finds no overlay at once and the focus is back in the field.
        QVERIFY(!LoadingOverlay::of(&page.window));
        QCOMPARE(QApplication::focusWidget(), page.field);
        click(page.button, page.button->rect().center());
        QCOMPARE(pageClicks.count(), 1);
        // Deferred deletions run after the extra hideOn, and no overlay child is left.
        LoadingOverlay::hideOn(&page.window); // nothing shown: nothing happens
        processDeferredDeletes();
        QVERIFY(page.window.findChildren<LoadingOverlay *>().isEmpty());
    }

    // A toast takes no clicks, sits centred near the bottom, and a new one replaces the old.
    void toast()
    {
        Page page;
        QVERIFY(page.activate());
        QSignalSpy pageClicks(page.button, &QPushButton::clicked);
        QPointer<Toast> first = Toast::showOn(&page.window, QStringLiteral("Saved"));
        QVERIFY(first);
        QCOMPARE(first->text(), QStringLiteral("Saved"));
        // The toast is centred horizontally (integer halves), lies in the lower half of the window
        // and ends above its bottom edge.
        QCOMPARE(first->x() + first->width() / 2, page.window.width() / 2);
        QVERIFY(first->y() > page.window.height() / 2);
        QVERIFY(first->geometry().bottom() < page.window.height());

        // A toast shown from the field belongs to the same window; the first one is deleted and
        // only the new one remains.
        Toast *second = Toast::showOn(page.field, QStringLiteral("Deleted"));
        processDeferredDeletes();
        QVERIFY(first.isNull());
        QCOMPARE(Toast::of(&page.window), second);
        QCOMPARE(page.window.findChildren<Toast *>().size(), 1);

        // Over the page button: the click still reaches the button.
        second->move(page.button->geometry().center() - QPoint(second->width() / 2, second->height() / 2));
        click(page.button, page.button->rect().center());
        QCOMPARE(pageClicks.count(), 1);
    }
};

QTEST_MAIN(TestWidgetDialogs)
#include "test_widget_dialogs.moc"
