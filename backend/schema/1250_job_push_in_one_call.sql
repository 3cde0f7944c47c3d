-- A job's push asked one thing after another: the client's id, the job's id, then the write, then
-- the notes the backend kept. One call does that chain now, with the same lookups and the same
-- statements, as the caller: the device waits one round trip a save. A client found by neither
-- lookup, or a payload naming a column the table lacks, is answered without a write, and the
-- device goes its longer way (it creates the client, or steps down to fewer columns).

create or replace function public.push_job_edit(
  p_organization_id uuid,
  p_client_id text,
  p_client_number bigint,
  p_payload jsonb,
  p_update_keys text[])
returns jsonb
language plpgsql volatile security invoker
set search_path = ''
as $$
declare
  client_key bigint;
  client_by_business_id boolean := false;
  job_key bigint;
  inserted boolean := false;
  payload jsonb;
  changes jsonb;
  list text;
  picked text;
  missing text;
  back record;
  kept boolean;
begin
  select c.id into client_key from public.clients c
   where c.organization_id = p_organization_id and c.client_id = p_client_id;
  if client_key is not null then
    client_by_business_id := true;
  elsif p_client_number is not null then
    select c.id into client_key from public.clients c
     where c.organization_id = p_organization_id and c.id = p_client_number;
  end if;
  if client_key is null then
    return pg_catalog.jsonb_build_object('written', false);
  end if;

  payload := p_payload || pg_catalog.jsonb_build_object('client_id', client_key);
  select k into missing
    from (select pg_catalog.jsonb_object_keys(payload) as k
          union select pg_catalog.unnest(p_update_keys)) keys
   where not exists (select 1 from pg_catalog.pg_attribute a
                      where a.attrelid = 'public.jobs'::pg_catalog.regclass
                        and a.attname = keys.k and a.attnum > 0 and not a.attisdropped)
   limit 1;
  if missing is not null then
    return pg_catalog.jsonb_build_object('written', false, 'missing_column', missing);
  end if;

  select j.id into job_key from public.jobs j
   where j.organization_id = p_organization_id and j.job_id = payload ->> 'job_id';
  if job_key is null then
    select pg_catalog.string_agg(pg_catalog.quote_ident(k), ', '),
           pg_catalog.string_agg('r.' || pg_catalog.quote_ident(k), ', ')
      into list, picked
      from pg_catalog.jsonb_object_keys(payload) k;
    begin
      execute pg_catalog.format(
        'insert into public.jobs (%s) select %s '
        'from pg_catalog.json_populate_record(null::public.jobs, $1::json) r returning id',
        list, picked)
        using payload into job_key;
      inserted := true;
    exception when unique_violation then
      -- Another device inserted it first: the key refused the second row.
      select j.id into job_key from public.jobs j
       where j.organization_id = p_organization_id and j.job_id = payload ->> 'job_id';
      if job_key is null then
        raise;
      end if;
    end;
  end if;

  if not inserted then
    select pg_catalog.jsonb_object_agg(k, coalesce(payload -> k, 'null'::jsonb))
      into changes
      from pg_catalog.unnest(p_update_keys) k;
    if changes is not null then
      select pg_catalog.string_agg(
               pg_catalog.quote_ident(k) || ' = r.' || pg_catalog.quote_ident(k), ', ')
        into list
        from pg_catalog.jsonb_object_keys(changes) k;
      execute pg_catalog.format(
        'update public.jobs j set %s '
        'from pg_catalog.json_populate_record(null::public.jobs, $1::json) r where j.id = $2',
        list)
        using changes, job_key;
    end if;
  end if;

  select j.access_notes, j.dispatcher_notes, j.notes into back
    from public.jobs j where j.id = job_key;
  kept := found;
  return pg_catalog.jsonb_build_object(
    'written', true,
    'client_id', client_key,
    'client_by_business_id', client_by_business_id,
    'id', job_key,
    'inserted', inserted,
    'notes', case when not kept then null
                  else pg_catalog.jsonb_build_object('access_notes', back.access_notes,
                                                     'dispatcher_notes', back.dispatcher_notes,
                                                     'notes', back.notes) end);
end
$$;

revoke all on function public.push_job_edit(uuid, text, bigint, jsonb, text[]) from public, anon;
grant execute on function public.push_job_edit(uuid, text, bigint, jsonb, text[])
  to authenticated, service_role;

-- A job's bookable resources replaced in one call: the rows that name a resource go, one row per
-- resource comes, in the order given, each resource once. Rows without a resource (skills) stay.
create or replace function public.replace_job_resource_requirements(
  p_organization_id uuid,
  p_job_id bigint,
  p_resource_ids bigint[])
returns void
language sql volatile security invoker
set search_path = ''
as $$
  delete from public.job_requirements r
   where r.job_id = p_job_id and r.organization_id = p_organization_id
     and r.resource_id is not null;
  insert into public.job_requirements (organization_id, job_id, resource_id, quantity)
  select p_organization_id, p_job_id, f.id, 1
    from (select u.id, pg_catalog.min(u.n) as n
            from pg_catalog.unnest(p_resource_ids) with ordinality u(id, n)
           group by u.id) f
   order by f.n;
$$;

revoke all on function public.replace_job_resource_requirements(uuid, bigint, bigint[])
  from public, anon;
grant execute on function public.replace_job_resource_requirements(uuid, bigint, bigint[])
  to authenticated, service_role;
