// A row of `app_logs` as an enriched warning is stored, for the remote log viewer's tests.
#pragma once

#include "base/json.h"

namespace app::testing {

inline base::Json enrichedLogRow() {
  return {{"id", 1},
          {"level", "WARN"},
          {"tag", "Sync"},
          {"message", "slow pass"},
          {"error_detail", "timeout"},
          {"breadcrumbs", "[10:00:00] INFO [Sync] started"},
          {"logged_at", "2026-03-05T14:03:07.000Z"},
          {"app_version", "2.4.0+41"},
          {"package_name", "com.baltrune.app"},
          {"device_model", "Debian GNU/Linux 12"},
          {"platform", "12"},
          {"device_id", "device-7"},
          {"locale", "en-US"},
          {"timezone", "CET"},
          {"user_id", "u-1"},
          {"user_name", "Ann Lee"},
          {"user_email", "ann@example.com"},
          {"organization_id", "0f8e5a2c-1111-2222-3333-444455556666"},
          {"member_role", "owner"}};
}

}  // namespace app::testing
