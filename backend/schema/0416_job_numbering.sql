-- Each organization numbers its jobs: a prefix, a minimum count of digits and the lowest number
-- that may be handed out next. Members read them; only owners and admins change the organization
-- row (organizations_update), so a member's write of the prefix or pad length changes nothing.
alter table public.organizations
  add column if not exists job_id_prefix text default 'JOB',
  add column if not exists job_id_pad_length integer default 3,
  add column if not exists job_id_next_number bigint default 1;

-- Every member who saves a job raises the next number past it. One statement under the row's
-- lock, keeping the larger value, so two saves at once can never lower it. Runs as the owner
-- because members may not update the organization row; it checks membership itself.
create or replace function public.raise_job_id_next_number(p_organization_id uuid,
                                                           p_next_number bigint)
returns bigint
language plpgsql security definer set search_path = ''
as $$
declare
  raised bigint;
begin
  if not public.is_org_member(p_organization_id) then
    raise exception 'Not a member of this organization.' using errcode = '42501';
  end if;
  update public.organizations o
     set job_id_next_number = greatest(coalesce(o.job_id_next_number, 1), p_next_number),
         updated_at = case when coalesce(o.job_id_next_number, 1) < p_next_number then now()
                           else o.updated_at end
   where o.id = p_organization_id
  returning o.job_id_next_number into raised;
  if raised is null then
    raise exception 'Organization not found.' using errcode = 'P0002';
  end if;
  return raised;
end
$$;
revoke execute on function public.raise_job_id_next_number(uuid, bigint) from anon;
