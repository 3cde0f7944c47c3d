/*
 * Lists an organization's members with their technician status and shops, and lets those who may
 * manage it invite people and change these settings. Services are reached through action
 * functions, whose empty members are filled with defaults when the state starts. _load fetches the
 * rows, joins them by user id and puts the result into the state in one step, and build draws from
 * that state. A change calls start, awaits its action and calls finish with an error or a notice.
 * After success the tab reloads, or for the extra shops updates its kept copy.
 */
#include "app/admin/admin_users_tab.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/identity/organization_location_service.h"
#include "app/services/identity/technician_location_service.h"
#include "app/services/identity/technician_roster_service.h"
#include "app/utils/text_format.h"
#include "app/wexloom/wexloom_util.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/time.h"
#include "engine/core/clipboard.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/dropdown.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "engine/widgets/toggles.h"

namespace app {

// Ignores case, so "ADMIN" gives "Admin". A missing role and one not named here both read as
// "Member".
std::string _roleLabel(const std::optional<std::string>& role) {
  std::string r = role.value_or("member");
  // std::tolower is undefined for negative values other than EOF, and a plain char may be
  // negative, hence the unsigned parameter.
  std::transform(r.begin(), r.end(), r.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (r == "owner") return "Owner";
  if (r == "admin") return "Admin";
  if (r == "technician") return "Technician";
  return "Member";
}

namespace {

using namespace ui;

// The dropdown value for "no home shop". Shop values are decimal ids, so the two cannot collide,
// but it must be tested for before std::stoll, which throws on it.
constexpr const char* kUnassigned = "unassigned";

// One member joined with profile and roster data. `technician` is set exactly when isTech is true,
// and memberCard dereferences it on that condition; a member with an inactive roster row has it
// empty.
struct _MemberRow {
  OrganizationMembersRow member;
  std::string displayName;
  std::string email;
  bool isTech = false;
  bool isMe = false;
  std::optional<TechniciansRow> technician;
};

// A missing key, a null and a value that is not text all give nullopt, so callers can supply their
// own fallback without checking the type.
std::optional<std::string> textOf(const base::Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Brings ids to one text form for use as map keys and widget keys: the number 42 and the text "42"
// both give "42", and null gives an empty string. Text is handled first because dump() would put
// quotes around it.
std::string idText(const base::Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump();
}

// Fills only the empty members, so a caller can replace some actions and keep the app's services
// for the rest.
AdminUsersTabActions withDefaults(AdminUsersTabActions a) {
  // The context is read at each call, so a later load uses the organization that is current then.
  if (!a.organizationId)
    a.organizationId = []() -> std::optional<std::string> {
      const auto& c = AuthService::instance().organizationContext();
      if (!c) return std::nullopt;
      return c->organizationId;
    };
  if (!a.canManage) a.canManage = [] { return AuthService::instance().canManageOrganization(); };
  if (!a.currentUserId)
    a.currentUserId = []() -> std::optional<std::string> {
      const auto& u = AuthService::instance().currentUser();
      if (!u) return std::nullopt;
      return u->id;
    };
  if (!a.members)
    a.members = [](std::string org) {
      return OrganizationMembersTable().queryRows([org](supabase::PostgrestQuery q) {
        return q.eq("organization_id", org).order("created_at", false);
      });
    };
  // Returns raw JSON with just the four columns that _load needs for email and name. The ids are
  // copied into JSON values because the filter takes a list of those.
  if (!a.profiles)
    a.profiles = [](std::vector<std::string> ids) -> base::Future<std::vector<base::Json>> {
      auto query = SupaLoom::client()->from("user_profiles");
      query.select("id, email, display_name, full_name")
          .in("id", std::vector<base::Json>(ids.begin(), ids.end()));
      const base::Json rows = co_await query.execute();
      co_return std::vector<base::Json>(rows.begin(), rows.end());
    };
  if (!a.technicians)
    a.technicians = [](std::string org, std::vector<std::string> ids) {
      // A person on several organizations' rosters has a row in each; only this one's counts.
      return TechniciansTable().queryRows([org, ids](supabase::PostgrestQuery q) {
        return q.eq("organization_id", org)
            .in("user_id", std::vector<base::Json>(ids.begin(), ids.end()));
      });
    };
  if (!a.pendingInvites)
    a.pendingInvites = [] { return OrganizationInviteService::instance().listPendingInvites(); };
  if (!a.locations)
    a.locations = [] { return OrganizationLocationService::instance().listActive(); };
  if (!a.allowedLocations)
    a.allowedLocations = [](std::vector<std::int64_t> ids) {
      return TechnicianLocationService::instance().allowedLocationsForTechnicians(std::move(ids));
    };
  if (!a.sendInvite)
    a.sendInvite = [](std::string email, std::string role) {
      return OrganizationInviteService::instance().sendInvite(std::move(email), std::move(role));
    };
  if (!a.revokeInvite)
    a.revokeInvite = [](std::string id) {
      return OrganizationInviteService::instance().revokeInvite(std::move(id));
    };
  if (!a.setMemberIsTech)
    a.setMemberIsTech = [](std::string name, std::optional<std::string> email, bool on,
                           OrganizationMembersRow row) {
      return TechnicianRosterService::instance().setMemberIsTech(std::move(name), std::move(email),
                                                                 on, std::move(row));
    };
  if (!a.setHomeLocation)
    a.setHomeLocation = [](std::optional<std::int64_t> location, std::int64_t technician) {
      return TechnicianLocationService::instance().setHomeLocation(location, technician);
    };
  if (!a.setAllowedLocations)
    a.setAllowedLocations = [](std::set<std::int64_t> locations, std::int64_t technician) {
      return TechnicianLocationService::instance().setAllowedLocations(std::move(locations),
                                                                       technician);
    };
  // The result of push is dropped, so nothing in this tab runs when the shop screen closes.
  if (!a.openLocations)
    a.openLocations = [](BuildContext& context) {
      (void)Router::of(context).push("/shop-locations");
    };
  return a;
}

class AdminUsersTabState : public State<AdminUsersTab> {
 public:
  // The actions are taken over once here. They must be in place before _load, which calls them
  // straight away.
  void initState() override {
    actions_ = withDefaults(widget().actions);
    _load();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // Asked on every build, so the management parts follow the rights held at that moment. For
    // other users the tech switch, home shop and shop chips stay visible but get empty handlers.
    const bool admin = actions_.canManage();
    std::vector<Widget> children;
    auto gap = [](double h) { return SizedBox({.height = h}); };
    children.push_back(Row({
        .children = {Expanded({.child = Text("Users & techs", {.style = theme.headlineSmall()})}),
                     IconButton({.key = ValueKey("users-refresh"),
                                 .onPressed = [this] { _load(); },
                                 .tooltip = "Refresh",
                                 .child = Icon(Icons::refresh)})},
    }));
    children.push_back(gap(4));
    children.push_back(
        Text(admin ? "Invite teammates, choose who is on the tech roster, and assign each tech a "
                     "home shop. Day fill-ins are set on the Schedule tab."
                   : "Your organization members. Only owners and admins can invite or change "
                     "tech status.",
             {.style = theme.bodyMedium()}));
    if (admin) {
      children.push_back(gap(12));
      BuildContext* ctx = &context;
      children.push_back(Align({
          .alignment = Alignments::centerLeft,
          .child = OutlinedButton({.key = ValueKey("company-locations"),
                                   .onPressed = [this, ctx] { actions_.openLocations(*ctx); },
                                   .child = Text("Company locations")}),
      }));
    }
    if (errorText_) {
      children.push_back(gap(12));
      children.push_back(Text(*errorText_, {.key = ValueKey("users-error"),
                                            .style = TextStyle{.color = theme.error()}}));
    }
    if (noticeText_) {
      children.push_back(gap(12));
      children.push_back(Text(*noticeText_, {.key = ValueKey("users-notice"),
                                             .style = TextStyle{.color = theme.success()}}));
    }
    if (admin) {
      children.push_back(gap(20));
      children.push_back(inviteForm(theme));
    }
    children.push_back(gap(20));
    children.push_back(Text("Members", {.style = theme.titleMedium()}));
    children.push_back(gap(4));
    children.push_back(
        Text("Tech = can be assigned to jobs. Home location = permanent shop for that tech.",
             {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
    children.push_back(gap(8));
    // Also shown until the first load has finished, since the list starts empty.
    if (members_.empty()) children.push_back(Text("No members loaded."));
    for (const auto& m : members_) children.push_back(memberCard(theme, m, admin));
    if (admin && !pendingInvites_.empty()) {
      children.push_back(gap(20));
      children.push_back(Text("Pending invites", {.style = theme.titleMedium()}));
      children.push_back(gap(4));
      for (const auto& invite : pendingInvites_) children.push_back(inviteTile(invite));
    }
    // Passes on the load's future, so the pull indicator can stay until the load is done.
    return RefreshIndicator({
        .onRefresh = [this]() -> base::Future<void> { return _load().future(); },
        .child = ListView({.key = ValueKey("users-tab-list"),
                           .padding = EdgeInsets::all(16),
                           .children = std::move(children)}),
    });
  }

 private:
  // The item values are the role strings handed to sendInvite, and inviteRole_ must be one of
  // them. Owner is not offered. While an operation runs, both the role choice and the button get
  // an empty handler.
  Widget inviteForm(const WexloomTheme& theme) {
    std::vector<DropdownItem> roles = {
        {"technician", Text("Technician")}, {"member", Text("Member")}, {"admin", Text("Admin")}};
    return Card({
        .child = Padding({
            .padding = EdgeInsets::all(16),
            .child = Column({
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .spacing = 12,
                .children =
                    {Text("Invite user", {.style = theme.titleMedium()}),
                     TextField({.key = ValueKey("invite-email"),
                                .controller = email_,
                                .decoration = {.labelText = "Email"},
                                .autofillHints = {"email"}}),
                     Row({.crossAxisAlignment = CrossAxisAlignment::end,
                          .spacing = 12,
                          .children =
                              {Expanded({.child = DropdownButton({
                                             .key = ValueKey("invite-role"),
                                             .value = inviteRole_,
                                             .items = std::move(roles),
                                             .onChanged =
                                                 busy_ ? std::function<void(
                                                             std::optional<std::string>)>()
                                                       : [this](std::optional<std::string> v) {
                                                           // An empty choice is ignored, so there is always a
                                                           // role to send.
                                                           if (v)
                                                             setState([&] { inviteRole_ = *v; });
                                                         },
                                             .decoration = {.labelText = "Role"},
                                             .isExpanded = true,
                                         })}),
                               FilledButton({.key = ValueKey("send-invite"),
                                             .onPressed = busy_ ? std::function<void()>()
                                                                : [this] { _sendInvite(); },
                                             .child = Text(busy_ ? "Sending…" : "Send invite")})}})},
            }),
        }),
    });
  }

  // The handlers capture the member by value: a reload replaces members_, and a reference into the
  // old list would then dangle. Keys are built from the member's id, not the position, so they
  // stay with the person when the list changes.
  Widget memberCard(const WexloomTheme& theme, const _MemberRow& m, bool admin) {
    const bool enabled = admin && !busy_;
    const std::string key = "member-" + m.member.id();
    std::vector<Widget> info = {
        Text(m.displayName + (m.isMe ? " (you)" : ""), {.style = theme.titleMedium()})};
    if (!m.email.empty())
      info.push_back(
          Text(m.email, {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
    info.push_back(Text(_roleLabel(m.member.role()), {.style = theme.bodySmall()}));
    std::vector<Widget> rows = {Row({
        .children = {Expanded({.child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                .spacing = 2,
                                                .children = std::move(info)})}),
                     Text("Tech", {.style = theme.labelMedium()}), SizedBox({.width = 8}),
                     Switch({.key = ValueKey(key + "-tech"),
                             .value = m.isTech,
                             .onChanged = enabled ? std::function<void(bool)>(
                                                        [this, m](bool v) { _toggleTech(m, v); })
                                                  : std::function<void(bool)>()})},
    })};
    // The shop controls need a technician id, so they appear for active technicians only.
    if (m.isTech) {
      // A failed shop query also leaves this list empty, so the hint appears in that case too.
      if (locations_.empty()) {
        rows.push_back(Text("Add company locations to assign a home shop.",
                            {.style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
      } else {
        std::vector<DropdownItem> items = {{kUnassigned, Text("Unassigned")}};
        for (const auto& l : locations_)
          items.push_back({std::to_string(l.id()), Text(l.displayLabel())});
        const auto home = m.technician->homeOrganizationLocationId();
        rows.push_back(DropdownButton({
            .key = ValueKey(key + "-home"),
            .value = home ? std::to_string(*home) : std::string(kUnassigned),
            .items = std::move(items),
            .onChanged = enabled ? std::function<void(std::optional<std::string>)>(
                                       [this, m](std::optional<std::string> v) {
                                         // An empty choice changes nothing. "unassigned" becomes
                                         // nullopt, which clears the home shop; any other value is
                                         // an id made by to_string above, so "10" turns back into
                                         // 10.
                                         if (!v) return;
                                         _setHomeLocation(
                                             m, *v == kUnassigned
                                                    ? std::nullopt
                                                    : std::optional(std::stoll(*v)));
                                       })
                                 : std::function<void(std::optional<std::string>)>(),
            .decoration = {.labelText = "Home location"},
            .isExpanded = true,
        }));
      }
      // Extra shops make sense only from two upwards; with a single one the home choice already
      // covers it.
      if (locations_.size() >= 2) {
        // A technician without an entry has no extra shops, so no chip is selected.
        const auto it = allowedLocations_.find(m.technician->id());
        const std::set<std::int64_t> mine =
            it == allowedLocations_.end() ? std::set<std::int64_t>{} : it->second;
        std::vector<Widget> chips;
        for (const auto& l : locations_) {
          const std::int64_t id = l.id();
          chips.push_back(Chip({
              .key = ValueKey(key + "-site-" + std::to_string(id)),
              .label = Text(l.displayLabel()),
              .selected = mine.contains(id),
              .onSelected = enabled ? std::function<void(bool)>([this, m, id](bool selected) {
                _toggleAllowedLocation(m, id, selected);
              })
                                    : std::function<void(bool)>(),
          }));
        }
        rows.push_back(Text("Also works at", {.style = theme.labelMedium()}));
        rows.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}));
      }
    }
    return Card({
        .key = ValueKey(key),
        .child = Padding({.padding = EdgeInsets::all(12),
                          .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .spacing = 8,
                                           .children = std::move(rows)})}),
    });
  }

  // Works on the raw row, where any field may be missing. Without an id the Revoke button gets no
  // handler, as there would be nothing to name to the service.
  Widget inviteTile(const base::Json& invite) {
    const std::string id = idText(invite.value("id", base::Json()));
    std::string subtitle = _roleLabel(textOf(invite, "role"));
    // A date that is missing or cannot be parsed is left out, and the role stands alone; otherwise
    // the line reads like "Technician · expires Mar 8, 2026".
    if (auto expires = textOf(invite, "expires_at"))
      if (auto when = base::DateTime::tryParse(*expires))
        subtitle += " · expires " + dateTimeFormat("yMMMd", *when);
    return Card({
        .key = ValueKey("invite-" + id),
        .child = ListTile({
            .title = Text(textOf(invite, "email").value_or("")),
            .subtitle = Text(subtitle),
            .trailing =
                TextButton({.key = ValueKey("revoke-" + id),
                            .onPressed = busy_ || id.empty() ? std::function<void()>()
                                                             : [this, id] { _revokeInvite(id); },
                            .child = Text("Revoke")}),
        }),
    });
  }

  // Begins an operation. Setting busy_ takes the handlers away from the controls that depend on it
  // until finish runs, so each start needs a finish on every path. The old error goes at once; the
  // old notice stays if clearNotice is false.
  void start(bool clearNotice = true) {
    setState([&] {
      busy_ = true;
      errorText_.reset();
      if (clearNotice) noticeText_.reset();
    });
  }
  // Ends an operation. An empty argument leaves the text already in the state alone, so passing no
  // error does not erase one; start has done that before.
  void finish(std::optional<std::string> error, std::optional<std::string> notice = std::nullopt) {
    setState([&] {
      busy_ = false;
      if (error) errorText_ = std::move(error);
      if (notice) noticeText_ = std::move(notice);
    });
  }

  // After a failed operation the reload keeps its sentence, which would otherwise vanish at once.
  Task<> _load(bool clearError = true) {
    const auto org = actions_.organizationId();
    // With no organization nothing is fetched, and the members and invites of an earlier one are
    // removed so that they do not stay on screen.
    if (!org || org->empty()) {
      setState([&] {
        errorText_ = "No organization selected.";
        members_.clear();
        pendingInvites_.clear();
      });
      co_return;
    }
    try {
      // Everything is collected in local variables first, so a failure halfway leaves the previous
      // lists in place.
      const auto memberRows = co_await actions_.members(*org);
      std::vector<std::string> userIds;
      for (const auto& m : memberRows) {
        const auto id = m.userId();
        // One row without a user id stops the whole load. The second loop relies on this when it
        // dereferences userId() unchecked.
        if (!id) throw std::runtime_error("A member row has no user id.");
        // Each id is asked for once, even if several member rows share it.
        if (std::find(userIds.begin(), userIds.end(), *id) == userIds.end()) userIds.push_back(*id);
      }
      std::map<std::string, base::Json> profiles;
      std::map<std::string, TechniciansRow> technicians;
      if (!userIds.empty()) {
        // Profiles only supply names and emails, so their failure is tolerated and the fallbacks
        // below take over. The roster query sits outside this inner try: without it the tech
        // switches would be wrong, so its failure ends the load.
        try {
          for (const auto& p : co_await actions_.profiles(userIds))
            profiles.emplace(idText(p.value("id", base::Json())), p);
        } catch (const std::exception&) {
          profiles.clear();
        }
        // Rows without a user id cannot be matched to a member and are skipped. If a person has
        // two rows, emplace keeps the first.
        for (const auto& t : co_await actions_.technicians(*org, userIds))
          if (auto uid = t.userId(); uid && !uid->empty()) technicians.emplace(*uid, t);
      }
      const auto me = actions_.currentUserId();
      std::vector<_MemberRow> built;
      std::vector<std::int64_t> technicianIds;
      for (const auto& m : memberRows) {
        const std::string uid = *m.userId();
        const auto profile = profiles.find(uid);
        const auto tech = technicians.find(uid);
        _MemberRow row{.member = m};
        if (profile != profiles.end()) {
          row.email = trimmedText(textOf(profile->second, "email").value_or(""));
          auto name = textOf(profile->second, "display_name");
          // The name is sought in this order: display_name, full_name, the roster's name, the
          // email, and at last a piece of the user id. An id starting with "a1b2c3d4" then shows
          // as "User a1b2c3d4…", so a card has a title in any case.
          if (!name) name = textOf(profile->second, "full_name");
          row.displayName = trimmedText(name.value_or(""));
        }
        if (row.displayName.empty() && tech != technicians.end())
          row.displayName = trimmedText(tech->second.fullName());
        if (row.displayName.empty()) row.displayName = row.email;
        if (row.displayName.empty()) row.displayName = "User " + uid.substr(0, 8) + "…";
        // A roster row that is inactive, or has no active flag, counts as not being a tech,
        // although its name may already have been used above.
        row.isTech = tech != technicians.end() && tech->second.isActive().value_or(false);
        row.isMe = me && *me == uid;
        if (row.isTech) {
          row.technician = tech->second;
          technicianIds.push_back(tech->second.id());
        }
        built.push_back(std::move(row));
      }
      std::vector<base::Json> invites;
      // Invites are fetched only for those who may see them. A failure here ends the load, unlike
      // the two queries that follow.
      if (actions_.canManage()) invites = co_await actions_.pendingInvites();
      std::vector<OrganizationLocationsRow> locations;
      // Shops and extra shops are optional: if either query fails, its list is empty and the
      // members are still shown.
      try {
        locations = co_await actions_.locations();
      } catch (const std::exception&) {
        locations.clear();
      }
      std::map<std::int64_t, std::set<std::int64_t>> allowed;
      try {
        allowed = co_await actions_.allowedLocations(technicianIds);
      } catch (const std::exception&) {
        allowed.clear();
      }
      // All lists change in one setState, so no build sees new members beside old shops. The
      // notice is left alone, which lets "Invite sent." survive the reload that follows it.
      setState([&] {
        members_ = std::move(built);
        pendingInvites_ = std::move(invites);
        locations_ = std::move(locations);
        allowedLocations_ = std::move(allowed);
        if (clearError) errorText_.reset();
      });
    } catch (const std::exception& e) {
      // Only the message changes; the lists from the last successful load stay visible.
      setState([&] { errorText_ = e.what(); });
    }
  }

  Task<> _sendInvite() {
    const std::string email = trimmedText(email_->text());
    // Only looks for some text with an @ in it; the rest is up to the service. It comes before
    // start, so a rejected entry never makes the tab busy.
    if (email.empty() || email.find('@') == std::string::npos) {
      setState([&] {
        errorText_ = "Enter a valid email address.";
        noticeText_.reset();
      });
      co_return;
    }
    start();
    const auto result = co_await actions_.sendInvite(email, inviteRole_);
    // The email field is not cleared on this path, so the address can be sent again without
    // retyping.
    if (result.error) {
      finish(result.error);
      co_return;
    }
    // A link is copied only if the service returned one that is not empty, and the notice says
    // which of the two cases happened.
    const bool copied = result.inviteUrl && !result.inviteUrl->empty();
    if (copied) co_await Clipboard::setText(*result.inviteUrl);
    email_->clear();
    finish(std::nullopt, copied ? "Invite created. Link copied to clipboard." : "Invite sent.");
    co_await _load();
  }

  // Keeps the earlier notice while it runs. A returned error and a thrown one end in the same
  // variable, so finish is reached either way. The list is reloaded after a failure as well, and
  // _load(false) then keeps the message.
  Task<> _revokeInvite(std::string inviteId) {
    start(false);
    std::optional<std::string> error;
    try {
      error = co_await actions_.revokeInvite(inviteId);
    } catch (const std::exception& e) {
      error = std::string("Could not revoke invite: ") + e.what();
    }
    finish(error);
    co_await _load(!error);
  }

  // Takes the member by value, because the coroutine goes on after the handler has returned and
  // the list may be replaced meanwhile. An empty email is passed as nullopt, not as empty text.
  Task<> _toggleTech(_MemberRow m, bool value) {
    start();
    const auto error = co_await actions_.setMemberIsTech(
        m.displayName, m.email.empty() ? std::nullopt : std::optional(m.email), value, m.member);
    if (error)
      finish(error);
    else
      finish(std::nullopt,
             m.displayName + (value ? " added to tech roster." : " removed from tech roster."));
    co_await _load(!error);
  }

  // An empty locationId clears the home shop. On failure there is no reload: members_ was not
  // touched, so the former shop is still the stored choice.
  Task<> _setHomeLocation(_MemberRow m, std::optional<std::int64_t> locationId) {
    if (!m.technician) co_return;
    start();
    try {
      co_await actions_.setHomeLocation(locationId, m.technician->id());
    } catch (const std::exception& e) {
      finish(std::string("Could not set home location: ") + e.what());
      co_return;
    }
    finish(std::nullopt, locationId ? "Home location updated for " + m.displayName + "."
                                    : "Cleared home location for " + m.displayName + ".");
    co_await _load();
  }

  // The service gets the complete new set, not the single change. With {10, 11} kept, selecting 12
  // sends {10, 11, 12} and deselecting 10 sends {11}. A technician with no entry starts from an
  // empty set.
  Task<> _toggleAllowedLocation(_MemberRow m, std::int64_t locationId, bool selected) {
    if (!m.technician) co_return;
    const std::int64_t tech = m.technician->id();
    const auto it = allowedLocations_.find(tech);
    std::set<std::int64_t> next =
        it == allowedLocations_.end() ? std::set<std::int64_t>{} : it->second;
    if (selected)
      next.insert(locationId);
    else
      next.erase(locationId);
    start();
    try {
      co_await actions_.setAllowedLocations(next, tech);
    } catch (const std::exception& e) {
      finish(std::string("Could not update shops: ") + e.what());
      co_return;
    }
    // The kept copy changes only after the write has succeeded, so a failed write leaves the chips
    // as they were. This takes the place of a reload.
    auto updated = allowedLocations_;
    updated[tech] = next;
    setState([&] { allowedLocations_ = std::move(updated); });
    finish(std::nullopt, selected ? m.displayName + " can now work at another shop."
                                  : "Removed a shop from " + m.displayName + ".");
  }

  AdminUsersTabActions actions_;
  // Held by the state and shared with the text field, so typed text survives rebuilds and
  // _sendInvite can read and clear it.
  std::shared_ptr<TextEditingController> email_ = TextEditingController::create();
  std::string inviteRole_ = "technician";
  // Set by operations, not by _load, so a plain refresh leaves the controls usable.
  bool busy_ = false;
  std::optional<std::string> errorText_, noticeText_;
  std::vector<_MemberRow> members_;
  std::vector<base::Json> pendingInvites_;
  std::vector<OrganizationLocationsRow> locations_;
  // Keyed by the technician's roster id, not by the member or user id. Each set holds the shops
  // shown as selected under "Also works at".
  std::map<std::int64_t, std::set<std::int64_t>> allowedLocations_;
};

}  // namespace

// The parameter hides the member of the same name inside the initializer, so the move takes from
// the parameter into the member.
AdminUsersTab::AdminUsersTab(AdminUsersTabActions actions, ui::Key key)
    : StatefulWidget(std::move(key)), actions(std::move(actions)) {}

std::shared_ptr<ui::StateBase> AdminUsersTab::createState() const {
  return std::make_shared<AdminUsersTabState>();
}

}  // namespace app
