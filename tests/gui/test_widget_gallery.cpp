// Our pictures, and a gallery of every control for people to look at.
//
// Set VESMAR_GALLERY_DIR to a folder to have the gallery saved there as PNG files.

#include "gui/theme/app_colors.h"
#include "gui/theme/scale.h"
#include "gui/theme/theme.h"
#include "gui/widgets/fuzzy_search_widget.h"
#include "gui/widgets/info_group.h"
#include "gui/widgets/info_list.h"
#include "gui/widgets/input_dot.h"
#include "gui/widgets/input_widget.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/ins_button_group.h"
#include "gui/widgets/ins_input.h"
#include "gui/widgets/ins_ip_input.h"
#include "gui/widgets/ins_mac_input.h"
#include "gui/widgets/ins_progress.h"
#include "gui/widgets/ins_radio_group.h"
#include "gui/widgets/loading_overlay.h"
#include "gui/widgets/panel.h"
#include "gui/widgets/select_widget.h"
#include "gui/widgets/svg_icon.h"
#include "gui/widgets/toast.h"
#include "gui/widgets/widget_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Counts pixels with any opacity; a drawing that renders nothing into a transparent image counts
// 0.
int opaquePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

// Grey caption label placed next to each control in the gallery.
QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: #6b7a8f;"));
    return label;
}

} // namespace

// Checks that each listed picture resolves and renders, how asset names map to resources, and,
// when a folder is given, saves screenshots of the controls.
class TestWidgetGallery : public QObject
{
    Q_OBJECT
private slots:
    // The theme is applied once for the whole run, so the controls in every test use the app font
    // and palette.
    void initTestCase() { Theme::apply(*qApp); }
    // Each test starts at design scale; the gallery changes the scale part way through.
    void init() { Scale::instance().reset(); }

    // Every picture a page names resolves to a drawing of ours that renders; an active variant
    // looks different from its plain one.
    void pictures_data()
    {
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QString>("plain");
        // Each navigation picture gets two rows: the plain one with nothing to compare, and its
        // _on variant compared against the plain one.
        for (const char *name :
             {"home", "info", "set", "test", "interface", "advance", "tool", "logs", "about"}) {
            const QString base = QStringLiteral("assets/svg/%1").arg(QLatin1String(name));
            QTest::newRow(name) << base + QStringLiteral(".svg") << QString();
            QTest::newRow(qPrintable(base + "_on"))
                << base + QStringLiteral("_on.svg") << base + QStringLiteral(".svg");
        }
        for (const char *name : {"add", "delete", "refresh", "add_user", "del_user", "edit_user", "user",
                                 "arrow_down", "arrow_up", "close"})
            QTest::newRow(name) << QStringLiteral("assets/svg/%1.svg").arg(QLatin1String(name)) << QString();
        // The active delete picture has a different stem, so its plain partner is named by hand.
        QTest::newRow("del_on") << "assets/svg/del_on.svg"
                                << "assets/svg/delete.svg";
        // PNG names are listed too, because resolve serves them from drawings, as a row of
        // resolve_data shows.
        for (const char *name : {"login_bg", "login_user_icon", "login_pwd_open_icon", "login_eye_icon",
                                 "home_input_clear", "SQL_icon"})
            QTest::newRow(name) << QStringLiteral("assets/images/%1.png").arg(QLatin1String(name))
                                << QString();
    }
    void pictures()
    {
        QFETCH(QString, asset);
        QFETCH(QString, plain);
        // The resolved name, not the one asked for, must exist; it is printed if the check fails.
        const QString resource = SvgIcon::resolve(asset);
        QVERIFY2(QFile::exists(resource), qPrintable(resource));
        // Only drawings can be parsed by QSvgRenderer; other files are checked by rendering alone.
        if (resource.endsWith(QLatin1String(".svg")))
            QVERIFY(QSvgRenderer(resource).isValid());
        const QImage image = SvgIcon::pixmap(asset, QSize(48, 48), 1).toImage();
        QCOMPARE(image.size(), QSize(48, 48));
        // More than 48 of the 2304 pixels must be visible, so a nearly empty render fails.
        QVERIFY(opaquePixels(image) > 48);
        // An active variant must not render the same image as its plain one.
        if (!plain.isEmpty())
            QVERIFY(image != SvgIcon::pixmap(plain, QSize(48, 48), 1).toImage());
    }

