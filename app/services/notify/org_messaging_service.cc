/*
 * Talks to Supabase for the messenger through remote procedures, table reads and realtime
 * channels; a failed call usually ends as a console line and an empty or null result rather than
 * an exception. JSON rows pass through the two fromJson parsers, and mergeOrgMessages joins a
 * thread's lists into one. post wraps its backend call in the alert gate's beginSend and then sent
 * or failed, and the gate's notification checks read that same state. Author names are cached for
 * one pair of user and organization, which is compared before a lookup and again after its answer
 * arrives.
 */
#include "app/services/notify/org_messaging_service.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/notify/signed_in_user.h"
#include "app/utils/unicode_text.h"
#include "base/debug_log.h"
#include "engine/router/location.h"
#include "platform/supabase/realtime.h"

namespace app {

namespace {

// The lenient reader: a value that is not text comes back as its JSON form, so an id sent as 42
// reads "42". Absent, null and empty text all give "", so a caller that must tell them apart has
// to look at the JSON itself.
std::string textOfJson(const base::Json& json, const char* key) {
  if (!json.is_object()) return "";
  const auto it = json.find(key);
  if (it == json.end() || it->is_null()) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Call this only inside a catch block, because it describes the exception being handled at that
// moment.
void logFailure(const char* where) {
  base::debugConsole(std::string("OrgMessagingService.") + where + ": " +
                     base::describeError(std::current_exception()));
}

// The value at `key` when it is text; none when absent or null; throws for anything else.
std::optional<std::string> optionalText(const base::Json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || it->is_null()) return std::nullopt;
  if (!it->is_string())
    throw std::invalid_argument(std::string("conversation ") + key + " is not text");
  return it->get<std::string>();
}

// Whether `key` is absent, null or a number; throws for anything else.
const base::Json* optionalNumber(const base::Json& json, const char* key) {
  const auto it = json.find(key);
  if (it == json.end() || it->is_null()) return nullptr;
  if (!it->is_number())
    throw std::invalid_argument(std::string("conversation ") + key + " is not a number");
  // Points into the caller's json, so it must be read while that object is alive and unchanged.
  return &*it;
}

// A channel that could not join says so on the console; the caller keeps its channel.
supabase::RealtimeChannel::StatusHandler logChannelTrouble(const char* where) {
  // The handler keeps the bare pointer `where`, not a copy of the text, so pass a string literal
  // or something else that outlives the channel.
  return [where](supabase::ChannelStatus status, const std::string& message) {
    if (status == supabase::ChannelStatus::kChannelError ||
        status == supabase::ChannelStatus::kTimedOut)
      base::debugConsole(std::string("OrgMessagingService.") + where + ": " + message);
  };
}

// An id the backend answered, as text whatever its JSON type; none for null.
std::optional<std::string> idText(const base::Json& id) {
  if (id.is_null()) return std::nullopt;
  return id.is_string() ? id.get<std::string>() : id.dump();
}

// Shared body of the three ensure calls. `params` is taken by value so that it lives in the
// coroutine across the wait, while `procedure` and `where` are kept as pointers and need to be
// literals, as they are at each call here. An exception becomes a logged none, so callers can't
// tell it from a null answer.
base::Future<std::optional<std::string>> ensureConversation(const char* procedure,
                                                            base::Json params, const char* where) {
  try {
    co_return idText(co_await SupaLoom::client()->rpc(procedure, std::move(params)));
  } catch (...) {
    logFailure(where);
  }
  co_return std::nullopt;
}

}  // namespace

OrgConversation OrgConversation::fromJson(const base::Json& json) {
  OrgConversation c;
  c.id = textOfJson(json, "id");
  const auto kind = json.find("kind");
  // An absent or null kind leaves the default "org" in place; reading it regardless would
  // overwrite that with "".
  if (kind != json.end() && !kind->is_null()) c.kind = textOfJson(json, "kind");
  c.title = optionalText(json, "title");
  // A date that can't be read becomes none, unlike a badly typed title, which throws.
  c.lastMessageAt = base::DateTime::tryParse(textOfJson(json, "last_message_at"));
  c.lastMessagePreview = optionalText(json, "last_message_preview");
  // Called only for its throw: job_id is checked but not stored.
  optionalNumber(json, "job_id");
  if (const base::Json* unread = optionalNumber(json, "unread_count")) {
    // Drops any fraction and clamps before the cast, since converting a double outside int's range
    // is undefined: 3.9 gives 3, and 1e12 gives the largest int.
    const double n = std::trunc(unread->get<double>());
    c.unreadCount = static_cast<int>(
        std::clamp<double>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  }
  return c;
}

// A title of blanks counts as no title. "Team" is also the answer for a kind that is neither job
// nor direct.
std::string OrgConversation::displayTitle() const {
  if (title) {
    std::string trimmed = trimText(*title);
    if (!trimmed.empty()) return trimmed;
  }
  if (isJob()) return "Job";
  if (isDirect()) return "Direct message";
  return "Team";
}

// Reads its text fields leniently, so a wrongly typed one is turned into text instead of failing
// the listing, as a bad conversation row does.
OrgMessage OrgMessage::fromJson(const base::Json& json) {
  OrgMessage m;
  m.id = textOfJson(json, "id");
  m.conversationId = textOfJson(json, "conversation_id");
  m.organizationId = textOfJson(json, "organization_id");
  m.authorUserId = textOfJson(json, "author_user_id");
  m.body = textOfJson(json, "body");
  if (auto created = base::DateTime::tryParse(textOfJson(json, "created_at")))
    m.createdAt = *created;
  // A blank name stays none, so that a later copy or lookup can still supply one.
  const std::string name = trimText(textOfJson(json, "author_name"));
  if (!name.empty()) m.authorName = name;
  return m;
}

OrgMessage OrgMessage::named(const std::string& name) const {
  std::string trimmed = trimText(name);
  // An absent authorName compares unequal to any text, so a message without a name does take the
  // new one.
  if (trimmed.empty() || trimmed == authorName) return *this;
  OrgMessage copy = *this;
  copy.authorName = std::move(trimmed);
  return copy;
}

// For example, existing {a without a name, b} and incoming {a with a name, c} keep the incoming a,
// then b and c, before sorting by time. Both lists are taken by value and emptied by moving, so
// callers that still need theirs must pass a copy.
std::vector<OrgMessage> mergeOrgMessages(std::vector<OrgMessage> existing,
                                         std::vector<OrgMessage> incoming) {
  const auto hasName = [](const OrgMessage& m) {
    return m.authorName && !trimText(*m.authorName).empty();
  };
  // First which message each id keeps, found through an open-addressing table of positions in
  // `chosen` (no node per id); then the kept ones are moved out, so a long thread is neither
  // copied nor its ids.
  const std::size_t total = existing.size() + incoming.size();
  // These pointers lead into the two lists, so neither list may grow or be moved from until the
  // choosing is done.
  std::vector<OrgMessage*> chosen;
  chosen.reserve(total);
  // The size stays a power of two so that `& (slots - 1)` can stand in for a modulo, and at least
  // twice the message count so that a free slot always ends the probing. With 20 messages it grows
  // from 16 through 32 to 64.
  std::size_t slots = 16;
  while (slots < 2 * total) slots *= 2;
  constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> table(slots, kFree);
  // Every message kept where it lies: the lists joined as they are need no moving one by one.
  bool asGiven = true;
  for (auto* list : {&existing, &incoming}) {
    for (auto& m : *list) {
      // Without an id a message can't be matched with its copies. Dropping it also rules out the
      // shortcut that moves whole lists.
      if (m.id.empty()) {
        asGiven = false;
        continue;
      }
      std::size_t slot = std::hash<std::string_view>{}(m.id) & (slots - 1);
      // Steps to the next slot, wrapping at the end, until it finds this id or a free slot. Ids
      // are read through `chosen`, which stays correct after a swap below because the replacement
      // has the same id.
      while (table[slot] != kFree && chosen[table[slot]]->id != m.id)
        slot = (slot + 1) & (slots - 1);
      if (table[slot] == kFree) {
        table[slot] = static_cast<std::uint32_t>(chosen.size());
        chosen.push_back(&m);
        continue;
      }
      asGiven = false;
      // The later copy takes over the first one's position, so the order of `chosen` doesn't
      // change. When both copies have a name, the first stays.
      if (!hasName(*chosen[table[slot]]) && hasName(m)) chosen[table[slot]] = &m;
    }
  }
  std::vector<OrgMessage> kept;
  // Nothing was dropped or replaced, so whole lists can be moved. `chosen` must not be read in
  // this branch, as its pointers no longer lead to the kept messages.
  if (asGiven) {
    kept = std::move(existing);
    if (kept.empty()) {
      kept = std::move(incoming);
    } else {
      kept.reserve(total);
      std::move(incoming.begin(), incoming.end(), std::back_inserter(kept));
    }
  } else {
    kept.reserve(chosen.size());
    // Each id has one entry in `chosen`, so no message is moved from twice.
    for (OrgMessage* m : chosen) kept.push_back(std::move(*m));
  }
  // Compares time only. Messages of the same moment keep their order, existing ones before
  // incoming, which is why the sort below has to be a stable one.
  const auto older = [](const OrgMessage& a, const OrgMessage& b) {
    return a.createdAt < b.createdAt;
  };
  // A thread read in order, or one new message after it, needs no sorting.
  if (!std::is_sorted(kept.begin(), kept.end(), older))
    std::stable_sort(kept.begin(), kept.end(), older);
  return kept;
}

// Allocated once and never deleted, so references to it stay valid even while the program shuts
// down.
OrgMessageAlertGate& OrgMessageAlertGate::instance() {
  static OrgMessageAlertGate* gate = new OrgMessageAlertGate();
  return *gate;
}

// Opens a send, which must be closed by sent or failed. There is room for one pending text, so a
// second call replaces the first.
void OrgMessageAlertGate::beginSend(const std::string& text) {
  pendingBody_ = trimText(text);
  // The prefix counts characters, not bytes: a cut inside a character would match nothing.
  std::string prefix;
  std::size_t n = 0;
  for (const auto& c : codePoints(*pendingBody_)) {
    // A text of 200 characters leaves its first 140 as the prefix; a shorter one leaves a prefix
    // equal to the body.
    if (n++ == kPrefixLength) break;
    prefix += c;
  }
  pendingPrefix_ = prefix;
}

// Matching passes from the text to the id here: the pending text is cleared even when the id is
// empty, and a known id is not added twice. The 31st id pushes out the oldest.
void OrgMessageAlertGate::sent(const std::string& messageId) {
  pendingBody_.reset();
  pendingPrefix_.reset();
  if (messageId.empty()) return;
  if (std::find(recentSentIds_.begin(), recentSentIds_.end(), messageId) == recentSentIds_.end())
    recentSentIds_.push_back(messageId);
  while (recentSentIds_.size() > kRecentLimit) recentSentIds_.pop_front();
}

// Forgets the text, so that a later notification with the same words is not held back for a
// message that was never confirmed.
void OrgMessageAlertGate::failed() {
  pendingBody_.reset();
  pendingPrefix_.reset();
}

// An empty id matches nothing, so notifications without one are judged by their text.
bool OrgMessageAlertGate::recentlySent(const std::string& messageId) const {
  return !messageId.empty() &&
         std::find(recentSentIds_.begin(), recentSentIds_.end(), messageId) != recentSentIds_.end();
}

// Covers both stages of a send. Once the backend has answered, the id settles it; before that only
// the text is known, and it must equal the pending body or its prefix.
bool OrgMessageAlertGate::shouldSkip(const std::string& body, bool isOwn,
                                     const std::string& messageId,
                                     const std::string& dataBody) const {
  if (recentlySent(messageId)) return true;
  // The text counts only for the user's own messages; otherwise a teammate writing the same "ok"
  // during a send would go unnoticed.
  if (!isOwn || (!pendingBody_ && !pendingPrefix_)) return false;
  for (const std::string& text : {trimText(body), trimText(dataBody)}) {
    // An empty text is passed over because it would equal the pending body of a blank send.
    if (text.empty()) continue;
    if (text == pendingBody_ || text == pendingPrefix_) return true;
  }
  return false;
}

bool OrgMessageAlertGate::shouldSkipRecord(const base::Json& row,
                                           const std::optional<std::string>& userId) const {
  // Missing or non-object data is treated as an empty object, so the reads below yield "" for its
  // fields.
  const base::Json data =
      _asMap(row.is_object() && row.contains("data") ? row.at("data") : base::Json())
          .value_or(base::Json::object());
  const std::string messageId = textOfJson(data, "message_id");
  // Checked before the type, so a row of another type is also skipped when it carries a just-sent
  // message id.
  if (recentlySent(messageId)) return true;
  if (textOfJson(row, "notification_type") != "org_message") return false;
  const std::string author = textOfJson(data, "author_user_id");
  // When signed out, or when the row names no author, the message is not the user's own and only
  // its id could cause a skip.
  const bool isOwn = userId && !author.empty() && author == *userId;
  return shouldSkip(textOfJson(row, "body"), isOwn, messageId, textOfJson(data, "body"));
}

std::optional<base::Json> OrgMessageAlertGate::_asMap(const base::Json& value) {
  if (value.is_object()) return value;
  return std::nullopt;
}

OrgMessagingService& OrgMessagingService::instance() {
  static OrgMessagingService* service = new OrgMessagingService();
  return *service;
}

OrgMessagingService::OrgMessagingService() {
  // The listener holds `this` and is not removed, which relies on the service living as long as
  // the process, as instance() arranges.
  AuthService::instance().addListener([this] { forgetNamesOnAccountChange(); });
}

// Names are only good for the account and organization they were looked up under.
void OrgMessagingService::forgetNamesOnAccountChange() {
  // Signed out with no organization gives "|". Other account events leave this key unchanged, and
  // the early return then keeps the cache.
  const std::string owner = signedInUserId().value_or("") + "|" +
                            AuthService::instance().currentOrganizationId().value_or("");
  if (owner == namesOwner_) return;
  names_.clear();
  namesOwner_ = owner;
}

base::Future<std::vector<OrgConversation>> OrgMessagingService::listConversations() {
  // Awaited first so that a newly made team channel can appear in the list. Its result is ignored:
  // if it fails, the listing still goes ahead.
  co_await ensureTeam();
  std::vector<OrgConversation> conversations;
  try {
    const base::Json rows = co_await SupaLoom::client()->rpc("list_org_conversations");
    if (rows.is_array())
      for (const auto& row : rows)
        if (row.is_object()) conversations.push_back(OrgConversation::fromJson(row));
  } catch (...) {
    logFailure("listConversations");
    // Drops the rows parsed before the failure, so callers get a whole list or an empty one, never
    // a part of it.
    conversations.clear();
  }
  co_return conversations;
}

base::Future<std::optional<std::string>> OrgMessagingService::ensureTeam() {
  return ensureConversation("ensure_org_team_conversation", base::Json::object(), "ensureTeam");
}

base::Future<std::optional<std::string>> OrgMessagingService::ensureDirect(
    std::string otherUserId) {
  return ensureConversation("ensure_direct_conversation", {{"p_other_user_id", otherUserId}},
                            "ensureDirect");
}

base::Future<std::optional<std::string>> OrgMessagingService::ensureJob(std::int64_t jobId) {
  return ensureConversation("ensure_job_conversation", {{"p_job_id", jobId}}, "ensureJob");
}

base::Future<std::vector<OrgMessage>> OrgMessagingService::listMessages(
    std::string conversationId) {
  std::vector<OrgMessage> messages;
  if (conversationId.empty()) co_return messages;
  try {
    base::Json rows = co_await SupaLoom::client()
                          ->from("org_messages")
                          .select("*")
                          .eq("conversation_id", conversationId)
                          .listByKeys({"created_at", "id"});
    for (const auto& row : rows)
      if (row.is_object()) messages.push_back(OrgMessage::fromJson(row));
    // Orders by the parsed time; rows of the same moment keep the order in which they were
    // fetched. A row with an unreadable date holds the epoch and so comes first.
    std::stable_sort(
        messages.begin(), messages.end(),
        [](const OrgMessage& a, const OrgMessage& b) { return a.createdAt < b.createdAt; });
  } catch (...) {
    logFailure("listMessages");
    messages.clear();
  }
  co_return messages;
}

// A failure is only logged, so the caller's wait ends the same way whether or not the mark was
// stored.
base::Future<void> OrgMessagingService::markRead(std::string conversationId) {
  if (conversationId.empty()) co_return;
  try {
    co_await SupaLoom::client()->rpc("mark_org_conversation_read",
                                     {{"p_conversation_id", conversationId}});
  } catch (...) {
    logFailure("markRead");
  }
}

base::Future<std::optional<OrgMessage>> OrgMessagingService::post(std::string body,
                                                                  std::string conversationId) {
  auto& gate = OrgMessageAlertGate::instance();
  // Must come before the wait, because the notification about this message can arrive before the
  // answer that carries its id.
  gate.beginSend(body);
  try {
    auto answer = co_await SupaLoom::client()->rpc(
        "post_org_message", {{"p_conversation_id", conversationId}, {"p_body", body}});
    if (answer.is_object()) {
      OrgMessage message = OrgMessage::fromJson(answer);
      gate.sent(message.id);
      co_return message;
    }
  } catch (...) {
    logFailure("post");
  }
  // Reached after an exception and also when the answer is not an object. Without it the pending
  // text would go on silencing matching notifications.
  gate.failed();
  co_return std::nullopt;
}

OrgMessagingService::Channel OrgMessagingService::watchConversation(
    const std::string& conversationId, std::function<void(const OrgMessage&)> onMessage,
    std::function<void()> onRejoined) {
  if (conversationId.empty()) return nullptr;
  try {
    // The counter gives each watch its own channel name, so two watches of conversation 7 could be
    // "org-messages-7-1" and "org-messages-7-2". It is shared with watchInbox.
    auto channel = SupaLoom::client()->realtime().channel("org-messages-" + conversationId + "-" +
                                                          std::to_string(++nextChannel_));
    // Registered before subscribing, so the handler is in place by the time the channel joins.
    channel->onPostgresChanges(
        "INSERT", "public", "org_messages", "conversation_id=eq." + conversationId,
        [onMessage = std::move(onMessage)](const supabase::PostgresChange& change) {
          if (change.newRecord.is_object() && !change.newRecord.empty())
            onMessage(OrgMessage::fromJson(change.newRecord));
        });
    // The channel calls a copy of its handler each time, so the count is shared.
    channel->subscribe([log = logChannelTrouble("watchConversation"),
                        joins = std::make_shared<int>(0), onRejoined = std::move(onRejoined)](
                           supabase::ChannelStatus status, const std::string& message) {
      log(status, message);
      // The first join makes the count 1 and stays silent; the second makes it 2 and calls
      // onRejoined. The increment stands before the test of onRejoined, and errors or timeouts
      // don't count as joins.
      if (status == supabase::ChannelStatus::kSubscribed && ++*joins > 1 && onRejoined)
        onRejoined();
    });
    return channel;
  } catch (...) {
    logFailure("watchConversation");
  }
  return nullptr;
}

// The organization is fixed in the channel's name and filter at the time of the call. After a
// switch, the caller has to stop this channel and watch again.
OrgMessagingService::Channel OrgMessagingService::watchInbox(std::function<void()> onChange) {
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) return nullptr;
  try {
    auto channel = SupaLoom::client()->realtime().channel("org-inbox-" + *org + "-" +
                                                          std::to_string(++nextChannel_));
    // "*" takes inserts, updates and deletes alike. The callback gets no details of the change, so
    // the caller has to reload what it shows.
    channel->onPostgresChanges("*", "public", "org_conversations", "organization_id=eq." + *org,
                               [onChange](const supabase::PostgresChange&) { onChange(); });
    // Nothing of a gap is replayed, so joining again after a drop counts as a change.
    channel->subscribe([log = logChannelTrouble("watchInbox"), joins = std::make_shared<int>(0),
                        onChange](supabase::ChannelStatus status, const std::string& message) {
      log(status, message);
      if (status == supabase::ChannelStatus::kSubscribed && ++*joins > 1 && onChange) onChange();
    });
    return channel;
  } catch (...) {
    logFailure("watchInbox");
  }
  return nullptr;
}

// Accepts null, so the result of a watch that failed can be passed in unchecked.
void OrgMessagingService::stopWatching(const Channel& channel) {
  if (!channel) return;
  try {
    channel->unsubscribe();
  } catch (...) {
    logFailure("stopWatching");
  }
}

base::Future<std::vector<OrgMember>> OrgMessagingService::listMembers() {
  std::vector<OrgMember> members;
  const auto org = AuthService::instance().currentOrganizationId();
  if (!org) co_return members;
  try {
    const base::Json rows = co_await SupaLoom::client()
                                ->from("organization_members")
                                .select("user_id, role")
                                .eq("organization_id", *org)
                                .list();
    const auto self = signedInUserId();
    std::vector<base::Json> ids;
    for (const auto& row : rows) {
      OrgMember m{.userId = textOfJson(row, "user_id"),
                  .displayName = "Teammate",
                  .role = textOfJson(row, "role")};
      // When nobody is signed in, `self` is none and equals no id, so no one is left out.
      if (m.userId == self) continue;
      // Only an absent or null role becomes "member"; a role stored as empty text stays empty.
      if (m.role.empty() && (!row.contains("role") || row.at("role").is_null())) m.role = "member";
      // Copied here because `m` is moved from on the next step.
      ids.push_back(m.userId);
      members.push_back(std::move(m));
    }
    if (members.empty()) co_return members;
    std::map<std::string, std::string> names;
    // Has its own try so that a failed name lookup doesn't reach the outer catch, which would
    // empty the member list.
    try {
      const base::Json profiles = co_await SupaLoom::client()
                                      ->from("user_profiles")
                                      .select("id, display_name")
                                      .in("id", ids)
                                      .list();
      for (const auto& p : profiles) {
        std::string name = trimText(textOfJson(p, "display_name"));
        if (!name.empty()) names[textOfJson(p, "id")] = std::move(name);
      }
    } catch (...) {
      // Without names everyone is a "Teammate".
    }
    for (auto& m : members)
      if (auto it = names.find(m.userId); it != names.end()) m.displayName = it->second;
  } catch (...) {
    logFailure("listMembers");
    members.clear();
  }
  co_return members;
}

// Collects the distinct ids, asks the backend only for those not in the cache, then answers from
// the cache. With a cached, the ids {a, a, "", b} are requested as a and b, and only b is looked
// up.
base::Future<std::map<std::string, std::string>> OrgMessagingService::authorNames(
    std::vector<std::string> userIds) {
  forgetNamesOnAccountChange();
  std::vector<std::string> requested;
  std::vector<std::string> missing;
  for (auto& id : userIds) {
    if (id.empty() || std::find(requested.begin(), requested.end(), id) != requested.end())
      continue;
    requested.push_back(id);
    if (!names_.contains(id)) missing.push_back(id);
  }
  if (!missing.empty()) {
    try {
      // Copied before the wait, since an account change during it alters namesOwner_; comparing
      // the two afterwards shows whether the answer still applies.
      const std::string owner = namesOwner_;
      const base::Json rows = co_await SupaLoom::client()
                                  ->from("user_profiles")
                                  .select("id, display_name")
                                  .in("id", std::vector<base::Json>(missing.begin(), missing.end()))
                                  .list();
      // An answer for an account that has since been left is not kept.
      forgetNamesOnAccountChange();
      if (owner == namesOwner_) {
        std::set<std::string> found;
        for (const auto& row : rows) {
          const std::string id = textOfJson(row, "id");
          if (id.empty()) continue;
          found.insert(id);
          std::string name = trimText(textOfJson(row, "display_name"));
          if (!name.empty()) names_[id] = std::move(name);
        }
        const auto self = signedInUserId();
        const bool selfMissing =
            self && std::find(missing.begin(), missing.end(), *self) != missing.end();
        // The user's own account can supply a name that the profile lacks, but a profile name
        // wins.
        if (selfMissing && !names_.contains(*self))
          if (auto own = _selfDisplayName()) names_[*self] = *own;
        // An empty entry marks an id as looked up without a name, so it isn't asked for again;
        // try_emplace leaves real names alone. An id with no row gets no entry and is asked for
        // next time, except the user's own.
        for (const auto& id : missing)
          if (found.contains(id) || (selfMissing && id == *self)) names_.try_emplace(id, "");
      }
    } catch (...) {
      logFailure("authorNames");
    }
  }
  // Built from the cache even after a failed lookup, so names already known are still returned.
  // Empty entries are left out.
  std::map<std::string, std::string> result;
  for (const auto& id : requested)
    if (auto it = names_.find(id); it != names_.end() && !it->second.empty())
      result[id] = it->second;
  co_return result;
}

std::optional<std::string> OrgMessagingService::_selfDisplayName() const {
  if (!SupaLoom::isInitialized()) return std::nullopt;
  const auto& user = SupaLoom::client()->auth().currentUser();
  if (!user) return std::nullopt;
  // The keys are tried in this order, and a value that is blank or not text passes to the next
  // one.
  for (const char* key : {"full_name", "name", "display_name"}) {
    if (!user->userMetadata.is_object()) break;
    const auto it = user->userMetadata.find(key);
    if (it == user->userMetadata.end() || !it->is_string()) continue;
    std::string name = trimText(it->get<std::string>());
    if (!name.empty()) return name;
  }
  const auto at = user->email.find('@');
  if (at != std::string::npos) return user->email.substr(0, at);
  return std::nullopt;
}

// False when signed out, so a message with an empty author is not taken for the user's own.
bool OrgMessagingService::isMine(const OrgMessage& message) const {
  const auto self = signedInUserId();
  return self && message.authorUserId == *self;
}

// Id "7" with title "Team" gives "/messages/7?title=Team". Trimming only decides whether a title
// is added; the title itself is encoded with its outer blanks.
std::string orgConversationPath(const std::string& conversationId, const std::string& title) {
  std::string path = "/messages/" + ui::encodePathComponent(conversationId);
  if (!trimText(title).empty()) path += "?title=" + ui::encodeQueryComponent(title);
  return path;
}

}  // namespace app
