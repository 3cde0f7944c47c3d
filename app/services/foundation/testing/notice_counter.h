// Counts the notices of a table while it lives, and whether any came on another thread than the
// one that made it (the main loop's, in a test).
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "app/services/foundation/table_changes.h"

namespace app::testing {

class NoticeCounter {
 public:
  explicit NoticeCounter(const std::string& table)
      : notice_(TableChanges::of(table)), id_(notice_->addListener([this] {
          ++count;
          if (std::this_thread::get_id() != thread_) offThread = true;
        })) {}
  ~NoticeCounter() { notice_->removeListener(id_); }
  NoticeCounter(const NoticeCounter&) = delete;
  NoticeCounter& operator=(const NoticeCounter&) = delete;

  int count = 0;
  bool offThread = false;

 private:
  std::thread::id thread_ = std::this_thread::get_id();
  std::shared_ptr<base::ChangeNotifier> notice_;
  base::Listenable::ListenerId id_;
};

}  // namespace app::testing
