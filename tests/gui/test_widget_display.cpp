// Buttons, button rows, the progress row, result lists, the panel and the scaling that all
// controls share.

#include "core/i18n/translator.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/scale.h"
#include "gui/theme/theme.h"
#include "gui/widgets/flow_layout.h"
#include "gui/widgets/info_group.h"
#include "gui/widgets/info_list.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/ins_button_group.h"
#include "gui/widgets/ins_input.h"
#include "gui/widgets/ins_progress.h"
#include "gui/widgets/panel.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Hosts one control in a shown top-level window so tests can read real geometry and grab pixels;
// the window owns the control through setParent, so the control is freed with the Host.
struct Host
{
    QWidget window;
    explicit Host(QWidget *control, QSize size = QSize(900, 600))
    {
        auto *layout = new QVBoxLayout(&window);
        control->setParent(&window);
        layout->addWidget(control);
        // The stretch takes the spare height, so the control keeps its own height and is not
        // stretched to the 600 of the default window; checks such as the button height of 40
        // depend on this.
        layout->addStretch(1);
        window.resize(size);
        window.show();
    }
    // Geometry and grabs only mean something once the window is exposed, so every test checks this
    // before it reads positions.
    bool exposed() { return QTest::qWaitForWindowExposed(&window); }
};

// Builds an untranslated button with no minimum width of its own, so the button group alone sets
// the 100-pixel width the layout tests expect, and the text is shown as given.
QWidget *plainButton(const QString &text)
{
    InsButton::Options o;
    o.text = text;
    o.translate = false;
    o.minWidth = 0;
    return new InsButton(o);
}

} // namespace

// Each slot builds a control, shows it in a Host and compares its text, geometry or pixels; each
// data slot feeds rows to the test of the same name.
class TestWidgetDisplay : public QObject
{
    Q_OBJECT
private slots:
    // Scale is a shared singleton, so it is reset before every test function; otherwise a window
    // size set by one test, such as 960 x 540, would change the sizes another test expects.
    void init() { Scale::instance().reset(); }

