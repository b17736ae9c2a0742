// Store selection by location: a PostgreSQL connection URI ("postgresql://..." or "postgres://...")
// opens a PostgresStore, anything else is the path of a SQLite database file.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "backend/Store.h"

namespace backend {

// True when `location` names a PostgreSQL database rather than a SQLite file.
bool IsPostgresLocation(std::string_view location);

// Opens (and creates, when absent) the store at `location`. Throws StoreError.
std::unique_ptr<Store> OpenStore(const std::string& location);

} // namespace backend
