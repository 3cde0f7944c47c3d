#include "app/services/foundation/table_changes.h"

#include <map>

namespace app {

std::shared_ptr<base::ChangeNotifier> TableChanges::of(const std::string& table) {
  static std::map<std::string, std::shared_ptr<base::ChangeNotifier>> notices;
  auto& notice = notices[table];
  if (!notice) notice = std::make_shared<base::ChangeNotifier>();
  return notice;
}

void TableChanges::raise(const std::string& table) {
  of(table)->notifyListeners();
}

}  // namespace app
