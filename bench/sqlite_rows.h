// The raw side of the local database benches: a statement stepped to its end with every column
// of every row read, as a caller that uses the rows would.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

namespace bench {

// Resets the statement afterwards; gives the number of rows. `text` holds each text read.
inline int readEveryColumn(sqlite3_stmt* stmt, std::string& text) {
  int rows = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const int n = sqlite3_column_count(stmt);
    for (int c = 0; c < n; ++c) {
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
          benchmark::DoNotOptimize(sqlite3_column_int64(stmt, c));
          break;
        case SQLITE_FLOAT:
          benchmark::DoNotOptimize(sqlite3_column_double(stmt, c));
          break;
        case SQLITE_TEXT:
          text.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                      sqlite3_column_bytes(stmt, c));
          benchmark::DoNotOptimize(text.data());
          break;
        default:
          break;
      }
    }
    ++rows;
  }
  sqlite3_reset(stmt);
  return rows;
}

}  // namespace bench
