#include "app/services/foundation/table_changes.h"

#include <chrono>
#include <map>
#include <set>

#include "base/clock.h"

namespace app {

namespace {

// A batch holds every table's notices, those of other writes made meanwhile too; a long one (an
// import of many rows) raises what it holds this often, so no screen waits longer for a change.
constexpr base::Duration kLongestHold = std::chrono::seconds(10);

struct Held {
  int batches = 0;
  std::set<std::string> tables;
  base::Timer giveUp;
};

Held& held() {
  // Never destroyed: its timer must not be cancelled after the main loop is gone.
  static Held* h = new Held;
  return *h;
}

void raiseHeld() {
  held().giveUp = base::Timer();
  const std::set<std::string> tables = std::move(held().tables);
  held().tables.clear();
  for (const auto& table : tables) TableChanges::of(table)->notifyListeners();
}

}  // namespace

std::shared_ptr<base::ChangeNotifier> TableChanges::of(const std::string& table) {
  static std::map<std::string, std::shared_ptr<base::ChangeNotifier>> notices;
  auto& notice = notices[table];
  if (!notice) notice = std::make_shared<base::ChangeNotifier>();
  return notice;
}

std::vector<std::shared_ptr<base::Listenable>> TableChanges::ofEach(
    std::initializer_list<const char*> tables) {
  std::vector<std::shared_ptr<base::Listenable>> notices;
  for (const char* table : tables) notices.push_back(of(table));
  return notices;
}

void TableChanges::raise(const std::string& table) {
  if (held().batches > 0) {
    held().tables.insert(table);
    if (!held().giveUp.isActive()) held().giveUp = base::Timer::oneShot(kLongestHold, raiseHeld);
    return;
  }
  of(table)->notifyListeners();
}

TableChanges::Batch::Batch() {
  ++held().batches;
}

TableChanges::Batch::~Batch() {
  if (--held().batches == 0) raiseHeld();
}

}  // namespace app