    void insButton_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("translate");
        QTest::addColumn<QString>("shown");
        // The expected text comes from trKey itself, so this row follows whatever the translation
        // table holds instead of a fixed string.
        QTest::newRow("translated key") << "confirm" << true << trKey(QStringLiteral("confirm"));
        QTest::newRow("text as given") << "confirm" << false << "confirm";
        // A key with no translation must still show something: the key text itself.
        QTest::newRow("unknown key shows the key") << "noSuchKeyAnywhere" << true << "noSuchKeyAnywhere";
    }
    void insButton()
    {
        QFETCH(QString, text);
        QFETCH(bool, translate);
        QFETCH(QString, shown);
        InsButton::Options o;
        o.text = text;
        o.translate = translate;
        o.minWidth = 150;
        o.height = 40;
        auto *button = new InsButton(o);
        Host host(button);
        QVERIFY(host.exposed());
        QCOMPARE(button->text(), shown);
        // The minimum width is only a floor, so the button may be wider than 150, but its height
        // must be exactly 40.
        QVERIFY(button->width() >= 150);
        QCOMPARE(button->height(), 40);
        // One left click must emit clicked exactly once; a button that swallowed or doubled the
        // click fails here.
        QSignalSpy spy(button, &QPushButton::clicked);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
    }

    // Fully rounded ends leave the corner empty; slightly rounded corners do not.
    void insButtonRound_data()
    {
        QTest::addColumn<bool>("round");
        QTest::newRow("round") << true;
        QTest::newRow("square") << false;
    }
    void insButtonRound()
    {
        QFETCH(bool, round);
        InsButton::Options o;
        o.text = QStringLiteral("x");
        o.translate = false;
        o.backgroundColor = QColor(Qt::red);
        o.height = 40;
        o.round = round;
        auto *button = new InsButton(o);
        Host host(button);
        QVERIFY(host.exposed());
        button->clearFocus(); // the focus ring would draw over the corner
        const QImage image = host.window.grab().toImage();
        const QPoint at = button->pos();
        // A point a quarter of the way across and half way down lies inside the body for either
        // shape, so it must always be the background red.
        QCOMPARE(image.pixelColor(at + QPoint(button->width() / 4, button->height() / 2)), QColor(Qt::red));
        // The point 2 right and 3 down from the top-left corner lies outside a fully rounded end,
        // so it is red only for the square button; with round true the comparison must come out
        // false.
        QCOMPARE(image.pixelColor(at + QPoint(2, 3)) == QColor(Qt::red), !round);
    }

    // The padding map: missing keys are 0; the buttons start inside it.
    void buttonGroupPadding_data()
    {
        QTest::addColumn<QVariantMap>("padding");
        QTest::addColumn<QMargins>("margins");
        QTest::newRow("all four") << QVariantMap {{"left", 10}, {"top", 5}, {"right", 7}, {"bottom", 3}}
                                  << QMargins(10, 5, 7, 3);
        QTest::newRow("missing keys are 0") << QVariantMap {{"top", 12}} << QMargins(0, 12, 0, 0);
        QTest::newRow("empty map") << QVariantMap {} << QMargins(0, 0, 0, 0);
        // 2.6 is expected as 3, so fractions are rounded to the nearest pixel, not truncated.
        QTest::newRow("fractions") << QVariantMap {{"left", 2.6}} << QMargins(3, 0, 0, 0);
    }
    void buttonGroupPadding()
    {
        QFETCH(QVariantMap, padding);
        QFETCH(QMargins, margins);
        // Both the static helper and the laid-out button are checked, so the margins must reach
        // the layout and not only be computed.
        QCOMPARE(InsButtonGroup::paddingOf(padding), margins);
        InsButtonGroup::Options o;
        o.alignment = Qt::AlignLeft;
        o.padding = padding;
        auto *group = new InsButtonGroup({plainButton(QStringLiteral("a"))}, o);
        Host host(group);
        QVERIFY(host.exposed());
        // With left alignment the first button's top-left corner sits exactly at the left and top
        // padding, e.g. (10, 5) for the first row.
        QCOMPARE(group->buttons().first()->pos(), QPoint(margins.left(), margins.top()));
    }

    // Alignment of a row, at least 100 wide per button, and rows 30 apart when they wrap.
    void buttonGroupLayout_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<QPoint>>("positions");
        // Three buttons of 100 with 20 between them: a row of 340.
        QTest::newRow("left") << int(Qt::AlignLeft) << 600 << QList<QPoint> {{0, 0}, {120, 0}, {240, 0}};
        // Right: the 340-wide row ends at 600, so it starts at 600 - 340 = 260.
        QTest::newRow("right") << int(Qt::AlignRight) << 600 << QList<QPoint> {{260, 0}, {380, 0}, {500, 0}};
        // Centre: the 260 left over is split evenly, so the row starts at 130.
        QTest::newRow("centre") << int(Qt::AlignHCenter) << 600
                                << QList<QPoint> {{130, 0}, {250, 0}, {370, 0}};
        // At 250 wide only two buttons fit (100 + 20 + 100 = 220, while three need 340), so the
        // third starts a new row at 36 + 30 = 66, one button height plus the row gap.
        QTest::newRow("wraps 30 apart")
            << int(Qt::AlignLeft) << 250 << QList<QPoint> {{0, 0}, {120, 0}, {0, 66}};
        // Each wrapped row is right-aligned on its own: the first row of 220 starts at 250 - 220 =
        // 30, and the lone third button at 250 - 100 = 150.
        QTest::newRow("wraps right") << int(Qt::AlignRight) << 250
                                     << QList<QPoint> {{30, 0}, {150, 0}, {150, 66}};
    }
    void buttonGroupLayout()
    {
        QFETCH(int, alignment);
        QFETCH(int, width);
        QFETCH(QList<QPoint>, positions);
        InsButtonGroup::Options o;
        o.alignment = Qt::Alignment(alignment);
        // The group keeps this width, which is what makes the wrap cases wrap.
        o.width = width;
        auto *group = new InsButtonGroup({plainButton("a"), plainButton("b"), plainButton("c")}, o);
        Host host(group);
        QVERIFY(host.exposed());
        QCOMPARE(group->width(), width);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(group->buttons()[i]->width(), 100);
            QCOMPARE(group->buttons()[i]->pos(), positions[i]);
        }
        // There is a second row exactly when the last button was moved down.
        const int rows = positions.last().y() > 0 ? 2 : 1;
        // Group height is rows of 36 plus a 30 gap between rows: 36 for one row, 102 for two.
        QCOMPARE(group->height(), rows * 36 + (rows - 1) * 30);
    }

    void progressText_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("fill");
        // The text keeps the value's own digits, and fill is the percentage divided by 100,
        // clamped to 0..1 as the last two rows show.
        QTest::newRow("half way and a bit") << 42.5 << "42.5%" << 0.425;
        QTest::newRow("whole numbers keep a decimal") << 50.0 << "50.0%" << 0.5;
        QTest::newRow("start") << 0.0 << "0.0%" << 0.0;
        QTest::newRow("done") << 100.0 << "100.0%" << 1.0;
        // A third is shown with every digit of the double, so the text is not rounded to one
        // decimal.
        QTest::newRow("long fraction") << 100.0 / 3 << "33.333333333333336%" << 1.0 / 3;
        QTest::newRow("above 100 fills the bar") << 150.0 << "150.0%" << 1.0;
        QTest::newRow("below 0 leaves it empty") << -5.0 << "-5.0%" << 0.0;
    }
    void progressText()
    {
        QFETCH(double, percent);
        QFETCH(QString, text);
        QFETCH(double, fill);
        // Built without a host: text and fill are checked without showing the widget.
        InsProgress progress(QStringLiteral("LX-300C"));
        progress.update(percent);
        QCOMPARE(progress.percentText(), text);
        // The visible label must carry the same text as percentText, so both are read.
        QCOMPARE(progress.findChild<QLabel *>(QStringLiteral("progressValue"))->text(), text);
        QCOMPARE(progress.fill(), fill);
    }

    // One row: label, a bar a fifth of the window wide and 20 high, the percentage.
    void progressRow()
    {
        // Set before the control is built, so the bar takes its half-scale size from the start.
        Scale::instance().setWindowSize(QSize(960, 540));
        auto *progress = new InsProgress(QStringLiteral("printer 1"), 25);
        Host host(progress);
        QVERIFY(host.exposed());
        QWidget *bar = progress->findChild<QWidget *>(QStringLiteral("progressBar"));
        auto *label = progress->findChild<QLabel *>(QStringLiteral("progressLabel"));
        auto *value = progress->findChild<QLabel *>(QStringLiteral("progressValue"));
        // 960 / 5 = 192 wide, and the 20-pixel design height halves to 10 at this scale.
        QCOMPARE(bar->size(), QSize(960 / 5, 10));
        // Label, bar and value must be laid out left to right without overlapping.
        QVERIFY(label->geometry().right() < bar->x());
        QVERIFY(bar->geometry().right() < value->x());
        QCOMPARE(label->text(), QStringLiteral("printer 1"));
        // A quarter of the bar in the theme colour, the rest not.
        const QImage image = bar->grab().toImage();
        // One eighth of the width lies inside the filled 25 percent; one half lies beyond it.
        const int y = image.height() / 2;
        QCOMPARE(image.pixelColor(image.width() / 8, y), AppColors::theme());
        QVERIFY(image.pixelColor(image.width() / 2, y) != AppColors::theme());
        // Changing the window size after construction must resize the bar as well: 384 x 20 at
        // full design size.
        Scale::instance().setWindowSize(QSize(1920, 1080));
        QCOMPARE(bar->size(), QSize(1920 / 5, 20));
    }

    // Names right-aligned in a column as wide as the widest name plus 20; messages 20 further on,
    // all starting in one column.
    void infoListColumns()
    {
        // The second name is the widest, so it alone sets the name column; the third message is
        // long enough to wrap in a 600-wide window.
        const QList<InfoItem> items {
            {QStringLiteral("A1"), QStringLiteral("done")},
            {QStringLiteral("LX-300C printer at 10.0.0.12"), QStringLiteral("timed out")},
            {QStringLiteral("mid name"),
             QStringLiteral("a message long enough to wrap "
                            "onto a second line when the "
                            "window is narrow")}};
        auto *list = new InfoList(items);
        Host host(list, QSize(600, 400));
        QVERIFY(host.exposed());
        const QFontMetrics metrics(list->font());
        // Expected column: the widest name's advance in the list font plus 20; a name 200 wide
        // gives 220, and the messages then start at 240.
        const int column = metrics.horizontalAdvance(items[1].sn) + 20;
        QCOMPARE(list->nameColumnWidth(), column);
        for (int row = 0; row < items.size(); ++row) {
            QLabel *name = list->nameLabel(row);
            QLabel *message = list->messageLabel(row);
            QCOMPARE(name->text(), items[row].sn);
            QCOMPARE(message->text(), items[row].msg);
            QCOMPARE(name->x(), 0);
            QCOMPARE(name->width(), column);
            // Every name label is as wide as the column and right-aligned, so shorter names end at
            // the same edge as the widest.
            QVERIFY(name->alignment() & Qt::AlignRight);
            QCOMPARE(message->x(), column + 20);
            // Each message starts level with its own name.
            QCOMPARE(message->y(), name->y());
        }
        // The wrapped third message takes more than one line, so it is taller than the short first
        // one.
        QVERIFY(list->messageLabel(2)->height() > list->messageLabel(0)->height());
        // Rows are stacked, so a later row sits lower.
        QVERIFY(list->messageLabel(1)->y() > list->messageLabel(0)->y());
    }

    void infoListEmpty()
    {
        auto *list = new InfoList(QList<InfoItem>());
        Host host(list);
        QVERIFY(host.exposed());
        // An empty list takes no space and creates no labels.
        QCOMPARE(list->sizeHint(), QSize(0, 0));
        QVERIFY(list->findChildren<QLabel *>().isEmpty());
        // setItems rebuilds the labels, one name and one message label per item, and clearing the
        // items removes them all again.
        list->setItems({{QStringLiteral("a"), QStringLiteral("b")}});
        QCOMPARE(list->findChildren<QLabel *>().size(), 2);
        list->setItems({});
        QVERIFY(list->findChildren<QLabel *>().isEmpty());
    }

    void infoGroup()
    {
        const QList<InfoGroupItem> groups {
            {QStringLiteral("Printer 1"), {{QStringLiteral("density"), QStringLiteral("write failed")}}},
            {QStringLiteral("Printer 2"),
             {{QStringLiteral("speed"), QStringLiteral("read failed")},
              {QStringLiteral("IP"), QStringLiteral("bad")}}}};
        auto *view = new InfoGroup(groups);
        Host host(view);
        QVERIFY(host.exposed());
        QCOMPARE(view->titleLabel(0)->text(), QStringLiteral("Printer 1"));
        QCOMPARE(view->titleLabel(1)->text(), QStringLiteral("Printer 2"));
        // Each group's list holds exactly that group's items, in order.
        QCOMPARE(view->list(0)->items(), groups[0].items);
        QCOMPARE(view->list(1)->items(), groups[1].items);
        // Down the view the order is title, its list, then the next title, with no overlap between
        // one group's list and the next title.
        QVERIFY(view->titleLabel(0)->y() < view->list(0)->y());
        QVERIFY(view->list(0)->geometry().bottom() < view->titleLabel(1)->y());
        QVERIFY(view->titleLabel(1)->y() < view->list(1)->y());
        QVERIFY(view->titleLabel(0)->font().bold());
    }

    // The content sits inside the frame with padding; a highlighted panel is filled light blue.
    void panel_data()
    {
        QTest::addColumn<bool>("highlight");
        QTest::newRow("highlight") << true;
        QTest::newRow("plain") << false;
    }
    void panel()
    {
        QFETCH(bool, highlight);
        auto *content = new QLineEdit;
        auto *panel = new Panel(QStringLiteral("Setting"), content, highlight);
        Host host(panel);
        // A white window background makes a plain panel's corner differ from the highlight fill,
        // so the colour check can tell the two cases apart.
        host.window.setAutoFillBackground(true);
        QPalette p = host.window.palette();
        p.setColor(QPalette::Window, Qt::white);
        host.window.setPalette(p);
        QVERIFY(host.exposed());
        QCOMPARE(panel->content(), content);
        const QRect inner = content->geometry();
        // The content is inset from the frame: at least 16 on the left, more than 16 on the right
        // and bottom, and at least one line of the panel font down from the top, where the title
        // goes.
        QVERIFY(inner.left() >= 16);
        QVERIFY(panel->width() - inner.right() > 16);
        QVERIFY(panel->height() - inner.bottom() > 16);
        QVERIFY(inner.top() >= QFontMetrics(panel->font()).height());
        const QImage image = panel->grab().toImage();
        // A point 8 in from the bottom-left corner lies inside the panel but outside the content,
        // where only the fill shows.
        const QColor fill = image.pixelColor(8, panel->height() - 8);
        QCOMPARE(fill == AppColors::highlightFill(), highlight);
    }

    // Design pixels to window pixels: widths, heights and fonts follow the window width.
    void scale_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<qreal>("design");
        QTest::addColumn<int>("pixels");
        // Pixels scale by window width over 1920: 960 gives half, 3840 gives double.
        QTest::newRow("design size") << QSize(1920, 1080) << 30.0 << 30;
        QTest::newRow("half") << QSize(960, 540) << 30.0 << 15;
        QTest::newRow("double") << QSize(3840, 2160) << 30.0 << 60;
        // Only the width counts: 1920 x 500 is still factor 1.
        QTest::newRow("height does not count") << QSize(1920, 500) << 30.0 << 30;
        // One design pixel at a third of the scale would round to 0; the row expects 1, so a
        // non-zero value never vanishes.
        QTest::newRow("thin lines stay") << QSize(640, 360) << 1.0 << 1;
        // 25 x 1280 / 1920 = 16.67, rounded to 17.
        QTest::newRow("rounding") << QSize(1280, 720) << 25.0 << 17;
        QTest::newRow("zero stays zero") << QSize(640, 360) << 0.0 << 0;
        // An empty size is treated as the design size, factor 1.
        QTest::newRow("empty size is the design size") << QSize() << 30.0 << 30;
    }
    void scale()
    {
        QFETCH(QSize, window);
        QFETCH(qreal, design);
        QFETCH(int, pixels);
        Scale::instance().setWindowSize(window);
        QCOMPARE(Scale::px(design), pixels);
    }

    // The body font of every plain widget follows the window width as well.
    void themeFontFollowsTheWindow()
    {
        // Theme::apply sets the application font and palette that plain widgets inherit; at design
        // size the body font is 16 pixels.
        Theme::apply(*qApp);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *label = new QLabel(QStringLiteral("plain text"));
        layout->addWidget(label);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(label->font().pixelSize(), 16);
        QCOMPARE(label->palette().color(QPalette::WindowText), AppColors::bodyText());
        // Half the width: half the size, but never below the platform's normal text size (the
        // smallest text of the console is then that size).
        Scale::instance().setWindowSize(QSize(960, 540));
        const int expected = Scale::px(16);
        // The expected size is 16 times the larger of one half and the scale's minimum factor,
        // rounded, so the body font cannot fall below that floor.
        QCOMPARE(expected, qRound(16 * qMax(0.5, Scale::instance().minimumFactor())));
        // The application font changes at once; the label only follows after events are processed.
        QCOMPARE(QApplication::font().pixelSize(), expected);
        QCoreApplication::processEvents(); // Qt hands a new application font on through events
        QCOMPARE(label->font().pixelSize(), expected);
        // Resetting brings back 16 pixels, again once the events are delivered.
        Scale::instance().reset();
        QCoreApplication::processEvents();
        QCOMPARE(label->font().pixelSize(), 16);
    }

    // A control re-applies its sizes when the window it follows is resized.
    void controlsFollowTheWindow()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        InsInput::Options o;
        o.width = 200;
        auto *field = new InsInput(o);
        layout->addWidget(field);
        window.resize(1920, 1080);
        // track makes Scale follow this window's width, so resizing the window changes the factor
        // without a call to setWindowSize.
        Scale::instance().track(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // At 1920 wide the 200 design width and the height of 30 are used unchanged.
        QCOMPARE(field->lineEdit()->size(), QSize(200, 30));
        QSignalSpy spy(&Scale::instance(), &Scale::changed);
        // Halving the width gives factor 0.5 and one changed signal, after which the field
        // re-applies its sizes: 100 x 15.
        window.resize(960, 700);
        QCOMPARE(Scale::instance().factor(), 0.5);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(field->lineEdit()->size(), QSize(100, 15));
        window.resize(960, 300); // height alone changes no size
        QCOMPARE(spy.count(), 1);
        // reset brings the field back to its design sizes too.
        Scale::instance().reset();
        QCOMPARE(field->lineEdit()->size(), QSize(200, 30));
    }
};

QTEST_MAIN(TestWidgetDisplay)
#include "test_widget_display.moc"
