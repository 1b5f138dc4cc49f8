// The device list with 5,000 printers in 50 groups (100 of them open, two with a status text):
// how long the page takes to rebuild its table after a connectPrinterCount event (the
// database query, the printer list and groups, the table model and one repaint of the view),
// against building the same rows into a plain QStandardItemModel shown by a plain QTableView
// and repainted, measured in the same run.
//
//   bench_device_list [--runs N]
//
// Prints "ratio=<x> target<=1.5" for the count event (the rows stay the same, as after a
// check box or a connect), and, for information, the ratio of a rebuild that reads the rows
// again from the database and brings a group more (as after the group dialog).
//
// The filter step: typing into the filter box, one character at a time (a name, then an
// address, then clearing it), each step followed by a repaint of the table, against the same
// rows in a QSortFilterProxyModel over the QStandardItemModel (fixed string, every column,
// letter case aside) with a plain QTableView repainted after each step. Prints
// "filter_ratio=<x> target<=1.5".

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/devices/device_list_controller.h"
#include "core/base/app_preferences.h"
#include "core/base/app_settings.h"
#include "core/base/dir_provider.h"
#include "core/base/log_utils.h"
#include "core/storage/data_base_info.h"
#include "gui/devices/device_table_model.h"
#include "gui/devices/device_table_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kGroups = 50;
constexpr int kPerGroup = 100;

