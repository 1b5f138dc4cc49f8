#pragma once

#include "app/printers/http_api.h"
#include "core/batch/info_item.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <optional>

class AppContext;

// One entry of the icon strip at the top of the device list.
struct IconText
{
    QString icon; // asset path
    std::optional<QString> activeIcon; // shown while at least one row is checked
    QString label; // localization key
    int id = 0; // 1 add, 2 delete, 3 refresh
    bool visible = true;
};

// The device list page: the printers the logged-in user may see, grouped by printer group,
// with check boxes, connect / disconnect, add / delete, refresh and the add-group entry.
//
// The page's own state is the list of groups, the checked rows (_selectedIds, open or not)
// and the header check box (allSelected). The connected-printer set itself lives in the
// application context (HttpApi); this controller changes it through HttpApi's operations and
// rebuilds its groups on every connectPrinterCount event.
//
// Operations are coroutines started by the page's buttons. While one runs, the others do
// nothing (busy()). Results of a batch of opens or closes are collected in resultList() and
// shown through Feedback::showInfoList.
class DeviceListController : public QObject
{
    Q_OBJECT
public:
    explicit DeviceListController(AppContext &context, QObject *parent = nullptr);
    ~DeviceListController() override;

    AppContext &context() const { return m_context; }

    // The groups as the table shows them: with a filter, only the printers that match it (and
    // only the groups that have one); with a sort column, each group's printers in that order.
    const QList<Group> &groups() const { return m_groups; }
    const QList<qint64> &selectedIds() const { return m_selectedIds; }
    bool isSelected(qint64 id) const { return m_selectedSet.contains(id); }
    bool allSelected() const { return m_allSelected; }
    const QList<InfoItem> &resultList() const { return m_resultList; }
    bool busy() const { return m_busy; }
    // The rows of the logged-in user's groups have been read (the list is built from them).
    bool rowsLoaded() const { return m_rowsLoaded; }

    // The three entries of the icon strip; "add" and "delete" are visible only to a user who
    // may add and delete printers.
    QList<IconText> iconTexts() const;
    // Whether the logged-in user may add and delete printers (add_del_flag 1).
    bool mayAddAndDelete() const;

    // Reads the logged-in user's groups and printers from the database and rebuilds
    // printerAllList and the groups. A connectPrinterCount event rebuilds them from the rows
    // read last; the rows are read again at the page's start, when the logged-in user changes
    // and by every refresh (which also follows adding, deleting and the group dialog).
    QCoro::Task<> _getDeviceList();

    // "connectPrinter": opens the checked printers that are not open yet.
    QCoro::Task<> _connectDevice();
    // Opens one printer and, when it answers with its version, enters it into the set.
    // Adds one line to resultList(). Never throws.
    QCoro::Task<> openAsyncTask(Item item);
    // The status text of an open printer: "connected" for a normal printer, a condition text,
    // or "" when it cannot be read (which the caller shows as "connected").
    QCoro::Task<QString> readPrinterStatus(QString printerId);

    // "disconnect": closes the checked printers that are open.
    QCoro::Task<> _closeDevice();
    QCoro::Task<> closeAsyncTask(Item item);

    // Re-checks the selected open printers (the status check) and rebuilds the list.
    QCoro::Task<> _refresh();
    // Deletes the checked printers; open ones are closed first.
    QCoro::Task<> _delPrinter();
    // Asks the page to open the add-printer dialog (addPrinterRequested).
    void _addPrinter();
    // Asks the page to open the group list dialog (addGroupRequested).
    void _addGroup();
    // The add-printer dialog stored printers: log and refresh.
    void addPrinterResult(const QString &result);
    // The group list dialog was closed: refresh.
    void addGroupDone();
    // Shows the collected result lines and empties them.
    void _showCustomDialog();

    // A tap on an icon of the strip: 1 _addPrinter, 2 _delPrinter, 3 _refresh.
    void onIconTapped(int id);

    // The filter box: a printer is shown when its name, model, serial number or address
    // contains the text (letter case aside); "" shows every printer. Kept across rebuilds.
    void setFilterText(const QString &text);
    QString filterText() const { return m_filterText; }
    static bool matchesFilter(const TbDevice &record, const QString &text);
    // The printers the table shows now.
    int shownPrinterCount() const;
    // Sorting within each group by a column of the table (0 status, 1 name, 2 model,
    // 3 interface, 4 serial number, 5 version); -1 keeps the stored order.
    void setSort(int column, Qt::SortOrder order);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // After the next refresh, ask the page to bring this printer's row into view (a printer
    // just added).
    void revealAfterRefresh(qint64 id);

    // The check boxes of the device table.
    void setRowChecked(qint64 id, bool checked);
    void setAllChecked(bool checked);

signals:
    // The groups were rebuilt (rows may have come or gone).
    void listRebuilt();
    // Anything else the page shows changed (check boxes, busy state, results).
    void changed();
    void addPrinterRequested();
    void addGroupRequested();
    // Bring this printer's row into view.
    void revealRequested(qint64 id);

private:
    void onConnectPrinterCount(int count);
    void onUserChanged();
    // Reads the rows of the logged-in user's groups and builds the list.
    QCoro::Task<> loadRows();
    // Reads the firmware version of every open printer and stores the ones that changed (a
    // firmware update), so that the rows read next show what the printers report.
    QCoro::Task<> storeReportedVersions();
    void buildList();
    // The groups from printerAllList, through the filter and the sort.
    void regroup();
    void setBusy(bool busy);
    void refreshSoon();
    void setSelectedIds(const QList<qint64> &ids);
    void updateAllSelected();
    void markNotOpen(qint64 id);
    // The models of the checked printers; none when one of them is not in the list.
    std::optional<QSet<QString>> checkedModels() const;
    std::optional<QString> openModel() const;

    AppContext &m_context;
    QList<TbGroup> m_groupRows;
    QList<TbDevice> m_deviceRows;
    bool m_rowsLoaded = false;
    quint64 m_rowReads = 0;
    QList<Group> m_groups;
    QList<qint64> m_selectedIds;
    QSet<qint64> m_selectedSet;
    bool m_allSelected = false;
    QList<InfoItem> m_resultList;
    bool m_busy = false;
    bool m_refreshAgain = false;
    QString m_filterText;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QList<qint64> m_reveal;
    // The title of the result dialog of the operation that runs.
    QString m_resultTitle;
};
