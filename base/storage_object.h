// Stored data names an object of the storage by its bucket and key ("<bucket>/<key>"); the
// address it is read at is built when reading, so that no stored value depends on the host a
// request happened to reach.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

// The "<bucket>/<key>" a stored value names: the value itself when it is such a name, or the
// object of a private-read address of the storage ("<origin>/storage/v1/object/authenticated/
// <bucket>/<key>"), as older rows hold. None for anything else: a name needs a bucket and a key
// of plain parts (letters, digits, "_", "-" and dots not leading a part), so no query, no
// "..", no empty part.
std::optional<std::string> storageObjectName(std::string_view stored);

}  // namespace base