class QuietFeedback : public Feedback
{
public:
    void toast(const QString &) override { }
    void showLoading(const QString &) override { }
    void hideLoading() override { }
    void showInfoList(const QString &, const QList<InfoItem> &) override { }
    void showInfoGroup(const QString &, const QList<InfoGroupItem> &) override { }
    QCoro::Task<bool> confirm(const QString &, const QString &) override { co_return true; }
    QCoro::Task<QString> pickOpenFile(const QString &, const QStringList &) override { co_return QString(); }
    QCoro::Task<QString> pickSaveFile(const QString &, const QString &, const QStringList &) override
    {
        co_return QString();
    }
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The reference: the same rows as items of a QStandardItemModel, as a page without its own
// model would build them.
void buildStandardModel(QStandardItemModel &model, const QList<Group> &groups)
{
    model.clear();
    model.setColumnCount(6);
    model.setHorizontalHeaderLabels({"status", "name", "model", "interface", "serialNumber", "version"});
    for (const Group &group : groups) {
        QList<QStandardItem *> head {new QStandardItem(group.name)};
        for (int c = 1; c < 6; ++c)
            head.append(new QStandardItem());
        model.appendRow(head);
        for (const Item &item : group.groupItems) {
            const TbDevice &r = item.deviceRecord;
            auto *status = new QStandardItem(item.status ? item.stateText : QStringLiteral("noConnected"));
            status->setCheckable(true);
            status->setCheckState(Qt::Unchecked);
            const QString iface = r.interface == 0 ? QStringLiteral("USB")
                : r.interface == 1                 ? QStringLiteral("COM")
                                                   : QStringLiteral("IP: ") + r.ip.value_or(QString());
            model.appendRow({status, new QStandardItem(r.name), new QStandardItem(r.model),
                             new QStandardItem(iface), new QStandardItem(r.sn.value_or(QString())),
                             new QStandardItem(r.version.value_or(QString()))});
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 15;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--runs")); i >= 0 && i + 1 < args.size())
        runs = qMax(3, args.at(i + 1).toInt());

    QTemporaryDir base;
    DirProvider::setBaseFolder(base.path());
    AppPreferences::init(base.filePath(QStringLiteral("preferences.ini")));
    AppSettings::reload();
    LogUtils::setConsoleSink([](const QString &) {});

    QuietFeedback feedback;
    AppContext context(&feedback);
    if (!QCoro::waitFor(context.database().createDatabaseClient(DatabaseConfig {}))) {
        std::fprintf(stderr, "the database cannot be made\n");
        return 2;
    }
    // Filled through a connection of its own: the console's lives on its database worker.
    const std::unique_ptr<DatabaseClient> connection
        = DatabaseClient::forSqlite(DataBaseInfo::sqliteFilePath(), DatabaseClient::Options {});
    if (!connection->connect()) {
        std::fprintf(stderr, "the database cannot be opened\n");
        return 2;
    }
    DatabaseClient &db = *connection;
    QStringList groupIds;
    db.transaction();
    for (int g = 0; g < kGroups; ++g) {
        TbGroup group;
        group.name = QStringLiteral("Group %1").arg(g + 1);
        group.type = g % 4;
        const qint64 id = db.createGroup(group).value().id;
        groupIds << QString::number(id);
        for (int p = 0; p < kPerGroup; ++p) {
            TbDevice d;
            d.groupId = id;
            d.name = QStringLiteral("Printer %1-%2").arg(g + 1).arg(p + 1);
            d.status = 0;
            d.model = QStringLiteral("LX-203D");
            d.interface = group.type;
            d.sn = QStringLiteral("LX2D%1%2").arg(g, 2, 10, QLatin1Char('0')).arg(p, 4, 10, QLatin1Char('0'));
            d.version = QStringLiteral("V2.3.%1").arg(p % 10);
            if (group.type >= 2) {
                d.ip = QStringLiteral("10.%1.%2.%3").arg(g).arg(p / 250).arg(p % 250 + 1);
                d.port = QStringLiteral("9100");
            }
            if (group.type == 1) {
                d.serialNumber = QStringLiteral("COM%1").arg(p % 8 + 1);
                d.baudRate = 115200;
                d.parityCheck = QStringLiteral("n");
                d.stopBit = QStringLiteral("1");
            }
            db.createDevice(d);
        }
    }
    db.commit();
    User user;
    user.id = 1;
    user.userName = QStringLiteral("bench");
    user.type = 0;
    user.addDelFlag = 1;
    user.groupIds = groupIds.join(QLatin1Char(','));
    context.setLoggedInUser(user);
    User fewerGroups = user;
    fewerGroups.groupIds = groupIds.mid(1).join(QLatin1Char(','));

    DeviceListController controller(context);
    QCoro::waitFor(controller._getDeviceList());
    // A hundred printers open, two of them with a condition; the first ten selected.
    HttpApi &printers = context.printers();
    for (int i = 0; i < 100; ++i) {
        const qint64 id = printers.printerAllList.at(i * 50).deviceRecord.id;
        printers.enterOpened(id, QStringLiteral("pid-%1").arg(id),
                             i < 2 ? QStringLiteral("labelEnd") : QString());
        if (i >= 10)
            printers.batchIdsList.removeAll(id);
    }
    QCoro::waitFor(controller._getDeviceList());

    DeviceTableView view;
    DeviceTableModel model(controller);
    view.setModel(&model);
    view.resize(1920, 756);
    view.show();
    QCoreApplication::processEvents();

    QTableView plainView;
    QStandardItemModel plainModel;
    plainView.setModel(&plainModel);
    plainView.verticalHeader()->hide();
    plainView.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    plainView.horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    plainView.resize(1920, 756);
    plainView.show();
    QCoreApplication::processEvents();

    const int rows = model.rowCount();
    QList<double> countEvent, changedRows, reference;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        printers.announceCount();
        view.viewport()->repaint();
        countEvent.append(t.nsecsElapsed() / 1e6);

        // Rows read again from the database, with a group more than before (as when the
        // group dialog gives the user a new group): the query, the lists and a model reset.
        const QList<Group> groups = controller.groups();
        context.setLoggedInUser(fewerGroups);
        t.restart();
        {
            // The rows arrive from the database worker; the list is rebuilt once they are in.
            QEventLoop rebuilt;
            QObject::connect(&controller, &DeviceListController::listRebuilt, &rebuilt, &QEventLoop::quit);
            context.setLoggedInUser(user);
            rebuilt.exec();
        }
        view.viewport()->repaint();
        changedRows.append(t.nsecsElapsed() / 1e6);

        t.restart();
        buildStandardModel(plainModel, groups);
        plainView.viewport()->repaint();
        reference.append(t.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
    }
    if (model.rowCount() != rows || plainModel.rowCount() != rows || rows != kGroups * (kPerGroup + 1)) {
        std::fprintf(stderr, "row counts differ: %d %d %d\n", model.rowCount(), plainModel.rowCount(), rows);
        return 1;
    }
    const double mine = median(countEvent), changed = median(changedRows), ref = median(reference);
    std::printf("rows=%d count_event_ms=%.2f reread_ms=%.2f standard_item_model_ms=%.2f\n", rows, mine,
                changed, ref);
    std::printf("rows read again from the database: ratio=%.3f\n", changed / ref);
    std::printf("ratio=%.3f target<=1.5\n", mine / ref);

    // The filter step. The reference filters the very rows of the plain model.
    buildStandardModel(plainModel, controller.groups());
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&plainModel);
    proxy.setFilterKeyColumn(-1);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    plainView.setModel(&proxy);
    QCoreApplication::processEvents();
    QStringList typing;
    for (const QString &word : {QStringLiteral("Printer 12-3"), QStringLiteral("10.4.0.1")}) {
        for (qsizetype n = 1; n <= word.size(); ++n)
            typing << word.left(n);
        for (qsizetype n = word.size() - 1; n >= 0; --n)
            typing << word.left(n); // erased again, back to every printer
    }
    QList<double> filterMine, filterRef;
    int shownMine = 0, shownRef = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        for (const QString &text : std::as_const(typing)) {
            controller.setFilterText(text);
            view.viewport()->repaint();
            if (text == QLatin1String("Printer 12-3"))
                shownMine = controller.shownPrinterCount();
        }
        filterMine.append(t.nsecsElapsed() / 1e6);
        t.restart();
        for (const QString &text : std::as_const(typing)) {
            proxy.setFilterFixedString(text);
            plainView.viewport()->repaint();
            if (text == QLatin1String("Printer 12-3"))
                shownRef = proxy.rowCount();
        }
        filterRef.append(t.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
    }
    // "Printer 12-3" and "Printer 12-30" … "Printer 12-39": 11 printers.
    if (shownMine != 11 || shownRef != 11 || model.rowCount() != rows) {
        std::fprintf(stderr, "filtered row counts differ: %d %d\n", shownMine, shownRef);
        return 1;
    }
    const double fMine = median(filterMine), fRef = median(filterRef);
    std::printf("filter_steps=%lld filter_ms=%.2f proxy_model_ms=%.2f\n",
                static_cast<long long>(typing.size()), fMine, fRef);
    std::printf("filter_ratio=%.3f target<=1.5\n", fMine / fRef);
    return 0;
}
