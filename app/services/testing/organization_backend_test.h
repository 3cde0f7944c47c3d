// The owner fixture for reads against the local backend: the owner's organization current without a
// current user, and a second organization nobody is a member of.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/services/testing/owner_backend_test.h"

namespace app::testing {

class OrganizationBackendTest : public OwnerBackendTest {
 protected:
  OrganizationBackendTest()
      : OwnerBackendTest({.tag = "org-reads", .organization = "Reads", .currentUser = false}) {}

  void SetUp() override {
    OwnerBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    orgId_ = org_;
    otherOrgId_ = value("insert into public.organizations (name) values ('Other') returning id");
  }

  // The "id" of the first row the statement returns.
  std::int64_t idOf(const std::string& statement, const std::vector<std::string>& params) {
    return std::stoll(sql(statement, params).at(0).at("id").get<std::string>());
  }

  std::string orgId_, otherOrgId_;
};

}  // namespace app::testing
