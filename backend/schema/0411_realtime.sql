-- Row changes for the realtime module. A trigger on each enabled table writes the change to
-- app_private.realtime_changes and NOTIFYs "realtime" with its id (payloads stop at 8000 bytes,
-- rows may not); every server worker LISTENs and reads the rows it needs. A delete keeps only
-- the key and the organization: the old row's other values may be what its readers must not see.
create table app_private.realtime_tables (
  schema_name text not null,
  table_name text not null,
  key_columns text[] not null,
  primary key (schema_name, table_name)
);

create table app_private.realtime_changes (
  id bigint generated always as identity primary key,
  schema_name text not null,
  table_name text not null,
  op text not null check (op in ('INSERT', 'UPDATE', 'DELETE')),
  record jsonb,
  old_record jsonb,
  commit_timestamp timestamptz not null default now()
);
create index realtime_changes_commit_timestamp_idx on app_private.realtime_changes (commit_timestamp);

-- Broadcasts too large for a NOTIFY payload.
create table app_private.realtime_broadcasts (
  id bigint generated always as identity primary key,
  body jsonb not null,
  created_at timestamptz not null default now()
);

revoke all on app_private.realtime_tables, app_private.realtime_changes,
  app_private.realtime_broadcasts from public, anon, authenticated;

-- Rows are read right after the NOTIFY; what is older than a few minutes is nobody's any more.
create or replace function app_private.prune_realtime() returns void
language sql security definer set search_path = ''
as $$
  delete from app_private.realtime_changes where commit_timestamp < now() - interval '5 minutes';
  delete from app_private.realtime_broadcasts where created_at < now() - interval '5 minutes';
$$;

create or replace function app_private.capture_realtime_change() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
  change_id bigint;
  old_key jsonb;
  k text;
begin
  if tg_op = 'DELETE' then
    old_key := '{}'::jsonb;
    foreach k in array tg_argv loop
      old_key := old_key || jsonb_build_object(k, to_jsonb(old) -> k);
    end loop;
    if to_jsonb(old) ? 'organization_id' then
      old_key := old_key || jsonb_build_object('organization_id', to_jsonb(old) -> 'organization_id');
    end if;
    insert into app_private.realtime_changes (schema_name, table_name, op, old_record)
      values (tg_table_schema, tg_table_name, tg_op, old_key)
      returning id into change_id;
  elsif tg_op = 'UPDATE' then
    old_key := '{}'::jsonb;
    foreach k in array tg_argv loop
      old_key := old_key || jsonb_build_object(k, to_jsonb(old) -> k);
    end loop;
    insert into app_private.realtime_changes (schema_name, table_name, op, record, old_record)
      values (tg_table_schema, tg_table_name, tg_op, to_jsonb(new), old_key)
      returning id into change_id;
  else
    insert into app_private.realtime_changes (schema_name, table_name, op, record)
      values (tg_table_schema, tg_table_name, tg_op, to_jsonb(new))
      returning id into change_id;
  end if;
  if change_id % 500 = 0 then
    perform app_private.prune_realtime();
  end if;
  perform pg_notify('realtime', 'c' || change_id);
  return null;
end
$$;

-- Sends the changes of `tbl` (which needs a primary key) to realtime subscribers.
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
end
$$;

select app_private.enable_realtime('public.in_app_notifications');
