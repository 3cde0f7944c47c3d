// A finished (or other) job of a client, filed under a type some days ago: what the service
// catalog's suggestions and uptake read.
#pragma once

#include <cstdint>
#include <string>

#include "platform/supabase/testing/backend_env.h"

namespace app::testing {

inline void insertFiledJob(const supabase::testing::BackendEnv& env, const std::string& org,
                           std::int64_t client, const std::string& type, int daysAgo,
                           const std::string& status = "completed") {
  supabase::testing::sql(
      env,
      "insert into public.jobs (organization_id, job_id, title, job_type, client_id, status, "
      "scheduled_date) values ($1::uuid, gen_random_uuid()::text, 'Visit', $2, $3::bigint, $4, "
      "now() - make_interval(days => $5::int))",
      {org, type, std::to_string(client), status, std::to_string(daysAgo)});
}

}  // namespace app::testing
