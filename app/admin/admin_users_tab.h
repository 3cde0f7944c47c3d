// The administration screen's people tab: the organization's members with their technician
// switch and sites, and for owners and admins the invite form and the open invitations.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/backend/supabase/database/tables/organization_locations.h"
#include "app/backend/supabase/database/tables/organization_members.h"
#include "app/backend/supabase/database/tables/technicians.h"
#include "app/services/identity/organization_invite_service.h"
#include "base/future.h"
#include "base/json.h"
#include "engine/core/widget.h"

namespace app {

// What the tab reads and writes; an empty member uses the backend and the services.
struct AdminUsersTabActions {
  std::function<std::optional<std::string>()> organizationId;
  std::function<bool()> canManage;
  std::function<std::optional<std::string>()> currentUserId;
  // The organization's members, newest first.
  std::function<base::Future<std::vector<OrganizationMembersRow>>(std::string orgId)> members;
  // user_profiles rows (id, email, display_name, full_name) of these users.
  std::function<base::Future<std::vector<base::Json>>(std::vector<std::string> userIds)> profiles;
  // The organization's technicians rows of these users.
  std::function<base::Future<std::vector<TechniciansRow>>(std::string orgId,
                                                          std::vector<std::string> userIds)>
      technicians;
  std::function<base::Future<std::vector<base::Json>>()> pendingInvites;
  std::function<base::Future<std::vector<OrganizationLocationsRow>>()> locations;
  std::function<base::Future<std::map<std::int64_t, std::set<std::int64_t>>>(
      std::vector<std::int64_t> technicianIds)>
      allowedLocations;
  std::function<base::Future<InviteSendResult>(std::string email, std::string role)> sendInvite;
  std::function<base::Future<std::optional<std::string>>(std::string inviteId)> revokeInvite;
  std::function<base::Future<std::optional<std::string>>(
      std::string name, std::optional<std::string> email, bool isTech, OrganizationMembersRow)>
      setMemberIsTech;
  std::function<base::Future<void>(std::optional<std::int64_t> locationId,
                                   std::int64_t technicianId)>
      setHomeLocation;
  std::function<base::Future<void>(std::set<std::int64_t> locationIds, std::int64_t technicianId)>
      setAllowedLocations;
  // Opens the organization's site list.
  std::function<void(ui::BuildContext&)> openLocations;
};

// A role as the tab shows it: "Owner", "Admin", "Technician", else "Member".
std::string _roleLabel(const std::optional<std::string>& role);

class AdminUsersTab : public ui::StatefulWidget {
 public:
  explicit AdminUsersTab(AdminUsersTabActions actions = {}, ui::Key key = {});
  AdminUsersTabActions actions;
  std::shared_ptr<ui::StateBase> createState() const override;
};

}  // namespace app
