-- Agreements remember their last generated visit and can be switched off without losing them.
alter table public.service_agreements
  add column if not exists last_service_date date,
  add column if not exists active boolean not null default true;
create index if not exists service_agreements_due_idx
  on public.service_agreements (organization_id, next_service_date) where active;

-- Makes an agreement's next job and moves the agreement on, both or neither, and only while its
-- next date is still the one the caller read: two passes (two devices, or a pass and a by-hand
-- run) that read the same date make one job between them. The caller works out the new dates.
-- {"job": row} when made; null when the agreement is gone or has moved on since it was read.
create or replace function public.generate_agreement_job(p_agreement_id bigint,
                                                         p_read_next_date date,
                                                         p_job_id text,
                                                         p_next_date date,
                                                         p_last_date date)
returns jsonb
language plpgsql
as $$
declare
  agreement public.service_agreements;
  job public.jobs;
  attempts integer := 0;
begin
  if p_next_date is null or p_last_date is null then
    raise exception 'Both dates are needed.' using errcode = '22023';
  end if;
  update public.service_agreements a
     set last_service_date = p_last_date, next_service_date = p_next_date, updated_at = now()
   where a.id = p_agreement_id and a.next_service_date is not distinct from p_read_next_date
  returning * into agreement;
  if not found then
    return null;
  end if;
  loop
    begin
      insert into public.jobs (organization_id, job_id, client_id, title, description, status,
                               scheduled_date, estimated_hours, job_type, user_id, created_at)
      values (agreement.organization_id,
              public.free_job_id(agreement.organization_id, p_job_id), agreement.client_id,
              coalesce(agreement.title, 'Service visit'), agreement.notes, 'scheduled',
              p_read_next_date, agreement.estimated_hours, 'service_agreement', auth.uid(), now())
      returning * into job;
      return jsonb_build_object('job', to_jsonb(job));
    exception when unique_violation then
      attempts := attempts + 1;
      if attempts >= 5 then
        raise;
      end if;
    end;
  end loop;
end
$$;
revoke execute on function public.generate_agreement_job(bigint, date, text, date, date) from anon;
