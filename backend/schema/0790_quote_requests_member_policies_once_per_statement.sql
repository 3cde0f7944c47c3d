-- The member policies of quote_requests asked is_org_member once for every row they looked at:
-- about 15 µs a row, so reading an organization's 5,000 requests spent some 80 ms in the checks
-- alone, and every keyset page paid for each row after its start. Now the caller's organizations
-- are read once per statement and each row is a hash lookup. Same rule, same rights: a row is
-- visible and writable exactly when its organization is one the caller is a member of (a null
-- organization matches none, as before).

-- In PL/pgSQL, like is_org_member (0413), so its plan is kept for the session rather than made
-- again in every statement that calls it; a single-row read then costs what it did.
create or replace function public.user_org_ids() returns setof uuid
language plpgsql stable security definer set search_path = ''
as $$
begin
  return query
    select m.organization_id from public.organization_members m where m.user_id = auth.uid();
end
$$;

alter policy org_member_select on public.quote_requests
  using (organization_id in (select public.user_org_ids()));
alter policy org_member_insert on public.quote_requests
  with check (organization_id in (select public.user_org_ids()));
alter policy org_member_update on public.quote_requests
  using (organization_id in (select public.user_org_ids()))
  with check (organization_id in (select public.user_org_ids()));
alter policy org_member_delete on public.quote_requests
  using (organization_id in (select public.user_org_ids()));

-- Pages read in id order within one organization are an index range, not a sort of the rest.
create index if not exists quote_requests_organization_id_id_idx
  on public.quote_requests (organization_id, id);
