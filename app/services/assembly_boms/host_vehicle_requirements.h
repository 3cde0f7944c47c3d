// What host unit (truck chassis, tractor) a machine is built onto and how a quote treats it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace app {

enum class HostVehicleKind { tractor, chassis, truck, any };
enum class HostPrepChargeMode { none, tbd, fixed, inherit };
enum class HostSupplyChoice { ask, companyProvided, customerSupplied };

// "Tractor", "Chassis", "Truck", "Truck / chassis / tractor".
std::string_view hostVehicleKindLabel(HostVehicleKind kind);

struct HostVehicleBrand {
  std::string brand;
  std::optional<std::string> model;
  std::optional<std::string> notes;

  static HostVehicleBrand fromJson(const base::Json& object);
  // Brand, model and notes all blank.
  bool isEmpty() const;
  // "Freightliner M2 106 — CA 84".
  std::string displayLine() const;
};

struct HostVehicleSpec {
  bool included = false;
  HostVehicleKind kind = HostVehicleKind::any;
  std::optional<std::string> minimumText;  // under the quote's stored key for it
  std::vector<HostVehicleBrand> brands;
  bool allowCustomerSupplied = true;
  std::optional<std::string> disclaimer;
  HostPrepChargeMode prepChargeMode = HostPrepChargeMode::none;
  std::optional<double> prepChargeAmount;  // dollars
  HostSupplyChoice supplyChoice = HostSupplyChoice::ask;
  std::optional<std::int64_t> bomId;
  std::optional<std::string> bomName;

  // The requirements kept with a quote; null, a non-object or an empty object gives the defaults. A
  // value of the wrong kind reads as a missing one.
  static HostVehicleSpec fromJson(const base::Json& map);

  bool hasContent() const;
  // "Chassis requirements", after the BOM's name and " — " when it has one.
  std::string sectionTitle() const;
  // The customer-facing paragraphs, in order; none when the block is not included.
  std::vector<std::string> quoteParagraphs() const;
};

}  // namespace app
