// Imported BOM records of the current organization and their numbered items.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/services/assembly_boms/bom_record_types.h"
#include "base/future.h"
#include "base/json.h"

namespace app {

struct BomRecordExtras {
  std::vector<BomType> roles;  // the other kinds the same content serves
  std::optional<std::string> notes;
  std::optional<std::string> sourceFileName;
  std::optional<std::string> version;
};

class BomRecordService {
 public:
  static BomRecordService& instance();

  // Every column of the organization's records, latest change first; empty, without a request,
  // when no organization is current.
  base::Future<std::vector<base::Json>> listBoms();
  // The new record's id. Its roles are `extras.roles` in order with `type` appended unless there;
  // every item is inspected when quality is among them. Fails with "Not signed in." before any
  // request; a failure part-way keeps what was written.
  base::Future<std::int64_t> saveBom(BomType type, std::vector<BomLineItem> lines,
                                     std::string name, BomRecordExtras extras = {});
  // Every column of the record's items in line order.
  base::Future<std::vector<base::Json>> getItems(std::int64_t recordId);

  // The stored roles for a save of `type` with `roles`.
  static std::vector<BomType> roleSet(BomType type, const std::vector<BomType>& roles);
};

}  // namespace app
