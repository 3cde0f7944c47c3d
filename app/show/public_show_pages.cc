/*
 * Store, product and cart pages ask the storefront service for their data as they open, then draw
 * the same notice that the store lives on the web, whatever the answer was. Their states follow
 * one pattern: initState prepares any controllers and starts load(), load() awaits the service and
 * stores the result under setState, and build() ignores it. The notice's arrow, and a back key
 * with nothing to pop, go through one helper that picks the destination. Carts sit apart from this
 * in a process-wide map keyed by a normalized slug.
 */
#include "app/show/public_show_pages.h"

#include "app/services/identity/auth_service.h"
#include "app/show/show_product_kind.h"
#include "app/show/show_storefront_service.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/binding.h"
#include "engine/core/navigator.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

const IconData kNoticeGlobe{0xe80b};

// Pops when there is a page underneath; otherwise goes to /show for a signed-in user and to
// /welcome when currentUser() is empty. The router is asked again at the moment of leaving, so the
// choice doesn't rest on what build() saw.
void leave(BuildContext& context) {
  Router& router = Router::of(context);
  if (router.canPop()) {
    router.pop();
    return;
  }
  router.go(AuthService::instance().currentUser() ? "/show" : "/welcome");
}

// A null pointer means the shared instance; a caller that passes its own service keeps ownership
// and must keep it alive while load() runs.
ShowStorefrontService& serviceOr(ShowStorefrontService* s) {
  return s ? *s : ShowStorefrontService::instance();
}

// Makes the controllers one by one: the vector's fill constructor would copy one shared_ptr n
// times and tie all the fields to the same text.
std::vector<std::shared_ptr<TextEditingController>> controllers(int n) {
  std::vector<std::shared_ptr<TextEditingController>> out;
  for (int i = 0; i < n; ++i) out.push_back(TextEditingController::create(""));
  return out;
}

}  // namespace

// The slug is trimmed and lower-cased before the lookup, so " Acme " and "acme" meet at one key.
// The reference into the map lets the first call for a key store its new cart in place, and later
// calls get that same object. The map is created once and not deleted, so carts stay reachable
// until the process ends.
std::shared_ptr<ShowCart> ShowCartStore::forSlug(const std::string& slug) {
  static auto* carts = new std::map<std::string, std::shared_ptr<ShowCart>>();
  auto& cart = (*carts)[toLowerText(trimText(slug))];
  if (!cart) cart = std::make_shared<ShowCart>();
  return cart;
}

ShowAddressDraft::ShowAddressDraft() : fields(controllers(12)) {}

class ShowWebOnlyNoticeState : public State<ShowWebOnlyNotice> {
 public:
  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // Without a page to go back to, a back key leaves for the hub or the welcome page instead.
    const bool routerCouldPop = Router::of(context).canPop();
    // The post-frame callback may run after this state is gone, so it holds a weak pointer and
    // acts only if the state still exists and is mounted.
    std::weak_ptr<ShowWebOnlyNoticeState> weak = selfAs<ShowWebOnlyNoticeState>();
    return PopScope(
        {.canPop = routerCouldPop,
         .onPopInvoked =
             [weak, routerCouldPop](bool didPop, const std::any&) {
               // didPop means the page has already closed, and routerCouldPop means the pop was
               // left to the router; only a blocked back key goes on to leave().
               if (didPop || routerCouldPop) return;
               Binding::instance().addPostFrameCallback([weak] {
                 auto s = weak.lock();
                 if (s && s->mounted()) leave(s->context());
               });
             },
         .child = Scaffold(
             {.appBar = BaltruneAppBar(
                  {.title = "Baltrune Show",
                   .leading = IconButton({.key = ValueKey("show-web-notice-back"),
                                          .onPressed = [this] { leave(this->context()); },
                                          .child = Icon(Icons::arrow_back)})}),
              .body = Center(ConstrainedBox(
                  {.constraints = BoxConstraints{.maxWidth = 420},
                   .child = Padding(
                       {.padding = EdgeInsets::all(24),
                        .child = Column(
                            {.mainAxisSize = MainAxisSize::min,
                             .children = {
                                 Icon(kNoticeGlobe, {.size = 48, .color = theme.secondaryText()}),
                                 SizedBox({.height = 16}),
                                 Text(
                                     "The storefront lives on the web",
                                     {.style = theme.titleLarge(), .textAlign = TextAlign::center}),
                                 SizedBox({.height = 8}),
                                 Text(
                                     "Open this store in a browser to browse and configure "
                                     "products. Inside the Baltrune app, use the Show hub instead.",
                                     {.style = theme.bodyMedium().merge(
                                          {.color = theme.secondaryText()}),
                                      .textAlign = TextAlign::center}),
                             }})})}))})});
  }
};

