// The page cache SQLite uses for caches that keep every page (in-memory and
// temporary databases): pages found by number in one array, where SQLite's
// own cache hashes them and scans its hash table on every commit. Purgeable
// caches (database files) stay with SQLite's own cache. What SQLite stores,
// reads and answers is the same with either.
#pragma once

#include "sqlite3.h"

namespace quor {

// Installs the cache once per process, before SQLite's first use; does
// nothing when SQLite is already initialized.
void install_page_cache();

}  // namespace quor
