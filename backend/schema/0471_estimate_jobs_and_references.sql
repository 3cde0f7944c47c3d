-- Estimates, second round: a job id at the top of its width moves to the next width.

-- "JOB-009" to "JOB-010", "JOB-999" to "JOB-1000": the width is kept, or grows when the number
-- needs it.
create or replace function public.free_job_id(p_organization_id uuid, p_job_id text)
returns text
language plpgsql stable
as $$
declare
  candidate text := coalesce(nullif(p_job_id, ''), 'JOB-1');
  digits text;
  bumped text;
begin
  while exists (select 1 from public.jobs j
                 where j.organization_id = p_organization_id and j.job_id = candidate) loop
    digits := substring(candidate from '([0-9]+)$');
    if digits is null then
      candidate := candidate || '-1';
    else
      bumped := (digits::numeric + 1)::text;
      candidate := left(candidate, length(candidate) - length(digits))
                   || lpad(bumped, greatest(length(digits), length(bumped)), '0');
    end if;
  end loop;
  return candidate;
end
$$;
