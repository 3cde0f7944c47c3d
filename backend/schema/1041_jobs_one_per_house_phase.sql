-- A house phase is published as one crew job: a second job of the same phase (a send whose
-- write-back was lost, or two sends at once) fails cleanly and the sender takes the stored one.
create unique index if not exists jobs_one_per_house_phase_idx
  on public.jobs (organization_id, phase_id)
  where phase_id is not null;
