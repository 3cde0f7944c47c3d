// The rules of the client form that need no screen: the type a client opens as, the split of a
// typed name, the saved column values, the picture's storage path and the phone field's
// formatter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/utils/text_format.h"
#include "base/json.h"
#include "engine/core/text_input.h"
#include "platform/sqlite/database.h"

namespace app {

enum class ClientKind { individual, business };

// "individual" or "business".
std::string clientTypeText(ClientKind kind);

// The kind an existing client opens as: "business"/"company" and "individual"/"person" (trimmed,
// any case) say so; anything else is a business when it has a company name.
ClientKind clientKindOnOpening(const OptText& clientType, const OptText& companyName);

// A name typed elsewhere, as the form opens with it.
struct ClientPrefill {
  ClientKind kind = ClientKind::individual;
  std::string companyName;
  std::string firstName;
  std::string lastName;
};
ClientPrefill clientPrefillFromName(const std::string& name);

// What the form holds when it is saved.
struct ClientFormInput {
  ClientKind kind = ClientKind::individual;
  std::string companyName, firstName, lastName, phone, email;
  std::string street, city, state, zip, notes;
  OptText imageUrl;
};

// The column values one save writes, locally and to the backend.
struct ClientFieldValues {
  std::string clientType;
  std::string firstName;  // empty, never none
  OptText lastName, companyName, phone, email, street, city, state, zip, notes, imageUrl;
  std::int64_t updatedAt = 0;  // epoch milliseconds

  // Every column with synced = 0, for the local row.
  sqlite::ColumnValues localColumns() const;
  // The columns the backend row takes (no synced, no updated_at).
  base::Json backendColumns() const;
};
ClientFieldValues clientFieldValues(const ClientFormInput& input, std::int64_t nowMs);

// The picture's storage: "<org or 'org'>/clients/<client_id>/avatar.<extension>" in "org-assets".
inline constexpr char kClientPhotoBucket[] = "org-assets";
std::string clientPhotoExtension(const std::string& fileName);
std::string clientPhotoContentType(const std::string& extension);
std::string clientPhotoPath(const OptText& organizationId, const std::string& clientId,
                            const std::string& extension);

// The phone field's formatter: the United States display form as the user types.
struct UsPhoneInputFormatter {
  static ui::TextEditingValue formatEditUpdate(const ui::TextEditingValue& oldValue,
                                               const ui::TextEditingValue& newValue);
  ui::TextEditingValue operator()(const ui::TextEditingValue& oldValue,
                                  const ui::TextEditingValue& newValue) const {
    return formatEditUpdate(oldValue, newValue);
  }
};

}  // namespace app
