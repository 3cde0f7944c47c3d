// What host unit (truck chassis, tractor) a machine is built onto and how a quote treats it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/document_line_input.h"
#include "base/json.h"

namespace app {

enum class HostVehicleKind { tractor, chassis, truck, any };
enum class HostPrepChargeMode { none, tbd, fixed, inherit };
enum class HostSupplyChoice { ask, companyProvided, customerSupplied };

// The stored texts: "tractor", "tbd", "company", ...
std::string_view hostVehicleKindKey(HostVehicleKind kind);
std::string_view hostPrepChargeModeKey(HostPrepChargeMode mode);
std::string_view hostSupplyChoiceKey(HostSupplyChoice choice);
HostPrepChargeMode hostPrepChargeModeFrom(const std::optional<std::string>& text);

// "Tractor", "Chassis", "Truck", "Truck / chassis / tractor".
std::string_view hostVehicleKindLabel(HostVehicleKind kind);

struct HostVehicleBrand {
  std::string brand;
  std::optional<std::string> model;
  std::optional<std::string> notes;

  static HostVehicleBrand fromJson(const base::Json& object);
  bool operator==(const HostVehicleBrand&) const = default;
  // "brand" always; "model" and "notes" when present and not empty.
  base::Json toJson() const;
  // Brand, model and notes all blank.
  bool isEmpty() const;
  // "Freightliner M2 106 — CA 84".
  std::string displayLine() const;
};

// The organization's defaults that machines and quotes fall back to.
struct HostVehiclePolicy {
  std::optional<std::string> disclaimer;
  HostPrepChargeMode prepChargeMode = HostPrepChargeMode::none;
  std::optional<double> prepChargeAmount;  // dollars; kept whatever the mode
  bool allowCustomerSupplied = true;

  // An `organization_host_vehicle_policies` row; a value of the wrong kind reads as missing.
  static HostVehiclePolicy fromMap(const base::Json& row);
  // The row's columns but organization_id: the disclaimer trimmed or null, "inherit" written as
  // "none", the amount only for a fixed charge, updated_at now in UTC.
  base::Json toMap() const;
  bool operator==(const HostVehiclePolicy&) const = default;
};

struct HostVehicleSpecChanges {
  std::optional<bool> included;
  std::optional<std::string> disclaimer;
  std::optional<HostPrepChargeMode> prepChargeMode;
  std::optional<double> prepChargeAmount;
  std::optional<HostSupplyChoice> supplyChoice;
  bool clearPrepAmount = false;
  bool clearBom = false;
};

struct HostVehicleSpec {
  // The stored block's key for the minimum text; quotes and peers read the same data.
  static const char* const kMinimumKey;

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
  // Every key, absent values as null; the brands as entered, empty ones too.
  base::Json toJson() const;
  // The block of an `assembly_boms` column map, the policy filling what the BOM leaves open. An
  // inherited prep charge stays "inherit" and already carries the policy's amount.
  static HostVehicleSpec fromBomMap(const base::Json& row, const HostVehiclePolicy& policy);
  // The eight host-vehicle columns of `assembly_boms` for a BOM update: texts trimmed (blank ones
  // null), empty brands dropped, the amount only with a fixed charge.
  base::Json toBomFields() const;
  // The policy applied: an inherited charge takes the policy's mode (none for inherit again), the
  // amount stays only with a fixed charge, a blank disclaimer takes the policy's.
  HostVehicleSpec resolved(const HostVehiclePolicy& policy = {}) const;
  // Given fields replaced; a clear flag wins over a value.
  HostVehicleSpec copyWith(const HostVehicleSpecChanges& changes) const;
  // The quote's prep line of an included block with a tbd or priced fixed charge.
  std::optional<DocumentLineInput> prepChargeLine() const;
  static bool isPrepChargeDescription(std::string_view description);

  bool operator==(const HostVehicleSpec&) const = default;

  bool hasContent() const;
  // "Chassis requirements", after the BOM's name and " — " when it has one.
  std::string sectionTitle() const;
  // The customer-facing paragraphs, in order; none when the block is not included.
  std::vector<std::string> quoteParagraphs() const;
};

}  // namespace app
