// Clients from the rows of a CSV file: each written to the backend, then to the device as an
// already synced copy, skipping nameless rows and phones a client already has.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/import/csv_parse_utils.h"
#include "app/services/import/import_result.h"
#include "base/future.h"

namespace app {

using ClientImportResult = CsvImportResult;

// The form phones are compared and stored in: ten or more digits as digits alone, anything
// shorter as written (trimmed); none for a blank phone.
std::optional<std::string> clientPhoneKey(const std::optional<std::string>& phone);
// "email", "sms" or "phone" as given ("text" is "sms"), else "any".
std::string clientContactMethod(const std::optional<std::string>& value);

class ClientImportService {
 public:
  static constexpr const char* kSignInFirst = "Sign in to import clients.";

  static ClientImportService& instance();

  // Fails as a whole only when the organization's phones cannot be read.
  base::Future<ClientImportResult> importRows(std::vector<CsvRow> rows);

 private:
  // Phone keys of the current organization's clients, read page by page.
  base::Future<std::vector<std::string>> _existingPhones();
};

}  // namespace app
