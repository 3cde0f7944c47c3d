// The team messenger against the local backend: two app sessions of one organization talking
// live, a third member kept out of their direct conversation, unread counts, member and author
// names, and long messages.
#include <glib.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/services/notify/notify_test_fixture.h"
#include "app/services/notify/org_messaging_service.h"
#include "app/services/testing/row_capped_test.h"
#include "app/utils/unicode_text.h"
#include "platform/supabase/realtime.h"

namespace app {
namespace {

using supabase::testing::wait;

// Polls the default GLib main context on the test's own thread until the condition holds, so
// callbacks may write to a test's local variables without a lock. The condition is looked at
// before the clock: one that already holds returns true without a single iteration, and the effect
// of the last iteration is still seen before the deadline gives false.
bool runUntil(const std::function<bool()>& done,
              std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // FALSE keeps the iteration from blocking when nothing is pending, since a blocking one could
    // sleep past the deadline. The one-millisecond sleep after it keeps the wait from spinning at
    // full load.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// Lets deliveries that are still under way arrive.
void settle() {
  // The condition never holds, so this runs the loop for the full 700 ms and the result means
  // nothing. It belongs before a check that something did not arrive or arrived just once; without
  // it such a check could pass merely by being early.
  runUntil([] { return false; }, std::chrono::milliseconds(700));
}

// Another session of the app: its own backend client, signed in as a member of the organization.
struct Session {
  // Copies of a Session share this client. The fixture keeps one copy for TearDown and the test
  // holds another, so disposing the fixture's copy ends the test's session too.
  std::shared_ptr<supabase::SupabaseClient> client;
  std::string userId;
  std::string email;

  base::Json rpc(const std::string& name, base::Json params = base::Json::object()) const {
    return wait(client->rpc(name, std::move(params)));
  }
  // Any std::exception from the call counts as a refusal, whatever its text. A call that succeeds
  // gives false, even if it returned nothing of use.
  bool refused(const std::string& name, base::Json params) const {
    try {
      rpc(name, std::move(params));
      return false;
    } catch (const std::exception&) {
      return true;
    }
  }
  // The new rows of a conversation, as the conversation feed carries them.
  std::shared_ptr<supabase::RealtimeChannel> watch(const std::string& conversationId,
                                                   std::vector<std::string>& ids) const {
    // The subscription starts here but is not yet live on return: callers wait for joined() before
    // they post, or the first rows could be missed. The ids vector is captured by reference, so it
    // has to outlive the deliveries.
    auto channel = client->realtime().channel("org-messages-" + conversationId + "-" + userId);
    channel->onPostgresChanges("INSERT", "public", "org_messages",
                               "conversation_id=eq." + conversationId,
                               [&ids](const supabase::PostgresChange& c) {
                                 ids.push_back(c.newRecord.at("id").get<std::string>());
                               });
    channel->subscribe();
    return channel;
  }
};

// The signed-in user of the base fixture plays the app through the OrgMessagingService singleton,
// while member() adds further people, each with a separate client, who talk to the backend
// directly. The member password is public because the peer test is a plain TEST outside this class
// and signs in with it.
class Messenger : public testing::NotifyBackendTest {
 public:
  // What member sessions sign in with, the other process's too.
  static constexpr const char* kMemberPassword = kPassword;

 protected:
  void SetUp() override {
    NotifyBackendTest::SetUp();
    // Without a backend environment there is no signed-in user whose id could be read below.
    if (!env_) return;
    self_ = SupaLoom::client()->auth().currentUser()->id;
  }
  void TearDown() override {
    // The extra clients go before the base fixture takes down what it set up. With no members the
    // loop does nothing.
    for (auto& s : sessions_) s.client->dispose();
    NotifyBackendTest::TearDown();
  }

  // A member of the organization in a session of its own; no name: no profile name.
  Session member(const std::string& name, const std::string& role = "member") {
    Session s{supabase::SupabaseClient::create(env_->url, env_->anonKey), "",
              supabase::testing::uniqueEmail("messenger")};
    const auto signedUp = wait(s.client->auth().signUp(s.email, kMemberPassword));
    EXPECT_TRUE(signedUp.session);
    s.userId = signedUp.session->user.id;
    // The membership is written straight to the database, so no invitation flow is involved and
    // the test can choose any role.
    sql("insert into public.organization_members (organization_id, user_id, role) "
        "values ($1::uuid, $2::uuid, $3)",
        {orgId_, s.userId, role});
    setName(s.userId, name);
    sessions_.push_back(s);
    return s;
  }
  // An upsert, so it serves both the first name and a later rename. An empty string is stored as
  // NULL through nullif: the profile row then exists but has no display name.
  void setName(const std::string& userId, const std::string& name) {
    sql("insert into public.user_profiles (id, display_name) values ($1::uuid, nullif($2, '')) "
        "on conflict (id) do update set display_name = excluded.display_name",
        {userId, name});
  }
  std::size_t notices(const std::string& userId, const std::string& messageId) {
    // The count is cast to text for sqlValue, and zero rows still give "0", so the conversion to a
    // number has something to parse.
    return std::stoul(
        sqlValue("select count(*)::text from public.in_app_notifications where user_id = $1::uuid "
                 "and notification_type = 'org_message' and data->>'message_id' = $2",
                 {userId, messageId}));
  }

  std::string self_;
  std::vector<Session> sessions_;
};

TEST_F(Messenger, ADirectConversationIsLiveForItsPairAndHiddenFromAThirdMember) {
  auto& app = OrgMessagingService::instance();
  const Session bo = member("Bo");
  const Session cy = member("Cy");

  const auto direct = wait(app.ensureDirect(bo.userId));
  ASSERT_TRUE(direct);
  // Bo asks for the conversation from the other end and gets the same id, so the pair has one
  // conversation whichever side opens it. The next check shows that asking again from the same
  // side makes no second one either.
  EXPECT_EQ(bo.rpc("ensure_direct_conversation", {{"p_other_user_id", self_}}), *direct);
  EXPECT_EQ(wait(app.ensureDirect(bo.userId)), direct);

  std::vector<OrgMessage> mine;
  int inboxEvents = 0;
  auto channel = app.watchConversation(*direct, [&](const OrgMessage& m) { mine.push_back(m); });
  auto inbox = app.watchInbox([&] { ++inboxEvents; });
  std::vector<std::string> bos, cys, cysTeam;
  auto boChannel = bo.watch(*direct, bos);
  auto cyChannel = cy.watch(*direct, cys);
  const auto team = wait(app.ensureTeam());
  ASSERT_TRUE(team);
  // A control for the negative checks: Cy's empty direct feed proves something only if Cy's
  // connection demonstrably delivers, which the team message shows later on.
  auto cyTeamChannel = cy.watch(*team, cysTeam);
  std::vector<std::string> cysInbox;
  auto cyInbox = cy.client->realtime().channel("org-inbox-" + orgId_ + "-" + cy.userId);
  // The filter names only the organization, so nothing in the subscription itself leaves out the
  // pair's conversation; keeping it from Cy is up to the backend. The "*" also covers deletions,
  // whose new record may lack an id, hence value() with a default instead of at().
  cyInbox->onPostgresChanges(
      "*", "public", "org_conversations", "organization_id=eq." + orgId_,
      [&](const supabase::PostgresChange& c) { cysInbox.push_back(c.newRecord.value("id", "")); });
  cyInbox->subscribe();
  ASSERT_TRUE(channel && inbox);
  EXPECT_EQ(channel->name().rfind("org-messages-" + *direct + "-", 0), 0u);
  // All six channels must be joined before the first post. A message sent earlier could miss a
  // feed, and then an empty list would say nothing about access.
  ASSERT_TRUE(runUntil([&] {
    return channel->joined() && inbox->joined() && boChannel->joined() && cyChannel->joined() &&
           cyTeamChannel->joined() && cyInbox->joined();
  }));

  const auto sent = wait(app.post("Van keys are at the desk", *direct));
  ASSERT_TRUE(sent);
  EXPECT_TRUE(app.isMine(*sent));
  const std::string reply =
      bo.rpc("post_org_message", {{"p_conversation_id", *direct}, {"p_body", "Got them"}})
          .at("id")
          .get<std::string>();
  // The message lists must hold exactly two entries, but the inbox count is a lower bound, as one
  // post may change a conversation row more than once.
  ASSERT_TRUE(runUntil([&] { return mine.size() == 2 && bos.size() == 2 && inboxEvents >= 2; }));
  // Cy hears the team channel, so anything meant for Cy would have come by then.
  const std::string marker =
      bo.rpc("post_org_message", {{"p_conversation_id", *team}, {"p_body", "Team news"}})
          .at("id")
          .get<std::string>();
  ASSERT_TRUE(runUntil([&] { return cysTeam.size() == 1; }));
  // Time for a late duplicate or a stray delivery to Cy to show up before the exact counts below.
  settle();
  ASSERT_EQ(mine.size(), 2u) << "each message once";
  EXPECT_EQ(mine[0].id, sent->id);
  EXPECT_EQ(mine[1].id, reply);
  EXPECT_EQ(mine[1].body, "Got them");
  EXPECT_EQ(mine[1].authorUserId, bo.userId);
  EXPECT_FALSE(app.isMine(mine[1]));
  EXPECT_EQ(bos, (std::vector<std::string>{sent->id, reply}));
  EXPECT_TRUE(cys.empty());
  EXPECT_EQ(cysTeam, std::vector<std::string>{marker});
  // The team channel's change (and perhaps its creation), never the pair's.
  EXPECT_NE(std::find(cysInbox.begin(), cysInbox.end(), *team), cysInbox.end());
  EXPECT_EQ(std::find(cysInbox.begin(), cysInbox.end(), *direct), cysInbox.end());

  // The notices go to the conversation's other member only.
  EXPECT_EQ(notices(bo.userId, sent->id), 1u);
  EXPECT_EQ(notices(cy.userId, sent->id), 0u);
  EXPECT_EQ(notices(self_, sent->id), 0u);
  // Bo wrote the team message, so both other members get a notice, Cy and the signed-in user. The
  // direct message above gave one to Bo alone.
  EXPECT_EQ(notices(cy.userId, marker), 1u);
  EXPECT_EQ(notices(self_, marker), 1u);
  // The brackets around the later ->> terms are needed: in PostgreSQL || and ->> bind equally and
  // group from the left, so without them the text would be joined to data before the key is looked
  // up. The query must yield one row, which holds because the reply has a single recipient.
  EXPECT_EQ(sqlValue("select data->>'body' || '|' || (data->>'author_user_id') || '|' || "
                     "(data->>'conversation_id') from public.in_app_notifications "
                     "where data->>'message_id' = $1",
                     {reply}),
            "Got them|" + bo.userId + "|" + *direct);

  // Cy cannot list, read, post to, mark or open the pair's conversation, nor one with themself.
  const base::Json cysList = cy.rpc("list_org_conversations");
  EXPECT_EQ(cysList.size(), 1u) << "the team channel only";
  for (const auto& row : cysList) EXPECT_NE(row.at("id"), *direct) << row.dump();
  // A select on rows the caller may not see comes back empty and raises nothing, so the two table
  // reads are checked for emptiness, while the function calls after them are checked for an error.
  EXPECT_TRUE(
      wait(cy.client->from("org_messages").select("*").eq("conversation_id", *direct).list())
          .empty());
  EXPECT_TRUE(
      wait(cy.client->from("org_conversations").select("*").eq("id", *direct).list()).empty());
  EXPECT_TRUE(cy.refused("post_org_message", {{"p_conversation_id", *direct}, {"p_body", "hi"}}));
  EXPECT_TRUE(cy.refused("mark_org_conversation_read", {{"p_conversation_id", *direct}}));
  EXPECT_TRUE(cy.refused("ensure_direct_conversation", {{"p_other_user_id", cy.userId}}));
  EXPECT_EQ(wait(app.ensureDirect(self_)), std::nullopt);
  EXPECT_EQ(wait(app.ensureDirect("00000000-0000-0000-0000-000000000001")), std::nullopt);
  // Two is the opening message plus Bo's reply, so Cy's refused post left no row behind.
  EXPECT_EQ(sqlValue("select count(*)::text from public.org_messages where conversation_id = "
                     "$1::uuid",
                     {*direct}),
            "2");

  // Both sides list it under the other's name.
  bool listed = false;
  const std::vector<OrgConversation> conversations = wait(app.listConversations());
  for (const auto& c : conversations)
    if (c.id == *direct) {
      // Without this flag the checks in the loop would pass unnoticed if the conversation were
      // missing from the list.
      listed = true;
      EXPECT_TRUE(c.isDirect());
      EXPECT_EQ(c.displayTitle(), "Bo");
      EXPECT_EQ(c.lastMessagePreview, "Got them");
    }
  EXPECT_TRUE(listed);

  app.stopWatching(channel);
  app.stopWatching(inbox);
  // Bo's feed is still open, so its third id proves that the message went out. The app's own list
  // staying at two is then due to stopWatching and not to a slow delivery.
  wait(app.post("After closing", *direct));
  ASSERT_TRUE(runUntil([&] { return bos.size() == 3; }));
  settle();
  EXPECT_EQ(mine.size(), 2u);
}

// The other app instance: a process of its own, signed in as the member the environment names.
// It watches the conversation, answers the first message of someone else, and reports every
// message its feed delivered.
constexpr const char* kPeerEmail = "BALTRUNE_MESSENGER_PEER_EMAIL";
constexpr const char* kPeerConversation = "BALTRUNE_MESSENGER_PEER_CONVERSATION";
constexpr const char* kPeerOrganization = "BALTRUNE_MESSENGER_PEER_ORGANIZATION";

// The child half of the two-process test. In an ordinary run the variable is absent and it skips;
// the parent starts the same binary with this test as filter. It reports over stdout: "ready" once
// it listens, then a "seen" line with the id of each delivery, then "done".
TEST(MessengerPeer, AnswersTheFirstMessageItHears) {
  const char* email = std::getenv(kPeerEmail);
  // The parent sets all three variables together, so the e-mail alone tells whether this process
  // is the child, and the other two are read without a check.
  if (!email) GTEST_SKIP() << "run by Messenger.TwoAppInstances...";
  const auto env = supabase::testing::BackendEnv::fromEnvironment();
  ASSERT_TRUE(env);
  SupaLoom::reinitialize(env->anonKey, env->url);
  ASSERT_TRUE(wait(SupaLoom::client()->auth().signInWithPassword(email, Messenger::kMemberPassword))
                  .session);
  // No fixture runs in this process, so the client, the sign-in and the organization context are
  // set up by hand here and cleared again at the end.
  AuthService::instance().setOrganizationContext(
      OrganizationContext{.organizationId = std::getenv(kPeerOrganization), .role = "member"});
  const std::string conversation = std::getenv(kPeerConversation);

  auto& app = OrgMessagingService::instance();
  std::vector<OrgMessage> seen;
  auto channel =
      app.watchConversation(conversation, [&](const OrgMessage& m) { seen.push_back(m); });
  ASSERT_TRUE(channel);
  // "ready" may be printed only after the join, because the parent posts as soon as it reads that
  // line.
  ASSERT_TRUE(runUntil([&] { return channel->joined(); }));
  std::printf("ready\n");
  // Stdout is a pipe here and therefore fully buffered. Without the flush the line would stay in
  // this process while the parent waits for it.
  std::fflush(stdout);
  ASSERT_TRUE(runUntil([&] { return !seen.empty(); }));
  EXPECT_FALSE(app.isMine(seen[0]));
  const auto reply = wait(app.post("Got them", conversation));
  ASSERT_TRUE(reply);
  // The second message is this process's own reply coming back through the feed. The pause after
  // it lets duplicates arrive, so that they end up in the report.
  ASSERT_TRUE(runUntil([&] { return seen.size() >= 2; }));
  settle();
  for (const auto& m : seen) std::printf("seen %s\n", m.id.c_str());
  std::printf("done\n");
  std::fflush(stdout);
  app.stopWatching(channel);
  AuthService::instance().setOrganizationContext(std::nullopt);
  SupaLoom::dispose();
}

// Two app instances in two processes, each with its own backend client, service and realtime
// socket: each sees the other's message live, and once.
TEST_F(Messenger, TwoAppInstancesSeeEachOthersMessageLiveOnce) {
  auto& app = OrgMessagingService::instance();
  const Session bo = member("Bo");
  const auto direct = wait(app.ensureDirect(bo.userId));
  ASSERT_TRUE(direct);
  std::vector<OrgMessage> mine;
  auto channel = app.watchConversation(*direct, [&](const OrgMessage& m) { mine.push_back(m); });
  ASSERT_TRUE(runUntil([&] { return channel->joined(); }));

  // A copy of the environment, so the parent's own stays unchanged. g_environ_setenv may move the
  // array, which is why its result is assigned back each time; g_strfreev releases it after the
  // spawn.
  gchar** envp = g_get_environ();
  envp = g_environ_setenv(envp, kPeerEmail, bo.email.c_str(), TRUE);
  envp = g_environ_setenv(envp, kPeerConversation, direct->c_str(), TRUE);
  envp = g_environ_setenv(envp, kPeerOrganization, orgId_.c_str(), TRUE);
  std::string self = "/proc/self/exe";
  std::vector<char> exe(4096);
  // readlink writes no terminating zero. The buffer starts zero-filled and at most 4095 of its
  // 4096 bytes are offered, so a zero always follows the path. On failure n is -1, which the next
  // check catches.
  const ssize_t n = readlink(self.c_str(), exe.data(), exe.size() - 1);
  ASSERT_GT(n, 0);
  std::string filter = "--gtest_filter=MessengerPeer.AnswersTheFirstMessageItHears";
  gchar* argv[] = {exe.data(), filter.data(), nullptr};
  GPid pid = 0;
  gint out = -1;
  GError* error = nullptr;
  // DO_NOT_REAP_CHILD leaves the exit status for waitpid below; GLib would otherwise detach the
  // child and the status would be lost. Only stdout gets a pipe.
  ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, argv, envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                       nullptr, &pid, nullptr, &out, nullptr, &error))
      << (error ? error->message : "");
  g_strfreev(envp);
  // The pipe is read from inside runUntil, so a blocking read would stop the main loop, and with
  // it the parent's own message feed, until the child spoke again.
  fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
  std::string said;
  // Takes whatever is in the pipe, then searches all text gathered so far. A line that comes in
  // two pieces, "rea" and then "dy\n", is therefore still found. No data, end of file and an error
  // all end the reading loop.
  const auto heard = [&](const std::string& line) {
    char buffer[4096];
    for (ssize_t got; (got = read(out, buffer, sizeof buffer)) > 0;) said.append(buffer, got);
    return said.find(line) != std::string::npos;
  };

