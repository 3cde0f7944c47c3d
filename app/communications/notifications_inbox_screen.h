// The signed-in user's notification feed as a list: opening an entry marks it read and takes the
// user to what it is about.
#pragma once

#include <optional>
#include <string>

#include "app/backend/supabase/database/supabase_data_row.h"
#include "app/services/workspace/url_safe_extra.h"
#include "base/json.h"
#include "base/time.h"
#include "engine/core/widget.h"

namespace app {

// Where an entry leads: a location pushed as it is, a named route with its passed arguments, or a
// document opened through the document navigation; nothing for types that lead nowhere.
struct InboxDestination {
  enum class Kind { none, location, named, document };
  Kind kind = Kind::none;
  std::string target;  // the location, the route name or the document path
  base::Json extra;    // the named route's passed arguments
  NavParams params;    // the document's arguments
};

// Abbreviated month, day, year, then the hour and minute, in local time.
std::string inboxDateTime(const base::DateTime& when);

InboxDestination inboxDestination(const std::string& notificationType,
                                  const std::optional<JsonMap>& data);

class NotificationsInboxScreen : public ui::StatefulWidget {
 public:
  explicit NotificationsInboxScreen(ui::Key key = {});
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
