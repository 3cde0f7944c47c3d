// Which catalog part, or else which company tool, a scanned or typed code names.
#pragma once

#include <optional>
#include <string>

#include "app/backend/supabase/database/tables/all_tables.h"
#include "base/future.h"
#include "base/json.h"
#include "platform/sqlite/database.h"

namespace app {

struct BarcodeLookupResult {
  std::string code;  // trimmed; a blank input as it came
  std::optional<PartsRow> part;
  std::optional<base::Json> tool;  // a tool_assets row; never set together with part
};

class BarcodeLookupService {
 public:
  static BarcodeLookupService& instance();

  // A part by the app's own label code ("BTR:P:<id>"), by the code's barcode variants, by part
  // number or maker's number, by a loose match of the catalog, then through the device's copy of
  // the catalog; else a tool of the organization by the barcode variants. Records "barcode_scanned"
  // with what was found. Fails only when the tool query fails.
  base::Future<BarcodeLookupResult> lookup(std::string code);

  // The lookup's search of the device's copy of the catalog: the first local row whose barcode,
  // part number or maker's number is one of the code's variants, else, for a compact code of 3 or
  // more characters, the first whose compact form of one of them is the code's. Fails when the
  // local database does.
  static base::Future<std::optional<sqlite::Row>> findLocalPart(std::string code);

 private:
  base::Future<std::optional<PartsRow>> findPart(std::string code);
  base::Future<std::optional<base::Json>> findTool(std::string code);
};

}  // namespace app
