// One change notice per table. The services that write a table raise its notice once the write
// has landed; the open screens that show its rows listen and read them again.
#pragma once

#include <memory>
#include <string>

#include "base/change_notifier.h"

namespace app {

class TableChanges {
 public:
  // The notice of a table, by its name ("jobs", "clients", "parts"...); it lives until exit.
  static std::shared_ptr<base::ChangeNotifier> of(const std::string& table);
  static void raise(const std::string& table);
};

}  // namespace app
