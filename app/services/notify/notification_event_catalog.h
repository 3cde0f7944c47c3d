// The business events a notification rule can name, built into the app in the order the rule
// editor offers them, each with the variables its texts may use and a suggested subject and body.
#pragma once

#include <string>
#include <vector>

namespace app {

struct NotificationEvent {
  std::string key;
  std::string category;
  std::string title;
  std::string description;
  std::vector<std::string> variables;
  std::string defaultSubject;
  std::string defaultBody;
};

class NotificationEventCatalog {
 public:
  static const std::vector<NotificationEvent>& all();
  // None for a key the catalog does not hold.
  static const NotificationEvent* byKey(const std::string& key);
};

}  // namespace app
