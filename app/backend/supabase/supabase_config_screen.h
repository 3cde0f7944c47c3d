// The self-hosted backend screen: enter an address and anonymous key, probe, save and reconnect,
// or go back to the hosted default. Also the warning banner that beta screens show.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/future.h"
#include "engine/core/widget.h"

namespace app {

// Checks an endpoint before it is saved: null when it answered, else the message.
using EndpointProbe =
    std::function<base::Future<std::optional<std::string>>(std::string url, std::string anonKey)>;

class SupabaseConfigScreen : public ui::StatefulWidget {
 public:
  static constexpr const char* kRouteName = "SupabaseConfig";
  static constexpr const char* kRoutePath = "/supabase-config";

  // The probe is the health check of the endpoint settings unless a test gives another.
  explicit SupabaseConfigScreen(EndpointProbe probe = {});
  EndpointProbe probe;
  std::shared_ptr<ui::StateBase> createState() const override;
};

// The beta warning; without a text it shows the general untested-beta hint.
ui::Widget UntestedBetaBanner(std::optional<std::string> text = std::nullopt);

}  // namespace app
