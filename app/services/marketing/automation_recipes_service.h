// The organization's standing message recipes: which exist, whether each is on and its timing.
// The backend's schedule does the sending; the app only keeps the rows.
#pragma once

#include <optional>
#include <string>

#include "base/future.h"
#include "base/json.h"

namespace app {

struct AutomationRecipeDefault {
  const char* key;
  const char* label;
  const char* channel;
  bool enabled;
  const char* config;  // JSON text
};

class AutomationRecipesService {
 public:
  static AutomationRecipesService& instance();

  // The eight standard recipes, in the order they are created.
  static const AutomationRecipeDefault (&defaults())[8];
  // The settings screen's label of a recipe key; the key itself when unknown.
  static std::string labelOf(const std::string& recipeKey);

  // Inserts the standard recipes the organization lacks; never raises.
  base::Future<void> ensureDefaults();
  // The organization's recipe rows after ensureDefaults, by key descending.
  base::Future<base::Json> listRecipes();
  base::Future<void> setEnabled(std::string recipeKey, bool enabled);
  // Replaces the whole config object.
  base::Future<void> updateConfig(std::string recipeKey, base::Json config);
  // The timing in words; none for recipes without adjustable timing.
  static std::optional<std::string> configSummary(const std::string& recipeKey,
                                                  const base::Json& config);

 private:
  AutomationRecipesService() = default;
  base::Future<void> updateRecipe(std::string recipeKey, base::Json changes);
};

}  // namespace app
