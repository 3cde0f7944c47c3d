-- The member rule as quote_requests has it since 0790, for every table: the caller's
-- organizations are read once per statement and each row is a hash lookup, where
-- is_org_member(organization_id) ran a query for every row looked at (about 15 µs a row, so a
-- read of a few thousand rows spent most of its time in the checks). Same rule, same rights: a
-- row is visible and writable exactly when its organization is one of the caller's, and a null
-- organization matches none.

create or replace function app_private.enable_org_rls(tbl regclass) returns void
language plpgsql
as $$
begin
  execute format('alter table %s enable row level security', tbl);
  execute format('create policy org_member_select on %s for select using (organization_id in (select public.user_org_ids()))', tbl);
  execute format('create policy org_member_insert on %s for insert with check (organization_id in (select public.user_org_ids()))', tbl);
  execute format('create policy org_member_update on %s for update using (organization_id in (select public.user_org_ids())) with check (organization_id in (select public.user_org_ids()))', tbl);
  execute format('create policy org_member_delete on %s for delete using (organization_id in (select public.user_org_ids()))', tbl);
end
$$;

-- Policies written before: the same call on the row's own organization_id column, wherever it
-- stands in the policy's expression, becomes the set test. Calls on other columns or on a
-- joined row's organization stay as they are.
do $$
declare
  p record;
  member constant text := '(public\.)?is_org_member\(organization_id\)';
  set_test constant text := '(organization_id IN (SELECT public.user_org_ids()))';
  clauses text;
begin
  for p in
    select schemaname, tablename, policyname, qual, with_check
      from pg_catalog.pg_policies
     where schemaname = 'public'
       and (qual ~ member or with_check ~ member)
  loop
    clauses := '';
    if p.qual is not null then
      clauses := format(' using (%s)', regexp_replace(p.qual, member, set_test, 'g'));
    end if;
    if p.with_check is not null then
      clauses := clauses || format(' with check (%s)', regexp_replace(p.with_check, member, set_test, 'g'));
    end if;
    execute format('alter policy %I on %I.%I', p.policyname, p.schemaname, p.tablename) || clauses;
  end loop;
end
$$;