    void resolve_data()
    {
        QTest::addColumn<QString>("asset");
        QTest::addColumn<QString>("resource");
        QTest::newRow("svg asset") << "assets/svg/home.svg"
                                   << ":/assets/svg/home.svg";
        // A PNG path in the images folder maps to the drawing with the same stem in the svg
        // resource folder.
        QTest::newRow("png served by its drawing") << "assets/images/SQL_icon.png"
                                                   << ":/assets/svg/SQL_icon.svg";
        QTest::newRow("resource as is") << ":/assets/svg/close.svg"
                                        << ":/assets/svg/close.svg";
        // A resource path, a file on disk and an empty name all come back unchanged.
        QTest::newRow("file on disk as is") << "/tmp/avatar123"
                                            << "/tmp/avatar123";
        QTest::newRow("empty") << ""
                               << "";
    }
    void resolve()
    {
        QFETCH(QString, asset);
        QFETCH(QString, resource);
        QCOMPARE(SvgIcon::resolve(asset), resource);
    }

    void gallery()
    {
        // Without the variable the test is skipped, so normal runs write no files.
        const QString folder = qEnvironmentVariable("VESMAR_GALLERY_DIR");
        if (folder.isEmpty())
            QSKIP("VESMAR_GALLERY_DIR is not set: no gallery saved");
        QDir().mkpath(folder);

        QWidget window;
        window.resize(1920, 1080);
        // The window drives Scale at 1920 x 1080, the design size, so these screenshots show
        // controls at factor 1.
        Scale::instance().track(&window);
        window.setAutoFillBackground(true);
        QPalette p = window.palette();
        p.setColor(QPalette::Window, AppColors::pageBackground());
        window.setPalette(p);
        auto *grid = new QGridLayout(&window);
        grid->setContentsMargins(40, 30, 40, 30);
        grid->setHorizontalSpacing(60);
        grid->setVerticalSpacing(18);
        int row = 0;
        // Puts a caption and its control side by side: column 0 uses grid columns 0 and 1, column
        // 1 uses 2 and 3; row is captured by reference, so each ++row moves the following controls
        // down.
        const auto add = [&](const QString &name, QWidget *w, int column = 0) {
            grid->addWidget(caption(name), row, column * 2);
            grid->addWidget(w, row, column * 2 + 1);
        };

        InsInput::Options number;
        number.type = InsInput::Type::InputNumber;
        number.text = QStringLiteral("203");
        number.min = 0;
        number.max = 300;
        add("InsInput inputNumber", new InsInput(number));
        InsInput::Options password;
        password.type = InsInput::Type::Password;
        password.text = QStringLiteral("secret");
        add("InsInput password", new InsInput(password), 1);
        ++row;
        InsInput::Options area;
        area.type = InsInput::Type::TextArea;
        area.width = 320;
        area.text = QStringLiteral("Line one\nLine two");
        add("InsInput textarea", new InsInput(area));
        InsInput::Options disabled;
        disabled.text = QStringLiteral("read only");
        disabled.disabled = true;
        add("InsInput disabled", new InsInput(disabled), 1);
        ++row;
        add("InsIpInput", new InsIpInput(QStringLiteral("192.168.1.20")));
        add("InsMacInput", new InsMacInput(QStringLiteral("00:1A:2B:3C:4D:5E")), 1);
        ++row;
        add("InsRadioGroup", new InsRadioGroup({{"Ethernet", "1"}, {"Wi-Fi", "2"}}, QStringLiteral("1")));
        add("InsRadioGroup disabled", new InsRadioGroup({{"Ethernet", "1"}, {"Wi-Fi", "2"}}, "2", true), 1);
        ++row;
        SelectWidget::Options select;
        select.items = {{"Local database", "local"}, {"MySQL database", "mysql"}};
        select.value = QStringLiteral("local");
        select.label = QStringLiteral("Database");
        select.leadingIcon = QStringLiteral("assets/images/SQL_icon.png");
        select.width = 260;
        auto *selectWidget = new SelectWidget(select);
        add("SelectWidget", selectWidget);
        SelectWidget::Options selectOff = select;
        selectOff.disabled = true;
        selectOff.leadingIcon.clear();
        add("SelectWidget disabled", new SelectWidget(selectOff), 1);
        ++row;
        auto *fuzzy
            = new FuzzySearchWidget({{"", "LX-203D"}, {"", "LX-300C"}, {"", "RX-80E"}, {"", "RX-58M"}});
        add("FuzzySearchWidget", fuzzy);
        auto *dot = new InputDot(80, QStringLiteral("9100"), InputDot::Keyboard::Number);
        add("InputDot", dot, 1);
        ++row;
        InputWidget::Options user;
        user.hint = QStringLiteral("Account");
        user.leadingIcon = QStringLiteral("assets/images/login_user_icon.png");
        user.width = 320;
        add("InputWidget (login)", new InputWidget(user));
        InputWidget::Options pwd;
        pwd.label = QStringLiteral("Password");
        pwd.value = QStringLiteral("hunter2");
        pwd.obscure = true;
        pwd.leadingIcon = QStringLiteral("assets/images/login_pwd_open_icon.png");
        pwd.trailingIcon = QStringLiteral("assets/images/login_eye_icon.png");
        add("InputWidget labelled, hidden", new InputWidget(pwd), 1);
        ++row;
        InsButton::Options round;
        round.text = QStringLiteral("login");
        round.round = true;
        round.minWidth = 200;
        InsButton::Options light;
        light.text = QStringLiteral("cancel");
        light.backgroundColor = AppColors::fieldFill();
        light.textColor = AppColors::bodyText();
        // A left-aligned group with a default, a light and a round button, showing the three
        // button styles together.
        add("InsButtonGroup",
            new InsButtonGroup(
                {new InsButton(QStringLiteral("confirm")), new InsButton(light), new InsButton(round)},
                {Qt::AlignLeft, 600, {}}));
        auto *progress = new InsProgress(QStringLiteral("LX-300C 10.0.0.12"));
        progress->update(42.5);
        add("InsProgress", progress, 1);
        ++row;
        auto *info = new InfoList(
            {{"LX-300C", "Written"}, {"RX-80E at 10.0.0.40", "Timed out"}, {"A1", "No paper"}});
        add("InfoList", info);
        auto *panelContent = new InsIpInput(QStringLiteral("10.0.0.1"));
        add("Panel highlight", new Panel(QStringLiteral("Setting"), panelContent, true), 1);
        ++row;
        add("InfoGroup",
            new InfoGroup({{"Printer 1", {{"Density", "write failed"}}},
                           {"Printer 2", {{"Speed", "read failed"}, {"IP address", "refused"}}}}));
        add("Panel",
            new Panel(QStringLiteral("Network"), new QLabel(QStringLiteral("Content of a plain panel"))), 1);
        ++row;
        auto *icons = new QWidget;
        auto *iconRow = new QHBoxLayout(icons);
        for (const char *name : {"home",
                                 "home_on",
                                 "info",
                                 "info_on",
                                 "set",
                                 "set_on",
                                 "test",
                                 "test_on",
                                 "interface",
                                 "interface_on",
                                 "advance",
                                 "advance_on",
                                 "tool",
                                 "tool_on",
                                 "logs",
                                 "logs_on",
                                 "about",
                                 "about_on",
                                 "add",
                                 "delete",
                                 "del_on",
                                 "refresh",
                                 "add_user",
                                 "del_user",
                                 "edit_user",
                                 "user",
                                 "SQL_icon",
                                 "login_user_icon",
                                 "login_pwd_open_icon",
                                 "login_eye_icon",
                                 "home_input_clear"}) {
            auto *icon = new QLabel;
            icon->setPixmap(
                SvgIcon::pixmap(QStringLiteral(":/assets/svg/%1.svg").arg(QLatin1String(name)), {40, 40}));
            icon->setToolTip(QLatin1String(name));
            iconRow->addWidget(icon);
        }
        grid->addWidget(caption("Icons"), row, 0);
        // The icon strip spans grid columns 1 to 3, and the stretch on the next row and on column
        // 3 keeps the grid packed to the top-left.
        grid->addWidget(icons, row, 1, 1, 3);
        grid->setRowStretch(row + 1, 1);
        grid->setColumnStretch(3, 1);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.grab().save(folder + QStringLiteral("/gallery.png")));

