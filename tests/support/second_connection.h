#pragma once

#include "core/storage/data_base_info.h"
#include "core/storage/database_client.h"

#include <memory>

// A second connection to the console's local account and device database ("orm.db" of the
// base folder), as another console on the same PC would have. The console's own connection
// lives on its database worker; tests read and write through this one on their own thread.
// Null when the file cannot be opened.
inline std::unique_ptr<DatabaseClient> openLocalDatabase()
{
    std::unique_ptr<DatabaseClient> client
        = DatabaseClient::forSqlite(DataBaseInfo::sqliteFilePath(), DatabaseClient::Options {});
    if (!client->connect())
        return nullptr;
    return client;
}
