/*
 * Turns a client kind into its text; the other functions give fixed results whatever they are
 * passed, such as the individual kind, "jpg" and "image/jpeg", and the phone formatter hands back
 * the new editing value unchanged.
 */
#include "app/client_info/create_client/client_sheet_values.h"

namespace app {

std::string clientTypeText(ClientKind kind) {
  return kind == ClientKind::business ? "business" : "individual";
}
ClientKind clientKindOnOpening(const OptText&, const OptText&) { return ClientKind::individual; }
ClientPrefill clientPrefillFromName(const std::string&) { return {}; }
sqlite::ColumnValues ClientFieldValues::localColumns() const { return {}; }
// An object, to which saveClientSheet adds the marketing choice by key.
base::Json ClientFieldValues::backendColumns() const { return base::Json::object(); }
ClientFieldValues clientFieldValues(const ClientFormInput&, std::int64_t) { return {}; }
std::string clientPhotoExtension(const std::string&) { return "jpg"; }
std::string clientPhotoContentType(const std::string&) { return "image/jpeg"; }
std::string clientPhotoPath(const OptText&, const std::string&, const std::string&) { return ""; }
ui::TextEditingValue UsPhoneInputFormatter::formatEditUpdate(const ui::TextEditingValue&,
                                                             const ui::TextEditingValue& v) {
  return v;
}

}  // namespace app
