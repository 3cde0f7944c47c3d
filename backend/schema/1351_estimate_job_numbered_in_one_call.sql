-- An estimate opened for the first time without a job asked first whether a number was needed,
-- then read the organization's numbering, every job number of the organization and whether the
-- suggestion was taken, then made the job and raised the next number: six rounds before the
-- screen showed. This call numbers the job here, beside the numbers the device holds that the
-- backend may not (they are given), makes it and raises the next number, in one round.

-- As ensure_estimate_job_when_numbered(p_estimate_id, p_job_id), but an estimate without a job
-- gets one numbered as the device numbers a new job: the organization's prefix and padding, the
-- first number above its next number less one and above every number in use here or in
-- p_device_job_ids, skipping one taken in either. The next number is raised past it.
create or replace function public.ensure_estimate_job_numbering(p_estimate_id bigint,
                                                                p_device_job_ids text[])
returns jsonb
language plpgsql
set search_path = ''
as $$
declare
  est record;
  prefix text;
  pad integer;
  base_number bigint;
  candidate text;
  probe integer := 0;
  answer jsonb;
  made text;
begin
  select e.job_id, e.client_id, e.organization_id into est from public.estimates e
   where e.id = p_estimate_id for update;
  if not found or est.client_id is null then
    return null;
  end if;
  if est.job_id is not null then
    return public.ensure_estimate_job_when_numbered(p_estimate_id, null);
  end if;

  select coalesce(nullif(public.trim_blanks(o.job_id_prefix), ''), 'JOB'),
         case when o.job_id_pad_length >= 1 then least(o.job_id_pad_length, 12) else 3 end,
         greatest(coalesce(o.job_id_next_number, 1), 1) - 1
    into prefix, pad, base_number
    from public.organizations o where o.id = est.organization_id;
  if prefix is null then
    prefix := 'JOB';
    pad := 3;
    base_number := 0;
  end if;

  with used as (
    select public.trim_blanks(j.job_id) as k from public.jobs j
     where j.organization_id = est.organization_id
    union all
    select public.trim_blanks(d) from pg_catalog.unnest(coalesce(p_device_job_ids, '{}')) d
  )
  select greatest(base_number, coalesce(max(substr(u.k, length(prefix) + 1)::bigint), 0))
    into base_number
    from used u
   where upper(left(u.k, length(prefix))) = upper(prefix)
     and substr(u.k, length(prefix) + 1) ~ '^[0-9]{1,18}$';

  loop
    candidate := prefix || case when length((base_number + 1 + probe)::text) >= pad
                                then (base_number + 1 + probe)::text
                                else lpad((base_number + 1 + probe)::text, pad, '0') end;
    exit when probe >= 500
      or not (exists (select 1 from public.jobs j
                       where j.organization_id = est.organization_id and j.job_id = candidate)
              or candidate = any (coalesce(p_device_job_ids, '{}')));
    probe := probe + 1;
  end loop;

  answer := public.ensure_estimate_job_when_numbered(p_estimate_id, candidate);
  if answer is null then
    return null;
  end if;
  made := answer -> 'job' ->> 'job_id';
  if coalesce((answer ->> 'created')::boolean, false)
     and upper(left(made, length(prefix))) = upper(prefix)
     and substr(made, length(prefix) + 1) ~ '^[0-9]{1,18}$' then
    begin
      perform public.raise_job_id_next_number(est.organization_id,
                                              substr(made, length(prefix) + 1)::bigint + 1);
    exception when others then
      -- As on the device: the job stands, the next number is raised by a later one.
      null;
    end;
  end if;
  return answer;
end
$$;

revoke all on function public.ensure_estimate_job_numbering(bigint, text[]) from public, anon;
grant execute on function public.ensure_estimate_job_numbering(bigint, text[]) to authenticated;
