-- A change that fits in a NOTIFY payload travels in it: the workers deliver it without reading
-- it back. Larger ones are still read from app_private.realtime_changes by id.
create or replace function app_private.capture_realtime_change() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
  change_id bigint;
  new_record jsonb;
  old_key jsonb;
  k text;
  message text;
begin
  if tg_op in ('DELETE', 'UPDATE') then
    old_key := '{}'::jsonb;
    foreach k in array tg_argv loop
      old_key := old_key || jsonb_build_object(k, to_jsonb(old) -> k);
    end loop;
    if tg_op = 'DELETE' and to_jsonb(old) ? 'organization_id' then
      old_key := old_key || jsonb_build_object('organization_id', to_jsonb(old) -> 'organization_id');
    end if;
  end if;
  if tg_op <> 'DELETE' then
    new_record := to_jsonb(new);
  end if;
  insert into app_private.realtime_changes (schema_name, table_name, op, record, old_record)
    values (tg_table_schema, tg_table_name, tg_op, new_record, old_key)
    returning id into change_id;
  if change_id % 500 = 0 then
    perform app_private.prune_realtime();
  end if;
  message := 'C' || json_build_object(
    'id', change_id, 'schema', tg_table_schema, 'table', tg_table_name, 'op', tg_op,
    'record', new_record, 'old_record', old_key,
    'commit_timestamp', to_char(now() at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'))::text;
  -- Payloads stop at 8000 bytes.
  if octet_length(message) > 7900 then
    message := 'c' || change_id;
  end if;
  perform pg_notify('realtime', message);
  return null;
end
$$;
