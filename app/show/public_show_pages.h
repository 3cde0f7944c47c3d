// The public store addresses inside the app: each loads the store's data and shows the notice
// that the store lives on the web. Carts are kept per store for the life of the process.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/show/show_storefront_records.h"
#include "base/change_notifier.h"
#include "engine/core/task.h"
#include "engine/core/widget.h"
#include "engine/widgets/text_field.h"

namespace app {

class ShowStorefrontService;

// A line names its product and options by slug and id and holds no price or title, so those have
// to be looked up when a line is shown.
struct ShowCartLine {
  std::string productSlug;
  std::vector<std::string> optionIds;
  std::int64_t quantity = 1;
};

// lines() returns a reference into the cart, so a reader must hold the shared_ptr for as long as
// it uses it, and copy the vector to keep a snapshot.
class ShowCart : public base::ChangeNotifier {
 public:
  const std::vector<ShowCartLine>& lines() const { return lines_; }

 private:
  std::vector<ShowCartLine> lines_;
};

class ShowCartStore {
 public:
  // /s/Acme and /s/acme share one cart.
  static std::shared_ptr<ShowCart> forSlug(const std::string& slug);
};

// The cart page's ship-to and bill-to fields and the "same as shipping" switch.
struct ShowAddressDraft {
  // Creates all the controllers, so the indexes 0 to 11 are valid as soon as a draft exists.
  ShowAddressDraft();
  std::vector<std::shared_ptr<ui::TextEditingController>> fields;  // twelve
  bool sameAsShipping = true;
};

// The whole page of every public store address. Keys: "show-web-notice-back".
class ShowWebOnlyNotice : public ui::StatefulWidget {
 public:
  std::shared_ptr<ui::StateBase> createState() const override;
};

class PublicShowStoreScreen : public ui::StatefulWidget {
 public:
  PublicShowStoreScreen(std::string slug, bool embedded, ShowStorefrontService* service = nullptr);
  std::string slug;
  bool embedded;
  // Not owned; null means ShowStorefrontService::instance().
  ShowStorefrontService* service;
  std::shared_ptr<ui::StateBase> createState() const override;
};

class PublicShowStoreState : public ui::State<PublicShowStoreScreen> {
 public:
  void initState() override;
  ui::Widget build(ui::BuildContext& context) override;
  // Empty until load() has resolved the store, and still empty if the slug leads to none.
  const std::optional<ShowCatalogPage>& page() const { return page_; }

 private:
  ui::Task<> load();
  std::shared_ptr<ui::TextEditingController> search_;
  std::optional<ShowCatalogPage> page_;
};

class PublicShowProductScreen : public ui::StatefulWidget {
 public:
  PublicShowProductScreen(std::string slug, std::string productSlug, bool embedded,
                          std::shared_ptr<ShowCart> cart, ShowStorefrontService* service = nullptr);
  std::string slug, productSlug;
  bool embedded;
  // Shared, so the cart outlives the screen as long as another holder, such as ShowCartStore, has
  // it.
  std::shared_ptr<ShowCart> cart;
  ShowStorefrontService* service;
  std::shared_ptr<ui::StateBase> createState() const override;
};

class PublicShowProductState : public ui::State<PublicShowProductScreen> {
 public:
  void initState() override;
  ui::Widget build(ui::BuildContext& context) override;
  // Empty both while load() is running and when the product could not be resolved.
  const std::optional<ShowProductDetail>& detail() const { return detail_; }
  // Starts as the product's default selection once load() has finished.
  const std::vector<std::string>& chosen() const { return chosen_; }
  // The first of the product's views after load(); unset if it has none.
  const std::optional<std::string>& viewId() const { return viewId_; }

 private:
  ui::Task<> load();
  std::optional<ShowProductDetail> detail_;
  std::vector<std::string> chosen_;
  std::optional<std::string> viewId_;
};

class PublicShowCartScreen : public ui::StatefulWidget {
 public:
  explicit PublicShowCartScreen(std::string slug, ShowStorefrontService* service = nullptr);
  std::string slug;
  ShowStorefrontService* service;
  std::shared_ptr<ui::StateBase> createState() const override;
};

class PublicShowCartState : public ui::State<PublicShowCartScreen> {
 public:
  void initState() override;
  ui::Widget build(ui::BuildContext& context) override;
  const std::optional<ShowStorefront>& storefront() const { return storefront_; }
  // False until load() finds a store that takes payment.
  bool acceptsPayment() const { return acceptsPayment_; }

 private:
  ui::Task<> load();
  // Filled in initState, so indexing it earlier would read past an empty vector; addresses_ fills
  // itself on construction.
  std::vector<std::shared_ptr<ui::TextEditingController>> contact_;  // five
  ShowAddressDraft addresses_;
  std::optional<ShowStorefront> storefront_;
  bool acceptsPayment_ = false;
};

}  // namespace app
