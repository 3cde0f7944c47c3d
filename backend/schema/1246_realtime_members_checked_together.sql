-- The realtime check of a table guarded only by the member rule, for all listening identities in
-- one query. Setting each identity's claims and reading the row under its policy cost some 40 µs
-- an identity, most of a fan-out to a thousand subscribers. Under that rule alone an identity
-- reads the row exactly when its role may select from the table without bypassing row security
-- and its token's subject is a member of the row's organization, which one join answers for all.
--
-- The rule is recognised when the check is made, and checked again on every call against what it
-- was then: the table's select policies, its row security, and the helpers the rule calls. Any
-- change (a policy added or altered, a helper redefined) sends every identity through the read
-- under its own policies again, as does an identity the join cannot answer the same way (a role
-- that may not read the table or call the rule's helper, or is exempt from its policies), and
-- all of them when a subject is no uuid.

-- What the member rule depends on, as one text; another value means another rule.
-- (PL/pgSQL keeps its plan for the session: it runs once for every change.)
create or replace function app_private.realtime_member_rule_state(tbl regclass) returns text
language plpgsql stable set search_path = ''
as $$
begin
  return (
    select md5(string_agg(x, chr(10) order by x)) from (
      select format('policy %s %s %s %s %s', p.polname, p.polcmd, p.polpermissive, p.polroles,
                    p.polqual)
        from pg_catalog.pg_policy p where p.polrelid = tbl and p.polcmd in ('r', '*')
      union all
      select format('table %s', c.relrowsecurity) from pg_catalog.pg_class c where c.oid = tbl
      union all
      select format('function %s %s %s %s %s', f.oid, f.proowner, f.prosecdef, f.proconfig,
                    f.prosrc)
        from pg_catalog.pg_proc f
       where f.oid in (to_regprocedure('public.user_org_ids()'), to_regprocedure('auth.uid()'),
                       to_regprocedure('auth.jwt()'))
      union all
      -- The organizations are read as the helper's owner, past the members' own policies.
      select format('owner %s %s', o.rolsuper, o.rolbypassrls)
        from pg_catalog.pg_proc f join pg_catalog.pg_authid o on o.oid = f.proowner
       where f.oid = to_regprocedure('public.user_org_ids()')
    ) s(x));
end
$$;
revoke all on function app_private.realtime_member_rule_state(regclass)
  from public, anon, authenticated, service_role;

-- Whether `tbl`'s rows are read under the member rule and nothing else, with the helpers as they
-- are defined today.
create or replace function app_private.realtime_member_rule_only(tbl regclass) returns boolean
language plpgsql stable set search_path = ''
as $$
declare
  policies text[];
begin
  if not exists (select 1 from pg_catalog.pg_class c where c.oid = tbl and c.relrowsecurity) then
    return false;
  end if;
  if not exists (select 1 from pg_catalog.pg_attribute a
                  where a.attrelid = tbl and a.attname = 'organization_id' and not a.attisdropped
                    and a.atttypid = 'uuid'::regtype) then
    return false;
  end if;
  select array_agg(case when p.polpermissive and p.polroles = '{0}'
                        then pg_catalog.pg_get_expr(p.polqual, p.polrelid) end)
    into policies
    from pg_catalog.pg_policy p where p.polrelid = tbl and p.polcmd in ('r', '*');
  if policies is distinct from array['(organization_id IN ( SELECT public.user_org_ids() AS user_org_ids))'] then
    return false;
  end if;
  if not exists (select 1 from pg_catalog.pg_proc f join pg_catalog.pg_authid o on o.oid = f.proowner
                  where f.oid = to_regprocedure('public.user_org_ids()')
                    and (o.rolsuper or o.rolbypassrls)) then
    return false;
  end if;
  -- The helpers' bodies as the join reproduces them.
  return (select array_agg(md5(f.prosrc) || f.prosecdef::text order by f.proname)
            from pg_catalog.pg_proc f
           where f.oid in (to_regprocedure('public.user_org_ids()'), to_regprocedure('auth.uid()'),
                           to_regprocedure('auth.jwt()')))
         = array['0003b3eb0611ffe98f62119eb5ea27edfalse', '9dbb9942bd2300f3af5fae8bfeb95b38false',
                 'be9ce71362c76e63d2960e3d8cd891eetrue'];
end
$$;
revoke all on function app_private.realtime_member_rule_only(regclass)
  from public, anon, authenticated, service_role;

-- The check that answers them together, beside the reads that stay as they are. It returns the
-- (1-based) positions of the identities that see the row, and those of the identities still to
-- be read one by one (null: all of them, when the rule has changed since).
alter table app_private.realtime_tables add column together_function text;

create or replace function app_private.create_realtime_together(tbl regclass) returns void
language plpgsql
as $$
declare
  rel_schema text;
  rel_name text;
  rel text;
  keys text[];
  fname text;
  declarations text;
  assignments text;
  condition text;
begin
  select n.nspname, c.relname into rel_schema, rel_name
    from pg_class c join pg_namespace n on n.oid = c.relnamespace where c.oid = tbl;
  rel := format('%I.%I', rel_schema, rel_name);
  select t.key_columns into keys
    from app_private.realtime_tables t where t.schema_name = rel_schema and t.table_name = rel_name;
  fname := 'realtime_together_' || substr(md5(quote_ident(rel_schema) || '.' || quote_ident(rel_name)), 1, 16);
  if keys is null or not app_private.realtime_member_rule_only(tbl) then
    execute format('drop function if exists app_private.%I(text[], text, text[], text[])', fname);
    update app_private.realtime_tables set together_function = null
      where schema_name = rel_schema and table_name = rel_name;
    return;
  end if;
  select string_agg(format('realtime_key_%s %s;', k.n, format_type(a.atttypid, a.atttypmod)),
                    chr(10) order by k.n),
         string_agg(format('realtime_key_%s := key[%s]::%s;', k.n, k.n,
                           format_type(a.atttypid, a.atttypmod)), chr(10) order by k.n),
         string_agg(format('changed_row.%I = realtime_key_%s', k.name, k.n), ' and ' order by k.n)
    into declarations, assignments, condition
    from unnest(keys) with ordinality as k(name, n)
    join pg_attribute a on a.attrelid = tbl and a.attname = k.name and not a.attisdropped;
  execute format($f$
create or replace function app_private.%1$I(key text[], organization text, roles text[], subs text[])
returns table (seen int[], ask int[]) language plpgsql set search_path = ''
as $body$
declare
  row_organization text;
  plain_roles text[];
  %2$s
begin
  if array_position(roles, null) is not null then
    raise exception 'an identity without a role';
  end if;
  %3$s
  seen := '{}';
  ask := null;
  if app_private.realtime_member_rule_state(%4$L::regclass) is distinct from %5$L
     or current_setting('row_security') <> 'on'
     or pg_catalog.row_security_active(%4$L::regclass) then
    return next;
    return;
  end if;
  -- Read as the server's own role, which row security does not restrict.
  select changed_row.organization_id::text into row_organization from %4$s as changed_row
   where %6$s;
  if not found or row_organization is distinct from organization then
    row_organization := null;
  end if;
  select coalesce(array_agg(d.role), '{}') into plain_roles
    from (select distinct u.role from unnest(roles) u(role)) d, pg_catalog.pg_roles ro,
         pg_catalog.pg_class c
   where ro.rolname = d.role and c.oid = %4$L::regclass
     and not ro.rolsuper and not ro.rolbypassrls
     and not pg_catalog.pg_has_role(ro.oid, c.relowner, 'USAGE')
     and pg_catalog.has_schema_privilege(ro.oid, c.relnamespace, 'USAGE')
     and pg_catalog.has_table_privilege(ro.oid, c.oid, 'SELECT')
     and pg_catalog.has_function_privilege(ro.oid, 'public.user_org_ids()', 'EXECUTE');
  -- A subject that is no uuid fails the cast here as auth.uid() fails in the read: all are read
  -- one by one then.
  begin
    select coalesce(array_agg(i.n) filter (where i.member), '{}'),
           coalesce(array_agg(i.n) filter (where not i.plain), '{}')
      into seen, ask
      from (select t.n::int as n, t.role = any (plain_roles) as plain,
                   case when t.role = any (plain_roles) and row_organization is not null
                        then exists (select 1 from public.organization_members m
                                      where m.organization_id = row_organization::uuid
                                        and m.user_id = t.sub::uuid)
                        else false end as member
              from unnest(roles, subs) with ordinality as t(role, sub, n)) i;
  exception when others then
    seen := '{}';
    ask := null;
  end;
  return next;
end
$body$;
$f$, fname, declarations, assignments, rel, app_private.realtime_member_rule_state(tbl), condition);
  execute format('revoke all on function app_private.%I(text[], text, text[], text[]) '
                 'from public, anon, authenticated, service_role', fname);
  update app_private.realtime_tables set together_function = fname
    where schema_name = rel_schema and table_name = rel_name;
end
$$;

-- Every table gets both, wherever its check is made.
alter function app_private.create_realtime_visibility(regclass) rename to create_realtime_reads;

create or replace function app_private.create_realtime_visibility(tbl regclass) returns void
language plpgsql
as $$
begin
  perform app_private.create_realtime_reads(tbl);
  perform app_private.create_realtime_together(tbl);
end
$$;

select app_private.create_realtime_together(format('%I.%I', schema_name, table_name)::regclass)
  from app_private.realtime_tables
 where to_regclass(format('%I.%I', schema_name, table_name)) is not null;
