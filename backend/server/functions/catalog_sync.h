// The parts of the catalog sync that need no network or database: which runs a source's
// schedule asks for at a moment, reading CSV and JSON feeds, mapping a feed's rows to listings,
// and whether an address may be fetched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace backend::functions::catalog {

// "full" and/or "changes" for a source row (sync_enabled, full_sync_frequency,
// changes_sync_frequency, sync_hour_utc, last_full_sync_at, last_changes_sync_at as epoch
// seconds or null) at `now` (epoch seconds, UTC). A due full run makes a changes run
// unnecessary. Weekly full runs happen on Mondays.
std::vector<std::string> runsDue(const base::Json& source, std::int64_t now);

// A CSV text with a header row as one object per row; quoted fields may hold commas, quotes
// ("") and line breaks.
base::Json parseCsv(const std::string& text);
// The rows of a JSON feed: the array itself, or the first array under "value", "items", "data",
// "results", "parts" or "products".
std::optional<base::Json> feedRows(const base::Json& feed);

struct Mapped {
  base::Json items = base::Json::array();  // external_id, sku, name, description, category,
                                           // unit, price_cents, quantity, image_url
  std::int64_t unmapped = 0;
};
// Rows without an id (or part number) or a name are left out; "include": false hides a row.
Mapped mapRows(const base::Json& rows, const base::Json& fieldMap, double markupPercent,
               const std::optional<std::string>& defaultCategory);

// The 16 bytes of an address (IPv4 as IPv4-mapped IPv6): whether a fetch must never reach it
// (loopback, private, link-local, unique local, unspecified, multicast, carrier-grade NAT).
bool isInternalAddress(const unsigned char (&bytes)[16]);

}  // namespace backend::functions::catalog
