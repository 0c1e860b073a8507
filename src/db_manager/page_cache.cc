/*
 * Gives SQLite a page cache that keeps each page of a non-purgeable cache in its own malloc'd
 * block, found by indexing an array with the page number, and hands every purgeable cache to
 * SQLite's default cache saved at install time. Each method checks Cache::inner first and forwards
 * the call when it is set. The array grows by doubling and never evicts: a page leaves only when
 * SQLite discards it, rekeys another page over it, truncates below it or destroys the cache.
 * install_page_cache has to run before SQLite initializes, since SQLite refuses a new cache after
 * that.
 */
#include "page_cache.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace quor {

namespace {

// SQLite's own page cache, which keeps serving the purgeable caches.
sqlite3_pcache_methods2 sqlite_default;

// base comes first, so the sqlite3_pcache_page pointer SQLite hands back can be cast to Page,
// whose key gives its slot in the array.
struct Page {
  sqlite3_pcache_page base;  // base.pBuf: szPage bytes; base.pExtra: szExtra bytes
  unsigned key;
};

// One cache. `inner` is SQLite's own cache for a purgeable one; else the
// pages live in `pages`, indexed by page number.
struct Cache {
  sqlite3_pcache* inner = nullptr;
  int page_size = 0;
  int extra_size = 0;
  Page** pages = nullptr;
  unsigned slots = 0;
  unsigned count = 0;
  // Raised by fetch and rekey and lowered only by truncate; it bounds truncate's scan.
  unsigned top = 0;  // no page has a key above it
};

Cache* as_cache(sqlite3_pcache* p) { return reinterpret_cast<Cache*>(p); }

void free_page(Cache* c, unsigned key) {
  std::free(c->pages[key]);
  c->pages[key] = nullptr;
  --c->count;
}

// Makes room in the array for key.
bool grow(Cache* c, unsigned key) {
  if (key < c->slots) return true;
  unsigned slots = c->slots ? c->slots : 256;
  while (slots <= key) slots = slots > 0x7fffffffu ? key + 1 : slots * 2;
  Page** grown = static_cast<Page**>(std::realloc(c->pages, sizeof(Page*) * slots));
  if (!grown) return false;
  std::memset(grown + c->slots, 0, sizeof(Page*) * (slots - c->slots));
  c->pages = grown;
  c->slots = slots;
  return true;
}

int cache_init(void*) { return sqlite_default.xInit(sqlite_default.pArg); }

void cache_shutdown(void*) {
  if (sqlite_default.xShutdown) sqlite_default.xShutdown(sqlite_default.pArg);
}

sqlite3_pcache* cache_create(int page_size, int extra_size, int purgeable) {
  Cache* c = new (std::nothrow) Cache;
  if (!c) return nullptr;
  if (purgeable) {
    c->inner = sqlite_default.xCreate(page_size, extra_size, purgeable);
    if (!c->inner) {
      delete c;
      return nullptr;
    }
  }
  c->page_size = page_size;
  c->extra_size = extra_size;
  return reinterpret_cast<sqlite3_pcache*>(c);
}

void cache_size(sqlite3_pcache* p, int n) {
  Cache* c = as_cache(p);
  if (c->inner) sqlite_default.xCachesize(c->inner, n);
}

int cache_page_count(sqlite3_pcache* p) {
  Cache* c = as_cache(p);
  return c->inner ? sqlite_default.xPagecount(c->inner) : static_cast<int>(c->count);
}

// Any non-zero create makes the page; a page is refused only when memory runs out, never for lack
// of room.
sqlite3_pcache_page* cache_fetch(sqlite3_pcache* p, unsigned key, int create) {
  Cache* c = as_cache(p);
  if (c->inner) return sqlite_default.xFetch(c->inner, key, create);
  if (key < c->slots && c->pages[key]) return &c->pages[key]->base;
  if (!create || !grow(c, key)) return nullptr;
  // One block holds the Page, then page_size bytes of page, then extra_size bytes of extra.
  Page* page = static_cast<Page*>(std::malloc(sizeof(Page) + c->page_size + c->extra_size));
  if (!page) return nullptr;
  page->base.pBuf = page + 1;
  page->base.pExtra = reinterpret_cast<char*>(page + 1) + c->page_size;
  // SQLite takes a page whose extra space starts with a null pointer as new.
  std::memset(page->base.pExtra, 0, sizeof(void*));
  page->key = key;
  c->pages[key] = page;
  ++c->count;
  if (key > c->top) c->top = key;
  return &page->base;
}

void cache_unpin(sqlite3_pcache* p, sqlite3_pcache_page* base, int discard) {
  Cache* c = as_cache(p);
  if (c->inner) return sqlite_default.xUnpin(c->inner, base, discard);
  // A page that is only unpinned stays cached; it is freed only by discard, rekey, truncate or
  // destroy.
  if (discard) free_page(c, reinterpret_cast<Page*>(base)->key);
}

void cache_rekey(sqlite3_pcache* p, sqlite3_pcache_page* base, unsigned old_key, unsigned new_key) {
  Cache* c = as_cache(p);
  if (c->inner) return sqlite_default.xRekey(c->inner, base, old_key, new_key);
  Page* page = reinterpret_cast<Page*>(base);
  if (!grow(c, new_key)) return;  // keeps the page where it was
  // A different page already under new_key is freed, so that slot holds only the moved page.
  if (c->pages[new_key] && c->pages[new_key] != page) free_page(c, new_key);
  c->pages[old_key] = nullptr;
  c->pages[new_key] = page;
  page->key = new_key;
  if (new_key > c->top) c->top = new_key;
}

void cache_truncate(sqlite3_pcache* p, unsigned limit) {
  Cache* c = as_cache(p);
  if (c->inner) return sqlite_default.xTruncate(c->inner, limit);
  // Frees every page with a key at or above limit: limit 10 with top 40 frees keys 10 to 40 and
  // sets top to 9, and limit 0 empties the cache.
  if (c->count == 0 || limit > c->top) return;
  for (unsigned key = limit; key <= c->top; ++key) {
    if (c->pages[key]) free_page(c, key);
  }
  c->top = limit ? limit - 1 : 0;
}

void cache_destroy(sqlite3_pcache* p) {
  Cache* c = as_cache(p);
  if (c->inner) {
    sqlite_default.xDestroy(c->inner);
  } else {
    // Truncating at 0 frees every page before the array itself goes.
    cache_truncate(p, 0);
    std::free(c->pages);
  }
  delete c;
}

void cache_shrink(sqlite3_pcache* p) {
  Cache* c = as_cache(p);
  if (c->inner) sqlite_default.xShrink(c->inner);
}

sqlite3_pcache_methods2 array_cache = {
    1,           nullptr,          cache_init,  cache_shutdown, cache_create,   cache_size,    cache_page_count,
    cache_fetch, cache_unpin,      cache_rekey, cache_truncate, cache_destroy,  cache_shrink,
};

}  // namespace

void install_page_cache() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The default methods are copied before the new cache is set, so purgeable caches keep a
    // working cache. Once SQLite is initialized this call fails, and nothing changes.
    if (sqlite3_config(SQLITE_CONFIG_GETPCACHE2, &sqlite_default) == SQLITE_OK) {
      sqlite3_config(SQLITE_CONFIG_PCACHE2, &array_cache);
    }
  });
}

}  // namespace quor
