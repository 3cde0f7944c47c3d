// For tests: a share step that keeps every file handed to it, with its contents read at once (a
// file on disk may be removed when sharing ends).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "app/services/sharing/desktop_share.h"

namespace app::testing {

struct RecordedShare {
  SharedFile file;
  std::string text;  // the contents
};

class RecordedShares {
 public:
  // Shares made through it fail with `failure` when that is set.
  ShareFile sink() {
    return [this](SharedFile file) -> base::Future<void> {
      if (!failure.empty()) throw std::runtime_error(failure);
      const files::Bytes bytes = file.contents();
      shares.push_back({std::move(file), std::string(bytes.begin(), bytes.end())});
      co_return;
    };
  }

  std::vector<RecordedShare> shares;
  std::string failure;
};

}  // namespace app::testing
