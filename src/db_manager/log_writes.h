// The files SQLite opens go through a thin layer over its own file system
// layer. For a write-ahead log it gathers the writes that follow one another
// in the file into one write of up to LOG_RUN_BYTES: SQLite writes every
// frame of the log as two writes (its header, then its page), millions of
// them in a large import. The gathered bytes are written before anything can
// read them: at the end of each commit frame (before the commit is published
// to other connections), before a read of those bytes, a sync, a size
// question, a truncation, a file control and the close, and when a write is
// not the next in the file. Every other file passes through unchanged.
#pragma once

#include <cstddef>

namespace quor {

// Under SQLite's own limit of one write on unix (128 KiB less one byte).
constexpr size_t LOG_RUN_BYTES = 120 * 1024;

// Makes the layer SQLite's default file system once per process, before the
// first connection opens.
void install_log_writes();

}  // namespace quor
