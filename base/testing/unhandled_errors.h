// Collects errors that reach the unhandled-error handler, so tests can assert on them.
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace base::testing {

class UnhandledErrors {
 public:
  UnhandledErrors();
  ~UnhandledErrors();
  const std::vector<std::string>& messages() const { return messages_; }
  void clear() { messages_.clear(); }

 private:
  std::vector<std::string> messages_;
};

}  // namespace base::testing
