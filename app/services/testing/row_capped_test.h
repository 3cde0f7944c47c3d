// A backend fixture whose app talks to the server that caps each answer at a few rows, so a test
// shows a read going past the cap with a handful of rows.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/supabase/testing/backend_env.h"

namespace app::testing {

template <typename Fixture>
class RowCapped : public Fixture {
 protected:
  using Fixture::Fixture;

  std::string backendUrl() override { return this->env_->rowCapUrl; }
  void SetUp() override {
    const auto env = supabase::testing::BackendEnv::fromEnvironment();
    if (!env || env->rowCapUrl.empty()) GTEST_SKIP() << "BALTRUNE_ROWCAP_BACKEND_URL is not set";
    rowCap_ = env->rowCap;
    Fixture::SetUp();
  }

  // More rows than one capped answer holds.
  int pastCap() const { return rowCap_ + 2; }

  int rowCap_ = 0;
};

}  // namespace app::testing
