-- Who of a change's listeners may see it, asked in one call instead of one transaction each.
-- Each enabled table gets a function that reads the changed row by its key once per identity,
-- with that identity's role and claims set as a REST request sets them, so that every policy of
-- the table is evaluated exactly as for that caller. It returns the (1-based) positions of the
-- identities that see the row in the change's organization.
--
-- The functions switch roles, which a security definer function may not do: they run as their
-- caller, and only the server's own connection may call them.
alter table app_private.realtime_tables add column visible_function text;

create or replace function app_private.create_realtime_visibility(tbl regclass) returns void
language plpgsql
as $$
declare
  rel_schema text;
  rel_name text;
  keys text[];
  fname text;
  declarations text := '';
  assignments text := '';
  condition text := '';
  has_org boolean;
  seen_test text;
  read_row text;
  fast_body text;
  safe_body text;
  i int;
  key_type text;
begin
  select n.nspname, c.relname into rel_schema, rel_name
    from pg_class c join pg_namespace n on n.oid = c.relnamespace where c.oid = tbl;
  select t.key_columns into keys
    from app_private.realtime_tables t where t.schema_name = rel_schema and t.table_name = rel_name;
  if keys is null then
    raise exception 'table % is not enabled for realtime', tbl;
  end if;
  -- Columns are named through the row's alias and the key's variables have names no column is
  -- likely to have: a clash between the two would make every read fail (nobody sees the row).
  for i in 1 .. cardinality(keys) loop
    select format_type(a.atttypid, a.atttypmod) into key_type
      from pg_attribute a where a.attrelid = tbl and a.attname = keys[i] and not a.attisdropped;
    declarations := declarations || format('realtime_key_%s %s;', i, key_type) || chr(10);
    assignments := assignments || format('realtime_key_%s := key[%s]::%s;', i, i, key_type) || chr(10);
    condition := condition || case when i > 1 then ' and ' else '' end || format('changed_row.%I = realtime_key_%s', keys[i], i);
  end loop;
  select exists (select 1 from pg_attribute a
                 where a.attrelid = tbl and a.attname = 'organization_id' and not a.attisdropped)
    into has_org;
  -- A row moved to another organization since the change is not the change's any more.
  seen_test := case when has_org then 'found and row_organization = organization' else 'found' end;
  read_row := format($f$
      select %s into row_organization from %s as changed_row where %s;
      if %s then seen := seen || r.n::int; end if;$f$,
    case when has_org then 'changed_row.organization_id::text' else 'null' end,
    format('%I.%I', rel_schema, rel_name), condition, seen_test);
  -- Settings made in the loop stay until changed: a role or "role" claim the same as the last
  -- identity's is not set again.
  fast_body := $f$
      if r.role is distinct from last_role then
        perform set_config('role', r.role, true);
        last_role := r.role;
      end if;
      if r.claim_role is distinct from last_claim_role then
        perform set_config('request.jwt.claim.role', r.claim_role, true);
        last_claim_role := r.claim_role;
      end if;
      perform set_config('request.jwt.claims', r.claims, true),
              set_config('request.jwt.claim.sub', r.sub, true);$f$ || read_row;
  -- Each in a subtransaction of its own, whose settings do not outlive it.
  safe_body := $f$
        perform set_config('role', r.role, true), set_config('request.jwt.claims', r.claims, true),
                set_config('request.jwt.claim.sub', r.sub, true),
                set_config('request.jwt.claim.role', r.claim_role, true);$f$ || read_row;
  fname := 'realtime_visible_' || substr(md5(quote_ident(rel_schema) || '.' || quote_ident(rel_name)), 1, 16);
  execute format($f$
create or replace function app_private.%I(
  key text[], organization text, roles text[], claims text[], subs text[], claim_roles text[])
returns int[] language plpgsql set search_path = ''
as $body$
declare
  seen int[] := '{}';
  row_organization text;
  last_role text;
  last_claim_role text;
  r record;
  %s
begin
  -- A role set to NULL would be the owner's, who reads every row.
  if array_position(roles, null) is not null then
    raise exception 'an identity without a role';
  end if;
  %s
  begin
    for r in select * from unnest(roles, claims, subs, claim_roles)
               with ordinality as t(role, claims, sub, claim_role, n) loop
      %s
    end loop;
  exception when others then
    -- One of them may not even read the table (anon): each on its own then.
    seen := '{}';
    for r in select * from unnest(roles, claims, subs, claim_roles)
               with ordinality as t(role, claims, sub, claim_role, n) loop
      begin
        %s
      exception when others then
        null;
      end;
    end loop;
  end;
  perform set_config('role', 'none', true);
  return seen;
end
$body$;
$f$, fname, declarations, assignments, fast_body, safe_body);
  execute format('revoke all on function app_private.%I(text[], text, text[], text[], text[], text[]) '
                 'from public, anon, authenticated, service_role', fname);
  update app_private.realtime_tables set visible_function = fname
    where schema_name = rel_schema and table_name = rel_name;
