#include "app/client_info/create_client/client_sheet_values.h"

#include <sstream>
#include <vector>

#include "app/services/identity/profile_service.h"
#include "app/utils/unicode_text.h"

namespace app {

namespace {

OptText trimmedOrNull(const std::string& text) {
  std::string t = trimText(text);
  if (t.empty()) return std::nullopt;
  return t;
}

base::Json jsonOrNull(const OptText& v) {
  return v ? base::Json(*v) : base::Json(nullptr);
}
sqlite::Value valueOrNull(const OptText& v) {
  return v ? sqlite::Value(*v) : sqlite::Value(nullptr);
}

}  // namespace

std::string clientTypeText(ClientKind kind) {
  return kind == ClientKind::business ? "business" : "individual";
}

ClientKind clientKindOnOpening(const OptText& clientType, const OptText& companyName) {
  const std::string type = toLowerText(trimText(clientType.value_or("")));
  if (type == "business" || type == "company") return ClientKind::business;
  if (type == "individual" || type == "person") return ClientKind::individual;
  return isBlankDisplayValue(companyName) ? ClientKind::individual : ClientKind::business;
}

ClientPrefill clientPrefillFromName(const std::string& name) {
  std::vector<std::string> words;
  std::istringstream in(trimText(name));
  for (std::string w; in >> w;) words.push_back(w);
  ClientPrefill out;
  if (words.empty()) return out;
  if (words.size() == 1) {
    out.kind = ClientKind::business;
    out.companyName = words.front();
    return out;
  }
  out.firstName = words.front();
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (i > 1) out.lastName += ' ';
    out.lastName += words[i];
  }
  return out;
}

ClientFieldValues clientFieldValues(const ClientFormInput& in, std::int64_t nowMs) {
  ClientFieldValues v;
  v.clientType = clientTypeText(in.kind);
  v.firstName = titleCaseWords(in.firstName);
  v.lastName = titleCaseOrNull(in.lastName);
  if (in.kind == ClientKind::business) v.companyName = titleCaseOrNull(in.companyName);
  const std::string phone = formatPhoneUs(in.phone);
  if (!phone.empty()) v.phone = phone;
  v.email = trimmedOrNull(in.email);
  v.street = titleCaseOrNull(in.street);
  v.city = titleCaseOrNull(in.city);
  v.state = titleCaseOrNull(in.state);
  v.zip = trimmedOrNull(in.zip);
  v.notes = trimmedOrNull(in.notes);
  v.imageUrl = in.imageUrl;
  v.updatedAt = nowMs;
  return v;
}

sqlite::ColumnValues ClientFieldValues::localColumns() const {
  return {{"client_type", clientType},
          {"first_name", firstName},
          {"last_name", valueOrNull(lastName)},
          {"company_name", valueOrNull(companyName)},
          {"phone", valueOrNull(phone)},
          {"email", valueOrNull(email)},
          {"street", valueOrNull(street)},
          {"city", valueOrNull(city)},
          {"state", valueOrNull(state)},
          {"zip", valueOrNull(zip)},
          {"notes", valueOrNull(notes)},
          {"image_url", valueOrNull(imageUrl)},
          {"updated_at", updatedAt},
          {"synced", 0}};
}

base::Json ClientFieldValues::backendColumns() const {
  return {{"client_type", clientType},         {"first_name", firstName},
          {"last_name", jsonOrNull(lastName)}, {"company_name", jsonOrNull(companyName)},
          {"phone", jsonOrNull(phone)},        {"email", jsonOrNull(email)},
          {"street", jsonOrNull(street)},      {"city", jsonOrNull(city)},
          {"state", jsonOrNull(state)},        {"zip", jsonOrNull(zip)},
          {"notes", jsonOrNull(notes)},        {"image_url", jsonOrNull(imageUrl)}};
}

std::string clientPhotoExtension(const std::string& fileName) {
  return ProfileService::avatarExtension(fileName);
}

std::string clientPhotoContentType(const std::string& extension) {
  return ProfileService::avatarContentType(extension);
}

std::string clientPhotoPath(const OptText& organizationId, const std::string& clientId,
                            const std::string& extension) {
  const std::string org = trimText(organizationId.value_or(""));
  return (org.empty() ? std::string("org") : org) + "/clients/" + clientId + "/avatar." + extension;
}

ui::TextEditingValue UsPhoneInputFormatter::formatEditUpdate(const ui::TextEditingValue&,
                                                             const ui::TextEditingValue& newValue) {
  const std::string lead = trimText(newValue.text);
  if (lead.empty()) return {.text = "", .selection = ui::TextSelection::collapsed(0)};
  std::string digits = phoneDigitsOnly(newValue.text);
  if (digits.size() > 11) digits.resize(11);
  std::string text = digits;
  if (lead.front() == '+') text = (!digits.empty() && digits.front() == '1' ? "+" : "+1") + digits;
  ui::TextEditingValue out;
  out.text = formatPhoneUs(text);
  const int end = ui::codePointCount(out.text);
  out.selection = ui::TextSelection::collapsed(end);
  return out;
}

}  // namespace app
