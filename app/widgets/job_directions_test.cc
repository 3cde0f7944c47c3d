// Directions to a job's client against a local database: the client is looked up by either of its
// ids, an address of blank parts counts as none, and a found address says directions are not
// available yet.
#include <gtest/gtest.h>

#include "app/backend/sqlite/test_support.h"
#include "app/widgets/job_directions.h"
#include "base/run_loop.h"

namespace app {
namespace {

TEST(OpenJobDirectionsTest, ChecksTheClientAndItsAddress) {
  testing::ManagedDatabase local;
  auto client = [&](int id, const char* clientId, sqlite::Value street, sqlite::Value city) {
    local.db()
        .insert("local_clients", {{"id", id},
                                  {"client_id", clientId},
                                  {"street", street},
                                  {"city", city},
                                  {"synced", 1}})
        .get();
  };
  client(7, "C-HOME", "12 Elm St", "Springfield");
  client(8, "C-BLANK", "  ", "null");
  client(9, "C-NONE", nullptr, nullptr);
  struct Case {
    std::string clientId;
    std::optional<std::string> answer;
  } cases[] = {
      {"C-HOME", "Directions are not available yet."},
      {"7", "Directions are not available yet."},  // the backend id as text
      {"C-BLANK", "No address on file for this client."},
      {"C-NONE", "No address on file for this client."},
      {"C-GONE", "Client not found"},
      {"", "Client not found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::runUntil(openJobDirections(c.clientId, "Fence")), c.answer) << c.clientId;
  }
}

}  // namespace
}  // namespace app