end
$$;

-- A delete leaves only the key and the organization: its members see it.
create or replace function app_private.realtime_members_see(
  organization uuid, roles text[], claims text[], subs text[], claim_roles text[])
returns int[] language plpgsql set search_path = ''
as $$
declare
  seen int[] := '{}';
  r record;
begin
  if array_position(roles, null) is not null then
    raise exception 'an identity without a role';
  end if;
  for r in select * from unnest(roles, claims, subs, claim_roles)
             with ordinality as t(role, claims, sub, claim_role, n) loop
    begin
      perform set_config('role', r.role, true), set_config('request.jwt.claims', r.claims, true),
              set_config('request.jwt.claim.sub', r.sub, true),
              set_config('request.jwt.claim.role', r.claim_role, true);
      if public.is_org_member(organization) then seen := seen || r.n::int; end if;
    exception when others then
      null;
    end;
  end loop;
  perform set_config('role', 'none', true);
  return seen;
end
$$;
revoke all on function app_private.realtime_members_see(uuid, text[], text[], text[], text[])
  from public, anon, authenticated, service_role;

create or replace function app_private.enable_realtime(tbl regclass) returns void
language plpgsql
as $$
declare
  keys text[];
  rel_schema text;
  rel_name text;
begin
  select n.nspname, c.relname into rel_schema, rel_name
    from pg_class c join pg_namespace n on n.oid = c.relnamespace where c.oid = tbl;
  select array_agg(a.attname::text order by array_position(i.indkey::int2[], a.attnum))
    into keys
    from pg_index i
    join pg_attribute a on a.attrelid = i.indrelid and a.attnum = any (i.indkey)
    where i.indrelid = tbl and i.indisprimary;
  if keys is null then
    raise exception 'table % has no primary key', tbl;
  end if;
  execute format('drop trigger if exists realtime_change on %s', tbl);
  execute format('create trigger realtime_change after insert or update or delete on %s '
                 'for each row execute function app_private.capture_realtime_change(%s)',
                 tbl, (select string_agg(quote_literal(k), ', ') from unnest(keys) k));
  insert into app_private.realtime_tables (schema_name, table_name, key_columns)
    values (rel_schema, rel_name, keys)
    on conflict (schema_name, table_name) do update set key_columns = excluded.key_columns;
  perform app_private.create_realtime_visibility(tbl);
end
$$;

do $$
declare
  t record;
begin
  for t in select schema_name, table_name from app_private.realtime_tables loop
    if to_regclass(quote_ident(t.schema_name) || '.' || quote_ident(t.table_name)) is not null then
      perform app_private.create_realtime_visibility(
        (quote_ident(t.schema_name) || '.' || quote_ident(t.table_name))::regclass);
    end if;
  end loop;
end
$$;
