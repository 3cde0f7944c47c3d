// One change notice per table. The services that write a table raise its notice once the write
// has landed; the open screens that show its rows listen and read them again. Notices are raised
// and heard on the main loop: a write finished on another thread raises once it reports back.
#pragma once

#include <memory>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/change_notifier.h"

namespace app {

class TableChanges {
 public:
  // The notice of a table, by its name ("jobs", "clients", "parts"...); it lives until exit.
  static std::shared_ptr<base::ChangeNotifier> of(const std::string& table);
  // The notices of several tables, for a screen that shows rows of each.
  static std::vector<std::shared_ptr<base::Listenable>> ofEach(
      std::initializer_list<const char*> tables);
  static void raise(const std::string& table);

  // While one lives, raised notices are held; when the last one ends each held table is raised
  // once. A write of many rows through a one-row writer (an import) is then one change.
  class Batch {
   public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
  };
};

}  // namespace app
