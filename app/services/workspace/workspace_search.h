// One search over the app's screens, the local clients, jobs and parts, and the help topics, each
// hit carrying the route and extra that open it. Every source is local and honours the user's
// role.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/services/workspace/url_safe_extra.h"
#include "base/future.h"

namespace app {

// In this order: the order groups results and picks their section labels.
enum class SearchKind { destination, client, job, part, help };

struct SearchHit {
  SearchKind kind = SearchKind::destination;
  std::string title;
  std::optional<std::string> subtitle;
  std::string route;
  NavParams extra;
  int score = 0;  // orders destinations; the other kinds keep their source's order

  bool operator==(const SearchHit&) const = default;
};

class WorkspaceSearchService {
 public:
  static constexpr std::size_t kPerSource = 6;

  static WorkspaceSearchService& instance();

  // Screens, then clients, jobs, parts and help, at most 6 of each; empty below 2 characters.
  // Never fails: a source that fails gives nothing.
  base::Future<std::vector<SearchHit>> search(std::string query) const;
  // Every matching screen the user may see, best first.
  std::vector<SearchHit> destinationsFor(std::string_view query) const;

  // 100 equal, 80 prefix, 60 word prefix, 40 contained, else 0; both sides trimmed, lower case.
  static int rank(std::string_view query, std::string_view candidate);
  static std::string clientName(const std::optional<std::string>& company,
                                const std::optional<std::string>& first,
                                const std::optional<std::string>& last);
  // The first text that is not blank nor "null", trimmed.
  static std::optional<std::string> firstNonEmpty(
      std::initializer_list<std::optional<std::string>> values);

 private:
  WorkspaceSearchService() = default;
};

}  // namespace app
