/*
 * Finds groups of parts that look like one item by turning shared keys into links and links into
 * groups. Each kind of key gets an index from key to part ids, and ids under one key become links
 * that carry the rank of their reason. A union-find over the links then joins the parts, so two of
 * them can share a group with no key in common. Ranks are positions in kReasons, strongest first,
 * so the numbers used in detect and rankOf must stay in step with that array.
 */
#include "app/services/parts/part_duplicate_groups.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

#include "app/backend/sqlite/part_search.h"

namespace app {

namespace {

constexpr const char* kReasons[] = {"Same barcode", "Same part number", "Same manufacturer number",
                                    "Part number matches a manufacturer number",
                                    "Same description"};

struct Link {
  std::int64_t firstId;
  std::int64_t otherId;
  int rank;
};

// Keys to the ids that have them, both in first-seen order.
class KeyIndex {
 public:
  void add(const std::string& key, std::int64_t id) {
    auto [it, added] = slots_.try_emplace(key, entries_.size());
    if (added) entries_.push_back({key, {}});
    auto& ids = entries_[it->second].second;
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  void dropLargerThan(std::size_t maxBucket) {
    std::erase_if(entries_, [&](const auto& e) { return e.second.size() > maxBucket; });
    // Erasing shifts the later entries, so the stored positions are stale and are rebuilt from
    // scratch; otherwise find would return another key's ids.
    slots_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) slots_[entries_[i].first] = i;
  }
  const std::vector<std::int64_t>* find(const std::string& key) const {
    const auto it = slots_.find(key);
    return it == slots_.end() ? nullptr : &entries_[it->second].second;
  }
  const auto& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::vector<std::int64_t>>> entries_;
  std::unordered_map<std::string, std::size_t> slots_;
};

using KeyOf = std::function<std::string(const CatalogPartIdentity&)>;

KeyIndex indexOf(const std::vector<CatalogPartIdentity>& parts, const KeyOf& keyOf,
                 std::size_t minimumLength, std::optional<std::size_t> maxBucket = std::nullopt) {
  KeyIndex index;
  for (const auto& part : parts) {
    const std::string key = keyOf(part);
    // Short keys are skipped, and with them the empty key of a missing field, which would
    // otherwise link the parts that lack it. With a minimum of 4, "A-12" compacts to "a12" and is
    // left out.
    if (key.size() < minimumLength) continue;
    index.add(key, part.id);
  }
  if (maxBucket) index.dropLargerThan(*maxBucket);
  return index;
}

// One star per key: its first part linked to each of the others.
void bucket(std::vector<Link>& links, const KeyIndex& index, int rank) {
  for (const auto& [key, ids] : index.entries()) {
    if (ids.size() < 2) continue;
    for (std::size_t i = 1; i < ids.size(); ++i) links.push_back({ids.front(), ids[i], rank});
  }
}

int rankOf(const std::string& reason) {
  for (int r = 0; r < 4; ++r)
    if (reason == kReasons[r]) return r;
  return 4;
}

const std::string& numberOf(const CatalogPartIdentity& part) {
  // A static empty string, so the returned reference stays valid for a part without a number; such
  // parts sort first.
  static const std::string kNone;
  return part.partNumber ? *part.partNumber : kNone;
}

}  // namespace

std::vector<PossibleDuplicateGroup> PartDuplicateGroups::detect(
    const std::vector<CatalogPartIdentity>& input) {
  std::vector<CatalogPartIdentity> parts;
  std::unordered_map<std::int64_t, std::size_t> slotOf;
  // A repeated id keeps its first place but takes the later row's values, so a part is not linked
  // to a second copy of itself.
  for (const auto& part : input) {
    auto [it, added] = slotOf.try_emplace(part.id, parts.size());
    if (added)
      parts.push_back(part);
    else
      parts[it->second] = part;
  }
  if (parts.size() < 2) return {};

  const KeyOf barcode = [](const auto& p) { return PartSearch::compact(p.barcode); };
  const KeyOf number = [](const auto& p) { return PartSearch::compact(p.partNumber); };
  const KeyOf mfg = [](const auto& p) { return PartSearch::compact(p.mfgPartNumber); };
  const KeyOf description = [](const auto& p) { return PartSearch::normalize(p.description); };

  std::vector<Link> links;
  bucket(links, indexOf(parts, barcode, 8), 0);
  const KeyIndex numbers = indexOf(parts, number, 4);
  const KeyIndex mfgNumbers = indexOf(parts, mfg, 4);
  bucket(links, numbers, 1);
  bucket(links, mfgNumbers, 2);
  for (const auto& [key, owners] : numbers.entries()) {
    const auto* others = mfgNumbers.find(key);
    if (!others) continue;
    // A part whose two numbers are equal must not link to itself: that would give its root rank 3
    // even if its only real link is a shared description.
    for (const auto a : owners)
      for (const auto b : *others)
        if (a != b) links.push_back({a, b, 3});
  }
  bucket(links, indexOf(parts, description, 12, 5), 4);
  if (links.empty()) return {};

  std::unordered_map<std::int64_t, std::int64_t> parent;
  for (const auto& part : parts) parent[part.id] = part.id;
  auto root = [&](std::int64_t id) {
    while (parent[id] != id) {
      parent[id] = parent[parent[id]];
      id = parent[id];
    }
    return id;
  };
  for (const auto& link : links) {
    const auto a = root(link.firstId), b = root(link.otherId);
    if (a != b) parent[b] = a;
  }

  std::vector<std::int64_t> roots;
  std::unordered_map<std::int64_t, std::vector<CatalogPartIdentity>> members;
  for (const auto& part : parts) {
    const auto r = root(part.id);
    auto [it, added] = members.try_emplace(r);
    if (added) roots.push_back(r);
    it->second.push_back(part);
  }
  std::unordered_map<std::int64_t, int> rankOfRoot;
  // Runs after all joins, since a root may change with each one. Either end of a link would do, as
  // both now have the same root.
  for (const auto& link : links) {
    const auto r = root(link.firstId);
    auto [it, added] = rankOfRoot.try_emplace(r, link.rank);
    if (!added && link.rank < it->second) it->second = link.rank;
  }

  std::vector<PossibleDuplicateGroup> groups;
  for (const auto r : roots) {
    auto& group = members[r];
    // A part with no links is its own root and has no entry in rankOfRoot, so it must be dropped
    // before the lookup below, which would insert rank 0, "Same barcode".
    if (group.size() < 2) continue;
    std::stable_sort(group.begin(), group.end(),
                     [](const auto& a, const auto& b) { return numberOf(a) < numberOf(b); });
    groups.push_back({kReasons[rankOfRoot[r]], std::move(group)});
  }
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    const int ra = rankOf(a.reason), rb = rankOf(b.reason);
    if (ra != rb) return ra < rb;
    return numberOf(a.parts.front()) < numberOf(b.parts.front());
  });
  return groups;
}

}  // namespace app
