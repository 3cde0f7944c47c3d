/*
 * Keeps one failing row from costing a page its other rows, using a savepoint inside the page's
 * transaction.
 */
#include "app/custom_code/actions/pull_pages.h"

namespace app {

void rethrowIfTransactionEnded(const sqlite::Connection& c) {
  if (!c.inTransaction()) throw;
}

std::exception_ptr writeRowAlone(sqlite::Connection& c, const std::function<void()>& write) {
  std::exception_ptr failure;
  try {
    c.execute("SAVEPOINT pulled_row");
    write();
    c.execute("RELEASE pulled_row");
    return nullptr;
  } catch (...) {
    rethrowIfTransactionEnded(c);
    failure = std::current_exception();
  }
  c.execute("ROLLBACK TO pulled_row");
  // ROLLBACK TO undoes the row but leaves the savepoint open, so it still has to be released.
  c.execute("RELEASE pulled_row");
  return failure;
}

}  // namespace app
