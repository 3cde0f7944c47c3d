/*
 * Builds the root of an app as nested scopes: localizations outermost, then the theme, the default
 * text style and the optional page transitions, with the snack-bar host and the navigator inside.
 * Locale and theme are worked out in each build from the props, the window's languages and the
 * platform's brightness. The navigator is made in an inner Builder, so the app's own callbacks get
 * a context from which those scopes can be looked up.
 */
#include "engine/widgets/app.h"

#include "engine/core/binding.h"
#include "engine/core/builders.h"
#include "engine/core/media_query.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace ui {

namespace {
class AppWidget : public StatelessWidget {
 public:
  // The base reads the key before the props are moved from, as bases are initialised before
  // members.
  explicit AppWidget(AppProps p) : StatelessWidget(p.key), props(std::move(p)) {}
  AppProps props;
  Widget build(BuildContext& c) const override {
    const auto& mq = MediaQuery::of(c);
    Locale locale =
        props.locale ? *props.locale
                     : resolveLocale(Binding::instance().metrics().locales, props.supportedLocales);
    auto delegates = props.localizationsDelegates;
    // Comes after the app's own delegates, which keep their places at the front.
    delegates.push_back(EngineLocalizations::delegate());
    const ThemeData& theme =
        themeForMode(props.themeMode, mq.platformBrightness, props.theme, props.darkTheme);
    // The inner builder captures this copy, so it does not depend on the widget's lifetime.
    auto p = props;
    Widget body = Builder({.builder = [p](BuildContext& inner) -> Widget {
      Widget nav =
          p.navigatorBuilder
              ? p.navigatorBuilder(inner)
              : Navigator(
                    {.key = p.navigatorKey,
                     .initialRoutes = {PageRoute([home = p.home](BuildContext&) { return home; },
                                                 RouteSettings{.name = "/"})}});
      if (p.builder) nav = p.builder(inner, nav);
      return ScaffoldMessenger(nav);
    }});
    if (props.pageTransitions) body = PageTransitions(*props.pageTransitions, std::move(body));
    return Localizations(
        {.locale = locale,
         .delegates = std::move(delegates),
         .child = Theme(
             {.data = theme,
              .child = DefaultTextStyle({.style = theme.textTheme.bodyMedium, .child = body})})});
  }
};
}  // namespace

PageTransitionsData fadeUpwardsPageTransitions(base::Duration duration) {
  // Both curves follow one animation, so fade and rise start and end together.
  auto builder = std::make_shared<const RouteTransitionsBuilder>(
      [](BuildContext&, std::shared_ptr<Animation> animation, Widget page) -> Widget {
        auto fade = std::make_shared<CurvedAnimation>(animation, Curves::easeIn);
        auto rise = std::make_shared<CurvedAnimation>(animation, Curves::cubic(0.4, 0, 0.2, 1));
        return FadeTransition(
            {.opacity = fade,
             .child = SlideTransition({.progress = rise,
                                       .position = {Offset{0, 0.04}, Offset{0, 0}},
                                       .child = std::move(page)})});
      });
  return PageTransitionsData{.duration = duration, .builder = std::move(builder)};
}

Widget App(AppProps p) {
  return make<AppWidget>(std::move(p));
}

}  // namespace ui
