// A client made from a name typed into the client picker, without the form.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "app/backend/sqlite/queries/read.h"
#include "app/client_info/create_client/client_sheet_save.h"
#include "base/future.h"

namespace app {

// A refusal whose message is a finished sentence to show as it is.
class QuickClientError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct QuickClientName {
  std::string firstName;  // never empty
  std::optional<std::string> lastName;
  // Title-cased; the first word is the first name, the rest the last name. None for blanks.
  static std::optional<QuickClientName> parse(const std::string& text);
};

class QuickClientService {
 public:
  static constexpr char kNoPermission[] = "Your group does not have permission to add clients.";
  static constexpr char kNoName[] = "Type a name to create the client.";

  static QuickClientService& instance();

  // The new client's local row, written before the backend is tried. Fails with
  // QuickClientError(kNoPermission) or QuickClientError(kNoName) before writing anything; a
  // failed local write or read-back reaches the caller.
  base::Future<GetClientsRow> createFromTypedName(const std::string& text);
  base::Future<GetClientsRow> createFromTypedName(ClientSheetContext ctx, std::string text);

 private:
  QuickClientService() = default;
};

}  // namespace app