  EXPECT_TRUE(runUntil([&] { return heard("ready\n"); }, std::chrono::seconds(30))) << said;
  const auto sent = wait(app.post("Van keys are at the desk", *direct));
  ASSERT_TRUE(sent);
  // The main loop keeps turning during this wait, so the child's reply reaches the parent's own
  // feed as well.
  EXPECT_TRUE(runUntil([&] { return heard("done\n"); }, std::chrono::seconds(30))) << said;
  int status = 0;
  waitpid(pid, &status, 0);
  g_spawn_close_pid(pid);
  close(out);
  // A failed expectation in the child gives a non-zero exit status, so its failures surface here
  // together with its output. WEXITSTATUS has a meaning only after WIFEXITED.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  settle();
  app.stopWatching(channel);

  ASSERT_EQ(mine.size(), 2u) << "each message once";
  EXPECT_EQ(mine[0].id, sent->id);
  EXPECT_EQ(mine[1].authorUserId, bo.userId);
  EXPECT_EQ(mine[1].body, "Got them");
  // The three lines must follow each other directly, so another id between the two messages, or
  // after the reply, breaks the match.
  EXPECT_NE(said.find("seen " + sent->id + "\nseen " + mine[1].id + "\ndone\n"), std::string::npos)
      << said;
}

TEST_F(Messenger, ListingMakesTheTeamChannelAndCountsEachCallersUnread) {
  auto& app = OrgMessagingService::instance();
  EXPECT_EQ(sqlValue("select count(*)::text from public.org_conversations where "
                     "organization_id = $1::uuid",
                     {orgId_}),
            "0");
  const Session bo = member("Bo");
  const auto direct = wait(app.ensureDirect(bo.userId));
  const auto job = wait(app.ensureJob(newJob(newClient({}))));
  const auto team = bo.rpc("ensure_org_team_conversation").get<std::string>();
  ASSERT_TRUE(direct && job);
  // The two conversations get different numbers, 12 and 9, so counts given to the wrong
  // conversation would show.
  for (int i = 0; i < 12; ++i)
    bo.rpc("post_org_message",
           {{"p_conversation_id", team}, {"p_body", "team " + std::to_string(i)}});
  for (int i = 0; i < 9; ++i)
    bo.rpc("post_org_message",
           {{"p_conversation_id", *direct}, {"p_body", "dm " + std::to_string(i)}});
  wait(app.post("my own does not count", *job));

  // Keyed by kind, which works because this test has one conversation of each kind; a second of
  // the same kind would overwrite the first.
  const auto unread = [&] {
    std::map<std::string, int> counts;
    const std::vector<OrgConversation> listed = wait(app.listConversations());
    for (const auto& c : listed) counts[c.kind] = c.unreadCount;
    return counts;
  };
  EXPECT_EQ(unread(), (std::map<std::string, int>{{"org", 12}, {"direct", 9}, {"job", 0}}));
  // The writer has read their own; the reader's marks are theirs alone.
  std::map<std::string, int> bosCounts;
  const base::Json bosList = bo.rpc("list_org_conversations");
  for (const auto& row : bosList)
    bosCounts[row.at("kind").get<std::string>()] = row.at("unread_count").get<int>();
  EXPECT_EQ(bosCounts, (std::map<std::string, int>{{"org", 0}, {"direct", 0}, {"job", 1}}));

  // Only the team channel is marked: its 12 drops to 0 while the direct conversation keeps its 9.
  wait(app.markRead(team));
  EXPECT_EQ(unread(), (std::map<std::string, int>{{"org", 0}, {"direct", 9}, {"job", 0}}));
  EXPECT_EQ(sqlValue("select count(*)::text from public.org_conversations where "
                     "organization_id = $1::uuid and kind = 'org'",
                     {orgId_}),
            "1");
}

TEST_F(Messenger, MembersAndAuthorNamesAreAskedOnceAndForgottenOnAnAccountSwitch) {
  auto& app = OrgMessagingService::instance();
  // The blanks around the name are deliberate: the expected value further down is the trimmed "Bo
  // Lind".
  const Session bo = member("  Bo Lind ", "admin");
  const Session nameless = member("");

  // The signed-in user is left out; the rows come in the backend's order.
  std::map<std::string, std::string> members;
  const std::vector<OrgMember> listed = wait(app.listMembers());
  for (const auto& m : listed) members[m.userId] = m.displayName + "/" + m.role;
  EXPECT_EQ(members, (std::map<std::string, std::string>{{bo.userId, "Bo Lind/admin"},
                                                         {nameless.userId, "Teammate/member"}}));

  const std::string stranger = "00000000-0000-0000-0000-000000000002";
  // The list mixes a repeated id, an empty one, an unknown one and a member with no name. Only Bo
  // and the signed-in user come back: an id without a name is left out of the map, whereas
  // listMembers shows the nameless member as "Teammate".
  const std::vector<std::string> ids = {bo.userId, nameless.userId, self_, "", bo.userId, stranger};
  using Names = std::map<std::string, std::string>;
  // The signed-in user's expected name is the part of their e-mail address before the @.
  const std::string ownName = sqlValue(
      "select split_part(email, '@', 1) from auth.users "
      "where id = $1::uuid",
      {self_});
  EXPECT_EQ(wait(app.authorNames(ids)), (Names{{bo.userId, "Bo Lind"}, {self_, ownName}}));

  // Answers are kept, names or none: new profile names are not asked for again.
  setName(bo.userId, "Robert");
  setName(nameless.userId, "Named later");
  EXPECT_EQ(wait(app.authorNames(ids)), (Names{{bo.userId, "Bo Lind"}, {self_, ownName}}));

  // Another account in another organization starts with no names.
  signUpOwner("messenger-next", "Next Co");
  // Had the earlier answers survived the switch, "Bo Lind" would still be returned here. The
  // member list is empty because the new owner is alone and is left out of it.
  EXPECT_EQ(wait(app.authorNames({bo.userId})), Names{});
  EXPECT_TRUE(wait(app.listMembers()).empty());
}

using MessengerRowCap = testing::RowCapped<Messenger>;

// A conversation longer than one answer of the server holds is listed whole, oldest first.
TEST_F(MessengerRowCap, AConversationPastTheRowCapIsListedWhole) {
  auto& app = OrgMessagingService::instance();
  const auto team = wait(app.ensureTeam());
  ASSERT_TRUE(team);
  std::vector<std::string> bodies;
  for (int i = 0; i < pastCap(); ++i) {
    bodies.push_back("note " + std::to_string(i));
    // Each post is awaited before the next, which fixes the order. Comparing whole lists of
    // numbered bodies then reveals a gap, a repeat or a swap where pages of the answer meet.
    ASSERT_TRUE(wait(app.post(bodies.back(), *team)));
  }
  const auto messages = wait(app.listMessages(*team));
  std::vector<std::string> listed;
  for (const auto& m : messages) listed.push_back(m.body);
  EXPECT_EQ(listed, bodies);
}

TEST_F(Messenger, ATenThousandCharacterMessageWithEmojiArrivesWhole) {
  auto& app = OrgMessagingService::instance();
  const auto team = wait(app.ensureTeam());
  ASSERT_TRUE(team);
  std::string body;
  // The emoji is a joined sequence of five code points in 17 bytes, so three rounds add 25 bytes
  // and 13 code points. The loop ends at 20,000 bytes with 10,400 code points, enough for the cut
  // to 9,999 below to shorten the list and never pad it with empty strings.
  for (int i = 0; body.size() < 20000; ++i) body += i % 3 == 0 ? "👷🏽‍♀️" : "abc ";
  // 10,000 characters exactly, the last an emoji.
  std::vector<std::string> chars = codePoints(body);
  chars.resize(9999);
  chars.push_back("🔧");
  body.clear();
  for (const auto& c : chars) body += c;

  const auto posted = wait(app.post(body, *team));
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->body, body);
  const auto listed = wait(app.listMessages(*team));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].body, body);
  // char_length counts characters and not bytes, so 10,000 here shows that the limit and the
  // storage agree on the unit.
  EXPECT_EQ(sqlValue("select char_length(body)::text from public.org_messages where id = $1::uuid",
                     {posted->id}),
            "10000");
  // The preview is the first 140 characters, not bytes.
  std::string prefix;
  for (std::size_t i = 0; i < 140; ++i) prefix += chars[i];
  const std::vector<OrgConversation> listed2 = wait(app.listConversations());
  ASSERT_EQ(listed2.size(), 1u);
  for (const auto& c : listed2)
    if (c.id == *team) EXPECT_EQ(c.lastMessagePreview, prefix);
  // A text of nothing but white space is not posted, and the caller gets no message back.
  EXPECT_TRUE(wait(app.post(" \n\t ", *team)) == std::nullopt);
}

}  // namespace
}  // namespace app
