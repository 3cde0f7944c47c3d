-- The job sheet's save pushed the job, then replaced its work stations and trucks once the push
-- had answered with the job's id: a round trip more a save. This call does the push and, once the
-- job is written, the replacement, in the same transaction. The resources' own failure is
-- answered, not raised, so that the job's write stands as it did when they went separately.

create or replace function public.push_job_edit_with_resources(
  p_organization_id uuid,
  p_client_id text,
  p_client_number bigint,
  p_payload jsonb,
  p_update_keys text[],
  p_resource_ids bigint[],
  p_truck_ids bigint[])
returns jsonb
language plpgsql volatile security invoker
set search_path = ''
as $$
declare
  answer jsonb;
  job_key bigint;
begin
  answer := public.push_job_edit(p_organization_id, p_client_id, p_client_number, p_payload,
                                 p_update_keys);
  if not coalesce((answer ->> 'written')::boolean, false) then
    return answer;
  end if;
  job_key := (answer ->> 'id')::bigint;
  begin
    perform public.replace_job_resource_requirements(p_organization_id, job_key,
                                                     coalesce(p_resource_ids, '{}'));
    delete from public.job_truck_assignments t
     where t.job_id = job_key and t.organization_id = p_organization_id;
    insert into public.job_truck_assignments (organization_id, job_id, fleet_vehicle_id)
    select p_organization_id, job_key, f.id
      from (select u.id, pg_catalog.min(u.n) as n
              from pg_catalog.unnest(coalesce(p_truck_ids, '{}')) with ordinality u(id, n)
             group by u.id) f
     order by f.n;
    return answer || pg_catalog.jsonb_build_object('resources_written', true);
  exception when others then
    return answer || pg_catalog.jsonb_build_object('resources_written', false,
                                                   'resources_error', sqlerrm);
  end;
end
$$;

revoke all on function public.push_job_edit_with_resources(uuid, text, bigint, jsonb, text[],
                                                           bigint[], bigint[])
  from public, anon;
grant execute on function public.push_job_edit_with_resources(uuid, text, bigint, jsonb, text[],
                                                              bigint[], bigint[])
  to authenticated, service_role;