        // Every drawing large, on white.
        const QStringList drawings
            = QDir(QStringLiteral(":/assets/svg")).entryList({QStringLiteral("*.svg")});
        const int cell = 120;
        // Ten cells per row, with the row count rounded up: 25 drawings give (25 + 9) / 10 = 3
        // rows, 360 high.
        QImage sheet(10 * cell, int((drawings.size() + 9) / 10) * cell, QImage::Format_ARGB32);
        sheet.fill(Qt::white);
        {
            QPainter painter(&sheet);
            for (int i = 0; i < drawings.size(); ++i) {
                // Drawing i goes to column i % 10 and row i / 10, e.g. drawing 13 at (360, 120).
                const QPoint at((i % 10) * cell, (i / 10) * cell);
                const QString name = drawings[i];
                QImage icon = SvgIcon::pixmap(QStringLiteral(":/assets/svg/") + name, {88, 88}, 1).toImage();
                // The close drawing alone is painted over a theme-colour square.
                if (name == QLatin1String("close.svg"))
                    painter.fillRect(QRect(at + QPoint(16, 4), QSize(88, 88)), AppColors::theme());
                painter.drawImage(at + QPoint(16, 4), icon);
                painter.setPen(Qt::black);
                // The file name is written in a 22-high strip under the 88-pixel drawing.
                painter.drawText(QRect(at + QPoint(0, 94), QSize(cell, 22)), Qt::AlignCenter, name);
            }
        }
        QVERIFY(sheet.save(folder + QStringLiteral("/icons.png")));

