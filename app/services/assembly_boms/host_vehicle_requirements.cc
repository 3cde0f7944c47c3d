#include "app/services/assembly_boms/host_vehicle_requirements.h"

#include <cstdio>

#include "app/utils/unicode_text.h"

namespace app {

namespace {

// The key stored quotes keep the minimum under; peers read the same data.
constexpr const char* kMinimumKey = "spec";

std::optional<std::string> textAt(const base::Json& map, const char* key) {
  auto it = map.find(key);
  if (it == map.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool blank(const std::optional<std::string>& text) {
  return !text || trimText(*text).empty();
}

HostVehicleKind kindFrom(const std::optional<std::string>& text) {
  if (text == "tractor") return HostVehicleKind::tractor;
  if (text == "chassis") return HostVehicleKind::chassis;
  if (text == "truck") return HostVehicleKind::truck;
  return HostVehicleKind::any;
}

HostPrepChargeMode modeFrom(const std::optional<std::string>& text) {
  if (text == "tbd") return HostPrepChargeMode::tbd;
  if (text == "fixed") return HostPrepChargeMode::fixed;
  if (text == "inherit") return HostPrepChargeMode::inherit;
  return HostPrepChargeMode::none;
}

HostSupplyChoice supplyFrom(const std::optional<std::string>& text) {
  if (text == "company" || text == "companyProvided") return HostSupplyChoice::companyProvided;
  if (text == "customer" || text == "customerSupplied") return HostSupplyChoice::customerSupplied;
  return HostSupplyChoice::ask;
}

std::string twoDecimals(double amount) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", amount);
  std::string out = buf;
  return out == "-0.00" ? "0.00" : out;
}

}  // namespace

std::string_view hostVehicleKindLabel(HostVehicleKind kind) {
  switch (kind) {
    case HostVehicleKind::tractor:
      return "Tractor";
    case HostVehicleKind::chassis:
      return "Chassis";
    case HostVehicleKind::truck:
      return "Truck";
    case HostVehicleKind::any:
      break;
  }
  return "Truck / chassis / tractor";
}

HostVehicleBrand HostVehicleBrand::fromJson(const base::Json& object) {
  return {textAt(object, "brand").value_or(""), textAt(object, "model"), textAt(object, "notes")};
}

bool HostVehicleBrand::isEmpty() const {
  return trimText(brand).empty() && blank(model) && blank(notes);
}

std::string HostVehicleBrand::displayLine() const {
  std::string line = trimText(brand);
  if (!blank(model)) line += " " + trimText(*model);
  if (blank(notes)) return line;
  return line.empty() ? trimText(*notes) : line + " — " + trimText(*notes);
}

HostVehicleSpec HostVehicleSpec::fromJson(const base::Json& map) {
  HostVehicleSpec s;
  if (!map.is_object() || map.empty()) return s;
  auto flag = [&](const char* key) {
    auto it = map.find(key);
    return it == map.end() || !it->is_boolean() || it->get<bool>();
  };
  s.included = flag("included");
  s.kind = kindFrom(textAt(map, "kind"));
  s.minimumText = textAt(map, kMinimumKey);
  if (auto it = map.find("brands"); it != map.end() && it->is_array()) {
    for (const auto& entry : *it) {
      if (!entry.is_object()) continue;
      HostVehicleBrand brand = HostVehicleBrand::fromJson(entry);
      if (!brand.isEmpty()) s.brands.push_back(std::move(brand));
    }
  }
  s.allowCustomerSupplied = flag("allow_customer_supplied");
  s.disclaimer = textAt(map, "disclaimer");
  s.prepChargeMode = modeFrom(textAt(map, "prep_charge_mode"));
  if (auto it = map.find("prep_charge_amount"); it != map.end() && it->is_number()) {
    s.prepChargeAmount = it->get<double>();
  }
  s.supplyChoice = supplyFrom(textAt(map, "supply"));
  if (auto it = map.find("bom_id"); it != map.end()) s.bomId = base::json::as<std::int64_t>(*it);
  s.bomName = textAt(map, "bom_name");
  return s;
}

bool HostVehicleSpec::hasContent() const {
  if (!included) return false;
  bool anyBrand = false;
  for (const auto& b : brands) anyBrand = anyBrand || !b.isEmpty();
  return !blank(minimumText) || anyBrand || allowCustomerSupplied || !blank(disclaimer) ||
         prepChargeMode != HostPrepChargeMode::none;
}

std::string HostVehicleSpec::sectionTitle() const {
  std::string title = std::string(hostVehicleKindLabel(kind)) + " requirements";
  if (blank(bomName)) return title;
  return trimText(*bomName) + " — " + title;
}

std::vector<std::string> HostVehicleSpec::quoteParagraphs() const {
  std::vector<std::string> out;
  if (!included) return out;
  const std::string unit = toLowerText(hostVehicleKindLabel(kind));
  if (!blank(minimumText)) out.push_back("Minimum / preferred spec: " + trimText(*minimumText));
  std::vector<std::string> brandLines;
  for (const auto& b : brands) {
    if (!b.isEmpty()) brandLines.push_back("• " + b.displayLine());
  }
  if (!brandLines.empty()) {
    out.push_back("Preferred " + unit + " options:");
    out.insert(out.end(), brandLines.begin(), brandLines.end());
  }
  if (allowCustomerSupplied) {
    switch (supplyChoice) {
      case HostSupplyChoice::customerSupplied:
        out.push_back("Customer will supply the " + unit +
                      ". Build start depends on arrival and prep of that unit.");
        break;
      case HostSupplyChoice::companyProvided:
        out.push_back("We will supply a " + unit + " that meets this spec.");
        break;
      case HostSupplyChoice::ask:
        out.push_back("Customer may supply the " + unit +
                      ", or we can source one that meets this spec. Confirm which applies for "
                      "this quote.");
        break;
    }
  } else if (supplyChoice == HostSupplyChoice::companyProvided || !brands.empty() ||
             !blank(minimumText)) {
    out.push_back("Quoted to the preferred " + unit + " spec above.");
  }
  if (!blank(disclaimer)) out.push_back(trimText(*disclaimer));
  if (prepChargeMode == HostPrepChargeMode::tbd) {
    out.push_back("A " + unit + " prep charge will be added; amount to be determined.");
  } else if (prepChargeMode == HostPrepChargeMode::fixed && prepChargeAmount) {
    out.push_back("A " + unit + " prep charge of " + twoDecimals(*prepChargeAmount) +
                  " is included on this quote.");
  }
  return out;
}

}  // namespace app
