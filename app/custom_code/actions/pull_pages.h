// What the pulls share that save each page of backend rows in one unit of work on the database
// thread, reading the rows where they lie in the page.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/debug_log.h"
#include "base/future.h"
#include "platform/sqlite/database.h"

namespace app {

// Runs write inside a savepoint of the transaction open on c, so a row that fails leaves nothing
// of itself while the page's other rows stay. Gives that failure, or null when the row landed. A
// failure that ended the transaction itself (SQLite does so on some errors) is rethrown: nothing
// of the page is left, and the rows after it must not land one by one outside it.
std::exception_ptr writeRowAlone(sqlite::Connection& c, const std::function<void()>& write);

// Rethrows the failure being handled when it ended the transaction open on c; to be called from
// a catch block that otherwise carries on with the page.
void rethrowIfTransactionEnded(const sqlite::Connection& c);

// Keeps the later (or earlier) of two backend times.
inline void keepLatest(std::optional<std::int64_t>& kept, std::optional<std::int64_t> at) {
  if (at && (!kept || *at > *kept)) kept = at;
}
inline void keepEarliest(std::optional<std::int64_t>& kept, std::optional<std::int64_t> at) {
  if (at && (!kept || *at < *kept)) kept = at;
}

// Runs write(c) for one page in one unit of work on the database thread. Its outcome's lines for
// the debug console (outcome.console) are written afterwards, on the main loop.
template <typename Fn>
auto writePage(sqlite::Database& db, Fn write)
    -> base::Future<std::invoke_result_t<Fn&, sqlite::Connection&>> {
  auto outcome = co_await db.transaction(std::move(write));
  for (const std::string& line : outcome.console) base::debugConsole(line);
  co_return outcome;
}

}  // namespace app
