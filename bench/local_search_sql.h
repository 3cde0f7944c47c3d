// The local searches' statements word for word, and the 50,000 clients the search benches fill
// in, for the benches that step the same statements through SQLite as their baseline.
#pragma once

#include <string>

namespace bench {

constexpr char kFiftyThousandClients[] =
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49999)\n"
    "INSERT INTO local_clients (client_id, first_name, last_name, company_name, street, city,\n"
    "  state, zip, phone, email, notes, synced)\n"
    "SELECT 'cli_' || i, 'Name' || i, 'Last' || (i % 64), CASE WHEN i % 3 = 0 THEN\n"
    "  'Company ' || i || ' LLC' END, i || ' Main St',\n"
    "  CASE i % 5 WHEN 0 THEN 'Mesa' WHEN 1 THEN 'Tempe' WHEN 2 THEN 'Phoenix'\n"
    "  WHEN 3 THEN 'Chandler' ELSE 'Gilbert' END, 'AZ', 85000 + i % 300,\n"
    "  '(480) 555-' || (1000 + i % 9000), 'client' || i || '@mail.test',\n"
    "  CASE WHEN i % 4 = 0 THEN 'Gate code ' || i END, 1 FROM n";

// The parts the parts benches fill in: "P-00042" numbers, a fifth of them brass valves, a fifth
// steel fittings.
inline std::string fillParts(int count) {
  return "DELETE FROM local_parts;\n"
         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(count - 1) +
         ")\n"
         "INSERT INTO local_parts (part_id, part_number, mfg_part_number, description, barcode,\n"
         "  part_type, notes, quantity, synced)\n"
         "SELECT 'PN-' || (1700000000000 + i), printf('P-%05d', i), printf('MF%06d', i * 7),\n"
         "  CASE i % 5 WHEN 0 THEN 'Brass valve ' WHEN 1 THEN 'Steel fitting ' WHEN 2 THEN 'Hex "
         "bolt '\n"
         "  WHEN 3 THEN 'Copper elbow ' ELSE 'Gasket ' END || i, printf('0%011d', i),\n"
         "  CASE i % 5 WHEN 0 THEN 'valve' WHEN 1 THEN 'fitting' ELSE 'hardware' END,\n"
         "  CASE WHEN i % 7 = 0 THEN 'Shelf ' || (i % 40) END, i % 50, 1 FROM n";
}

// getClients for a search text: 11 arguments, the text as a LIKE pattern.
inline std::string clientSearchSql() {
  std::string sql =
      "SELECT * FROM local_clients\nWHERE (deleted_at IS NULL OR TRIM(IFNULL(deleted_at, '')) = "
      "'')\nAND (\n  ";
  const char* const columns[] = {"company_name", "first_name", "last_name", "street",
                                 "unit",         "city",       "state",     "zip",
                                 "phone",        "email",      "notes"};
  for (int i = 0; i < 11; ++i) {
    if (i) sql += "\n  OR ";
    sql += std::string(columns[i]) + " LIKE ? ESCAPE '\\'";
  }
  return sql + "\n)\nORDER BY first_name ASC";
}

// getParts for a search text: 6 arguments of the text's pattern, then 3 of its compact form's.
inline std::string partSearchSql() {
  return std::string(
             "SELECT * FROM local_parts\nWHERE\n"
             "  part_number LIKE ? ESCAPE '\\'\n  OR mfg_part_number LIKE ? ESCAPE '\\'\n"
             "  OR description LIKE ? ESCAPE '\\'\n  OR barcode LIKE ? ESCAPE '\\'\n"
             "  OR part_type LIKE ? ESCAPE '\\'\n  OR notes LIKE ? ESCAPE '\\'\n") +
         "  OR REPLACE(REPLACE(REPLACE(LOWER(IFNULL(part_number, '')), '-', ''), ' ', ''), '/', "
         "'')\n      LIKE ? ESCAPE '\\'\n"
         "  OR REPLACE(REPLACE(REPLACE(LOWER(IFNULL(mfg_part_number, '')), '-', ''), ' ', ''), "
         "'/', '')\n      LIKE ? ESCAPE '\\'\n"
         "  OR REPLACE(REPLACE(REPLACE(LOWER(IFNULL(barcode, '')), '-', ''), ' ', ''), '/', '')\n"
         "      LIKE ? ESCAPE '\\'\n\n";
}

}  // namespace bench
