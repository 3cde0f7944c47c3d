// The screen of "/LoginPage": sign-in, account creation, password recovery and the way to a
// self-hosted backend.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "app/wexloom/wexloom_model.h"
#include "engine/core/controllers.h"
#include "engine/core/focus.h"
#include "engine/core/text_input.h"
#include "engine/core/widget.h"

namespace app {

class LoginPageWidget;

class LoginPageModel : public WexloomModel<LoginPageWidget> {
 public:
  explicit LoginPageModel(ui::TickerProvider& vsync) : vsync_(vsync) {}
  void initState(ui::BuildContext& context) override;
  void dispose() override;

  std::shared_ptr<ui::TabController> tabController;
  // Create Account tab.
  std::shared_ptr<ui::TextEditingController> emailCreate, passwordCreate;
  std::shared_ptr<ui::FocusNode> emailCreateFocus, passwordCreateFocus;
  bool passwordCreateVisibility = false;
  // Log In tab.
  std::shared_ptr<ui::TextEditingController> email, password;
  std::shared_ptr<ui::FocusNode> emailFocus, passwordFocus;
  bool passwordVisibility = false;

 private:
  ui::TickerProvider& vsync_;
};

inline constexpr const char* kLoginPath = "/LoginPage";
inline constexpr const char* kLoginRouteName = "LoginPage";
inline constexpr int kCreateAccountTab = 0;
inline constexpr int kLogInTab = 1;
// Below this page height (or with the on-screen keyboard up) the logo band and switcher go.
inline constexpr double kCompactHeight = 520;
inline constexpr double kTallHeight = 560;
inline constexpr double kCardMaxWidth = 570;

struct LoginPageProps {
  ui::Key key;
  // The page's own route query; "next" says where to go after sign-in.
  std::map<std::string, std::string> queryParameters;
  // Name the server in use and say when it does not answer (the app's route sets it).
  bool checkServer = false;
};

class LoginPageWidget : public ui::StatefulWidget {
 public:
  explicit LoginPageWidget(LoginPageProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
  LoginPageProps props;
};
ui::Widget LoginPage(LoginPageProps p = {});

}  // namespace app
