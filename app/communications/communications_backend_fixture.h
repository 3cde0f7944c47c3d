// What the messenger and phone-time screen tests share: a signed-in owner of a fresh organization
// on the local backend, members in sessions of their own, and the screens under a router that
// also knows the conversation page.
#pragma once

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "app/communications/org_conversation_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/services/notify/notify_test_fixture.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/layout/frame_layout.h"
#include "engine/router/router.h"
#include "engine/router/router_view.h"
#include "engine/testing/widget_tester.h"
#include "engine/widgets/app.h"

namespace app::testing {

// Another signed-in session of the organization: a second app instance's backend client.
struct MemberSession {
  std::shared_ptr<supabase::SupabaseClient> client;
  std::string userId;
  std::string email;

  base::Json rpc(const std::string& name, base::Json params = base::Json::object()) const {
    return supabase::testing::wait(client->rpc(name, std::move(params)));
  }
  std::string post(const std::string& conversationId, const std::string& body) const {
    return rpc("post_org_message", {{"p_conversation_id", conversationId}, {"p_body", body}})
        .at("id")
        .get<std::string>();
  }
};

class CommunicationsBackendTest : public NotifyBackendTest {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    NotifyBackendTest::SetUp();
    if (!env_) return;
    self_ = SupaLoom::client()->auth().currentUser()->id;
  }
  void TearDown() override {
    for (auto& s : members_) s.client->dispose();
    NotifyBackendTest::TearDown();
  }

  // A member of the organization in a session of its own; an empty name: no profile name.
  MemberSession member(const std::string& name, const std::string& role = "member") {
    MemberSession s{supabase::SupabaseClient::create(env_->url, env_->anonKey), "",
                    supabase::testing::uniqueEmail("screens")};
    const auto signedUp = supabase::testing::wait(s.client->auth().signUp(s.email, kPassword));
    EXPECT_TRUE(signedUp.session);
    s.userId = signedUp.session->user.id;
    sql("insert into public.organization_members (organization_id, user_id, role) "
        "values ($1::uuid, $2::uuid, $3)",
        {orgId_, s.userId, role});
    if (!name.empty())
      sql("insert into public.user_profiles (id, display_name) values ($1::uuid, $2) "
          "on conflict (id) do update set display_name = excluded.display_name",
          {s.userId, name});
    members_.push_back(s);
    return s;
  }

  // The screen at "/", with "/messages/:conversationId" beside it.
  void show(ui::WidgetTester& t, std::function<ui::Widget()> screen,
            ui::Brightness brightness = ui::Brightness::light) {
    ui::RouterConfig config;
    config.routes = {
        {"Home", "/", [screen](ui::BuildContext&, const ui::RouterState&) { return screen(); }},
        {"OrgConversation", "/messages/:conversationId",
         [](ui::BuildContext&, const ui::RouterState& s) {
           auto title = s.queryParameters.find("title");
           return ui::make<OrgConversationScreen>(s.pathParameters.at("conversationId"),
                                                  title == s.queryParameters.end()
                                                      ? std::nullopt
                                                      : std::optional<std::string>(title->second));
         }},
    };
    router_ = std::make_shared<ui::Router>(std::move(config));
    t.pumpWidget(ui::App({
        .theme = WexloomTheme::forBrightness(ui::Brightness::light).toThemeData(),
        .darkTheme = WexloomTheme::forBrightness(ui::Brightness::dark).toThemeData(),
        .themeMode =
            brightness == ui::Brightness::dark ? ui::ThemeMode::dark : ui::ThemeMode::light,
        .localizationsDelegates = AppLocalizations::delegates(),
        .navigatorBuilder =
            [r = router_](ui::BuildContext&) { return ui::RouterView({.router = r}); },
    }));
  }

  // A picture of what the tester shows, for a developer to look at (BALTRUNE_SHOTS_DIR, else a
  // temporary folder).
  static void picture(ui::WidgetTester& t, const std::string& name) {
    const char* dir = std::getenv("BALTRUNE_SHOTS_DIR");
    const std::string folder = dir && *dir ? dir : ::testing::TempDir();
    t.pumpAndSettle();
    EXPECT_TRUE(ui::EngineLayout::of(t.binding())->tree().writePng(folder + "/" + name + ".png"));
  }

  std::string self_;
  std::vector<MemberSession> members_;
  std::shared_ptr<ui::Router> router_;
};

}  // namespace app::testing
