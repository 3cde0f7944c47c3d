#include "app/services/foundation/table_changes.h"

#include <map>
#include <set>

namespace app {

namespace {

struct Held {
  int batches = 0;
  std::set<std::string> tables;
};

Held& held() {
  static Held h;
  return h;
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
    return;
  }
  of(table)->notifyListeners();
}

TableChanges::Batch::Batch() {
  ++held().batches;
}

TableChanges::Batch::~Batch() {
  if (--held().batches > 0) return;
  const std::set<std::string> tables = std::move(held().tables);
  held().tables.clear();
  for (const auto& table : tables) of(table)->notifyListeners();
}

}  // namespace app
