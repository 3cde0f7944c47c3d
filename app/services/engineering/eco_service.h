// Engineering change orders: what they change, their lines, approval, effectivity and the cut-in
// that rewrites the target BOM.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

enum class EcoTargetType { bom, part, machine };

struct EcoTargetTypes {
  static const std::vector<EcoTargetType>& all();
  static std::string_view id(EcoTargetType type);
  static std::string_view label(EcoTargetType type);
  // `bom` for any text that is no id, and for none.
  static EcoTargetType fromId(std::optional<std::string_view> id);
};

struct EngineeringChangeOrder {
  std::int64_t id = 0;
  std::string ecoNumber;
  std::string title;
  std::optional<std::string> description;
  std::string status = "draft";
  std::optional<base::DateTime> cutInDate;
  std::optional<base::DateTime> effectivityStart;
  std::optional<base::DateTime> effectivityEnd;
  std::optional<std::string> bomName;
  EcoTargetType targetType = EcoTargetType::bom;
  std::optional<std::int64_t> targetPartId;
  std::optional<std::string> targetLabel;

  // Throws base::JsonTypeError without an integral "id". A date that does not parse is none.
  static EngineeringChangeOrder fromMap(const base::Json& row);

  std::string statusLabel() const;
  std::string targetDescription() const;
  // Calendar days in local time, both ends inside.
  bool isEffectiveOn(const base::DateTime& date) const;
};

struct EngineeringChangeLine {
  std::string action = "change_qty";
  std::optional<std::int64_t> partId;
  std::optional<std::string> partNumber;
  std::optional<std::string> description;
  std::optional<double> qtyPer;
  std::optional<double> oldQtyPer;
  std::optional<std::string> drawingUrl;
  std::optional<std::string> drawingRev;

  static EngineeringChangeLine fromMap(const base::Json& row);
};

struct NewEco {
  EcoTargetType targetType = EcoTargetType::bom;
  std::optional<std::int64_t> targetPartId;
  std::optional<std::string> targetLabel;
  std::optional<std::int64_t> ecrId;
};

struct NewEcoLine {
  std::optional<std::int64_t> partId;
  std::optional<std::string> description;
  std::optional<double> oldQtyPer;
  std::optional<std::string> drawingUrl;
  std::optional<std::string> drawingRev;
  int sequence = 10;
};

class EcoService {
 public:
  static EcoService& instance();

  static constexpr const char* kColumns = "*, assembly_boms(name)";

  // Newest first; empty without an organization.
  base::Future<std::vector<EngineeringChangeOrder>> listEcos();
  // The organization's order with that id; none when there is no such order.
  base::Future<std::optional<EngineeringChangeOrder>> getEco(std::int64_t id);
  // Highest sequence first.
  base::Future<std::vector<EngineeringChangeLine>> getLines(std::int64_t ecoId);
  // State error "Organization required" without an organization.
  base::Future<EngineeringChangeOrder> createEco(std::string title,
                                                 std::optional<std::string> description,
                                                 std::optional<std::int64_t> bomId,
                                                 NewEco target = {});
  base::Future<void> addLine(std::string action, std::int64_t ecoId,
                             std::optional<std::string> partNumber, std::optional<double> qtyPer,
                             NewEcoLine line = {});
  // Owners and admins; the backend refuses others.
  base::Future<void> approve(std::int64_t ecoId);
  base::Future<void> setEffectivity(std::int64_t ecoId, std::optional<base::DateTime> start,
                                    std::optional<base::DateTime> end);
  // None when applied, else why not. Runs on the backend as one transaction; owners and admins
  // only (others fail with the backend's error).
  base::Future<std::optional<std::string>> applyCutIn(std::int64_t ecoId);

  // "YYYY-MM-DD" of the local day of that time.
  static std::string localDateText(const base::DateTime& date);
};

}  // namespace app
