-- A session's technician is a row of the roster of the session's organization, so that reads can
-- embed the technician with the session. A technician id that names no such row is cleared first.
update public.job_sessions s
   set technician_id = null
 where s.technician_id is not null
   and not exists (select 1 from public.technicians t
                    where t.id = s.technician_id and t.organization_id = s.organization_id);

-- Devices push the technician id they hold; one that names no roster row of the organization
-- (a removed technician, a device's own placeholder) must not make the session fail to sync, so
-- it is stored as no technician, as the clean-up above does for the rows already there.
create or replace function app_private.job_session_known_technician() returns trigger
language plpgsql
security definer
set search_path = public
as $$
begin
  if new.technician_id is not null and not exists (
      select 1 from public.technicians t
       where t.id = new.technician_id and t.organization_id = new.organization_id) then
    new.technician_id := null;
  end if;
  return new;
end
$$;
revoke all on function app_private.job_session_known_technician() from public;

-- Named to fire after job_sessions_take_job_organization (triggers fire in name order), so the
-- organization is the job's by then.
create trigger job_sessions_technician_on_roster
  before insert or update on public.job_sessions
  for each row execute function app_private.job_session_known_technician();

alter table public.job_sessions
  add constraint job_sessions_technician_id_fkey foreign key (technician_id)
    references public.technicians (id) on delete set null;
select app_private.keep_reference_in_organization('public.job_sessions'::regclass, 'technician_id');
create index if not exists job_sessions_technician_id_idx on public.job_sessions (technician_id);
create index if not exists job_sessions_organization_start_idx
  on public.job_sessions (organization_id, start_time);
