/*
 * Joins the functions to the server at startup: two scheduled passes are built from the settings
 * and given to the server's schedule, then the HTTP paths are added to the router. Paths under
 * /functions/v1 go through one dispatcher, while the OAuth callback, the invoice link, the
 * checkout page and the unsubscribe link have handlers of their own and need no API key.
 */
#include "backend/server/core/router.h"
#include "backend/server/functions/marketing.h"
#include "backend/server/functions/qbo.h"
#include "backend/server/functions/registry.h"
#include "backend/server/functions/show_catalog_sync.h"
#include "backend/server/functions/stripe_connect.h"
#include "backend/server/functions/stripe_stand_in.h"

namespace {

void registerFunctions(backend::ServerSetup& setup) {
  auto& tasks = backend::functions::scheduledFunctionTasks();
  // The reference matters: assigning through it fills the list that other callers of
  // scheduledFunctionTasks() read. It must come before the loop, which registers what the list
  // holds.
  tasks = {backend::functions::marketingHourlyPass(setup.settings),
           backend::functions::showCatalogSyncTick(setup.settings)};
  for (const auto& task : tasks) setup.onSchedule(task);
  setup.router.add("/functions/v1", [](backend::Context& ctx) {
    return backend::functions::dispatchFunction(ctx.request, ctx.db, ctx.settings);
  });
  setup.router.add("/functions/v1/qbo-oauth-callback",
                   [](backend::Context& ctx) {
                     return backend::functions::qboOAuthCallback(ctx.request, ctx.db);
                   },
                   {.requireApiKey = false});
  setup.router.add("/functions/v1/invoice-pay-link",
                   [](backend::Context& ctx) {
                     return backend::functions::invoicePayLink(ctx.request, ctx.db, ctx.settings);
                   },
                   {.requireApiKey = false});
  setup.router.add(
      backend::functions::kCheckoutPagePath,
      [](backend::Context& ctx) { return backend::functions::checkoutPage(ctx.request, ctx.db); },
      {.requireApiKey = false});
  setup.router.add("/functions/v1/marketing-unsubscribe",
                   [](backend::Context& ctx) {
                     return backend::functions::marketingUnsubscribe(ctx.request, ctx.db);
                   },
                   {.requireApiKey = false});
}

}  // namespace

BACKEND_MODULE(functions, &registerFunctions);
