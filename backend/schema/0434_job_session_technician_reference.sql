-- A session's technician is a row of the roster of the session's organization, so that reads can
-- embed the technician with the session. A technician id that names no such row is cleared first.
update public.job_sessions s
   set technician_id = null
 where s.technician_id is not null
   and not exists (select 1 from public.technicians t
                    where t.id = s.technician_id and t.organization_id = s.organization_id);

alter table public.job_sessions
  add constraint job_sessions_technician_id_fkey foreign key (technician_id)
    references public.technicians (id) on delete set null;
select app_private.keep_reference_in_organization('public.job_sessions'::regclass, 'technician_id');
create index if not exists job_sessions_technician_id_idx on public.job_sessions (technician_id);
create index if not exists job_sessions_organization_start_idx
  on public.job_sessions (organization_id, start_time);