        // Pop-ups open.
        selectWidget->openList();
        // The list opens as a pop-up, so its own top-level window is grabbed instead of the main
        // window.
        QVERIFY(selectWidget->list()->window()->grab().save(folder + QStringLiteral("/select_popup.png")));
        selectWidget->closeList();
        fuzzy->openPanel();
        // Typing into the search field filters the list before the grab.
        QTest::keyClicks(fuzzy->searchField(), QStringLiteral("lx"));
        QVERIFY(fuzzy->list()->window()->grab().save(folder + QStringLiteral("/fuzzy_panel.png")));
        fuzzy->closePanel();

        // A result dialog with a toast, then the loading overlay.
        WidgetDialog *dialog = WidgetDialog::openInfoGroup(
            &window, QStringLiteral("Result"),
            {{"LX-300C 10.0.0.12", {{"Density", "Write failed"}, {"Print speed", "Value out of range"}}},
             {"RX-80E 10.0.0.40", {{"Connection", "The printer did not answer"}}}});
        // A 60-second toast stays up through the grab, and the wait lets it finish fading in.
        Toast::showOn(&window, QStringLiteral("Settings saved"), 60000);
        QTest::qWait(Theme::kAnimationMs + 100); // let the toast fade in
        QVERIFY(window.grab().save(folder + QStringLiteral("/dialog.png")));
        // Each dialog is closed before the next screenshot so they do not stack.
        dialog->reject();
        WidgetDialog *question = WidgetDialog::openQuestion(
            &window, QStringLiteral("Delete"), QStringLiteral("Delete the 3 selected printers?"));
        QVERIFY(window.grab().save(folder + QStringLiteral("/question.png")));
        question->reject();
        LoadingOverlay::showOn(&window, QStringLiteral("Connecting"));
        QVERIFY(window.grab().save(folder + QStringLiteral("/loading.png")));
        LoadingOverlay::hideOn(&window);

        // The same controls scaled for a window of 1280 x 720.
        Scale::instance().track(nullptr);
        Scale::instance().setWindowSize(QSize(1280, 720));
        window.resize(1280, 720);
        // Lets the controls re-apply their sizes and lay out again before the grab.
        QCoreApplication::processEvents();
        QVERIFY(window.grab(QRect(0, 0, 1280, 720)).save(folder + QStringLiteral("/gallery_1280.png")));
        // Back to design scale for later tests.
        Scale::instance().reset();
    }
};

QTEST_MAIN(TestWidgetGallery)
#include "test_widget_gallery.moc"
