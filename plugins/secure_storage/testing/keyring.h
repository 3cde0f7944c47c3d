// The secure-storage plugin's entries read and written from outside the program, through the same
// Secret Service, for the tests and benches that start the program. Failures throw
// std::runtime_error.
#pragma once

#include <optional>
#include <string>

namespace secure_storage::testing {

std::optional<std::string> readEntry(const std::string& key);
void writeEntry(const std::string& key, const std::string& value);
void removeEntry(const std::string& key);

}  // namespace secure_storage::testing