std::shared_ptr<StateBase> ShowWebOnlyNotice::createState() const {
  return std::make_shared<ShowWebOnlyNoticeState>();
}

PublicShowStoreScreen::PublicShowStoreScreen(std::string slug, bool embedded,
                                             ShowStorefrontService* service)
    : slug(std::move(slug)), embedded(embedded), service(service) {}
std::shared_ptr<StateBase> PublicShowStoreScreen::createState() const {
  return std::make_shared<PublicShowStoreState>();
}

void PublicShowStoreState::initState() {
  // load() reads search_, so the controller has to exist before it starts.
  search_ = TextEditingController::create("");
  (void)load();
}

Widget PublicShowStoreState::build(BuildContext&) {
  return make<ShowWebOnlyNotice>();
}

Task<> PublicShowStoreState::load() {
  const std::string search = search_->text();
  auto page =
      co_await serviceOr(widget().service)
          .resolveCatalog(widget().slug, showCatalogKindFilter(std::nullopt, search), 60, search);
  // An unresolved store leaves page_ as it was, which is empty on the first load.
  if (page) setState([&] { page_ = std::move(page); });
}

PublicShowProductScreen::PublicShowProductScreen(std::string slug, std::string productSlug,
                                                 bool embedded, std::shared_ptr<ShowCart> cart,
                                                 ShowStorefrontService* service)
    : slug(std::move(slug)),
      productSlug(std::move(productSlug)),
      embedded(embedded),
      cart(std::move(cart)),
      service(service) {}
std::shared_ptr<StateBase> PublicShowProductScreen::createState() const {
  return std::make_shared<PublicShowProductState>();
}

void PublicShowProductState::initState() {
  (void)load();
}

Widget PublicShowProductState::build(BuildContext&) {
  return make<ShowWebOnlyNotice>();
}

Task<> PublicShowProductState::load() {
  ShowStorefrontService& service = serviceOr(widget().service);
  auto detail = co_await service.resolveProduct(widget().slug, widget().productSlug);
  if (detail) {
    // Availability is asked for only once the product is known; if no live answer comes, the
    // detail keeps the availability it was resolved with.
    if (auto live = co_await service.refreshLiveAvailability(widget().slug, widget().productSlug))
      detail = detail->withAvailability(*live);
  }
  setState([&] {
    detail_ = std::move(detail);
    // Selection and view are derived from the detail just stored, so detail_ has to be set first.
    // With no views, viewId_ is left alone.
    if (detail_) {
      chosen_ = detail_->defaultSelection();
      const auto& views = detail_->effectiveViews();
      if (!views.empty()) viewId_ = views.front().id;
    }
  });
}

PublicShowCartScreen::PublicShowCartScreen(std::string slug, ShowStorefrontService* service)
    : slug(std::move(slug)), service(service) {}
std::shared_ptr<StateBase> PublicShowCartScreen::createState() const {
  return std::make_shared<PublicShowCartState>();
}

void PublicShowCartState::initState() {
  contact_ = controllers(5);
  (void)load();
}

Widget PublicShowCartState::build(BuildContext&) {
  return make<ShowWebOnlyNotice>();
}

Task<> PublicShowCartState::load() {
  auto page = co_await serviceOr(widget().service).resolveCatalog(widget().slug, std::nullopt, 1);
  setState([&] {
    // Both fields are cleared first, so an unresolved store can't keep the payment flag of an
    // earlier answer.
    storefront_.reset();
    acceptsPayment_ = false;
    if (page) {
      storefront_ = page->storefront;
      acceptsPayment_ = page->acceptsPayment;
    }
  });
}

}  // namespace app
