/*
 * Picks the store class from the location's prefix alone; the match is case-sensitive, so any
 * other spelling is taken as a SQLite path.
 */
#include "backend/OpenStore.h"

#include "backend/PostgresStore.h"
#include "backend/SqliteStore.h"

namespace backend {

bool IsPostgresLocation(std::string_view location) {
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::unique_ptr<Store> OpenStore(const std::string& location) {
    if (IsPostgresLocation(location)) {
        return std::make_unique<PostgresStore>(location);
    }
    return std::make_unique<SqliteStore>(location);
}

} // namespace backend
