-- Opening an estimate read its row only to learn whether its job needs a new number, then made
-- sure of the job, then read its client for the device's copy: three rounds in series. An
-- estimate already linked needs no number, so one call now makes sure of its job and names its
-- client's code, and says when a number is needed instead.

-- As ensure_estimate_job(p_estimate_id, p_job_id), with the estimate's client_id and the job's
-- client's code (client_code: clients.client_id, null when none is seen) in the answer;
-- but when the estimate has no job yet and p_job_id is empty or null, nothing is written and the
-- answer is {"needs_number": true, "client_id": ...}. Null when the estimate is not found or has
-- no client.
create or replace function public.ensure_estimate_job_when_numbered(p_estimate_id bigint,
                                                                    p_job_id text)
returns jsonb
language plpgsql
set search_path = ''
as $$
declare
  est record;
  answer jsonb;
begin
  select e.job_id, e.client_id into est from public.estimates e where e.id = p_estimate_id
     for update;
  if not found or est.client_id is null then
    return null;
  end if;
  if est.job_id is null and coalesce(p_job_id, '') = '' then
    return pg_catalog.jsonb_build_object('needs_number', true, 'client_id', est.client_id);
  end if;
  answer := public.ensure_estimate_job(p_estimate_id, p_job_id);
  if answer is null then
    return null;
  end if;
  -- The code the device keeps the job's client under, so that it need not read the client.
  return answer || pg_catalog.jsonb_build_object(
    'client_id', est.client_id,
    'client_code', (select c.client_id from public.clients c
                     where c.id = coalesce((answer -> 'job' ->> 'client_id')::bigint,
                                           est.client_id)));
end
$$;

revoke all on function public.ensure_estimate_job_when_numbered(bigint, text) from public, anon;
grant execute on function public.ensure_estimate_job_when_numbered(bigint, text) to authenticated;
