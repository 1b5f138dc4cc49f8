#pragma once

#include "core/codec/expected.h"
#include "core/storage/data_base_info.h"
#include "core/storage/database_client.h"
#include "core/storage/db_records.h"

#include <QList>
#include <QString>

#include <QCoroTask>

// Puts the printers of a vesmar-sim fleet file into the account and device database, so that
// the console's device list shows the demo fleet without adding every printer by hand.
//
// One group per connection kind of the fleet (USB, COM, Ethernet, with the group type the
// add-printer dialog works with), every printer as the row that dialog stores for it, and the
// built-in administrator "admin" made to see those groups. Running it again adds nothing
// twice: printers are matched by serial number, groups by name.

// One fleet printer as its device row, group not yet chosen (groupId 0).
using DemoFleetPrinters = QList<TbDevice>;

// Reads a fleet file ({"printers": [...]}) into device rows. Fails with a one-line reason
// naming the file and, for a bad entry, its index and serial number.
Expected<DemoFleetPrinters> readDemoFleet(const QString &fleetFile);

// The name of the demo group of a connection kind (0 USB, 1 COM, 2 Ethernet).
QString demoGroupName(qint64 interface);

struct DemoFleetResult
{
    int groupsAdded = 0;
    int printersAdded = 0;
    int printersPresent = 0; // already in the database (same serial number)
    QString adminGroupIds; // the administrator's group_ids afterwards

    // One line for the command line.
    QString summary() const;
};

// Adds the printers to the database of `client` in one transaction: on any failure nothing
// is kept.
Expected<DemoFleetResult> addDemoFleet(DatabaseClient &client, const DemoFleetPrinters &printers);

// Opens the local SQLite database of the current base folder the way the login does
// (created and migrated on first use) and adds the printers; the client is disconnected
// afterwards.
QCoro::Task<Expected<DemoFleetResult>> addDemoFleetToLocalDatabase(DataBaseInfo &database,
                                                                   DemoFleetPrinters printers);
