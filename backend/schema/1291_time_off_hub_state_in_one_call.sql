-- The schedule hub seeded the time-off policies, then accrued, then read the policies, their
-- service bands and the balances: three rounds in series across a slow network. One call now
-- does the two writes in the same order and answers what they changed.

-- Seeds the organization's default policies, then accrues to p_as_of, then answers {"policies"
-- by leave type and "bands" by years, both from the last, "balances" by id, "seed_error"}, the
-- orders the app reads them in. A failed seed skips the accrual and a failed accrual keeps the
-- seed, as two calls would; either leaves its message in "seed_error" (null when both ran) and
-- the rows are read all the same.
create or replace function public.pto_hub_state(p_org uuid, p_as_of date)
returns jsonb
language plpgsql volatile security invoker
set search_path = ''
as $$
declare
  failure text;
begin
  begin
    perform public.ensure_default_pto_policies(p_org);
  exception when others then
    failure := sqlerrm;
  end;
  if failure is null then
    begin
      perform public.accrue_pto(p_org, p_as_of);
    exception when others then
      failure := sqlerrm;
    end;
  end if;

  return pg_catalog.jsonb_build_object(
    'policies', (select coalesce(pg_catalog.jsonb_agg(pg_catalog.to_jsonb(p)
                                                      order by p.leave_type desc nulls last), '[]')
                   from public.pto_policies p where p.organization_id = p_org),
    'bands', (select coalesce(pg_catalog.jsonb_agg(pg_catalog.to_jsonb(b)
                                                   order by b.min_years desc nulls last), '[]')
                from public.pto_service_bands b where b.organization_id = p_org),
    'balances', (select coalesce(pg_catalog.jsonb_agg(pg_catalog.to_jsonb(b) order by b.id), '[]')
                   from public.pto_balances b where b.organization_id = p_org),
    'seed_error', failure);
end
$$;

revoke all on function public.pto_hub_state(uuid, date) from public, anon;
grant execute on function public.pto_hub_state(uuid, date) to authenticated;
