-- A checklist step removed on one device must leave every other device too. A hard delete says
-- nothing to a device that still holds the step (its pull finds no row and keeps it, its next
-- push inserts it again), so each removal stays here as a record: the organization's pulls read
-- these and drop the steps, and a device about to push a step first finds it removed.
create table public.job_task_removals (
  task_id text primary key,
  organization_id uuid not null references public.organizations (id) on delete cascade,
  local_job_id text,
  removed_at timestamptz not null default now()
);
create index job_task_removals_organization_id_idx on public.job_task_removals (organization_id);
create index job_task_removals_job_idx on public.job_task_removals (organization_id, local_job_id);
select app_private.enable_org_rls('public.job_task_removals'::regclass);
