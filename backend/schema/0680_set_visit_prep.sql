-- Staff record a visit's preparation by hand from the job page, or waive the check. Members of
-- the job's organization only; another organization's job is refused like a missing one.
create or replace function public.set_visit_prep(p_job_id bigint, p_status text,
                                                 p_via text default 'staff',
                                                 p_note text default null)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  org uuid;
  via text := coalesce(nullif(btrim(p_via), ''), 'staff');
begin
  select j.organization_id into org from public.jobs j where j.id = p_job_id for update;
  if org is null or not public.is_org_member(org) then
    return jsonb_build_object('ok', false, 'error', 'That job no longer exists.');
  end if;
  if p_status is null or p_status not in ('not_required', 'awaiting', 'confirmed', 'blocked') then
    return jsonb_build_object('ok', false, 'error', 'That is not a preparation state.');
  end if;
  update public.jobs j
     set prep_status = p_status,
         prep_confirmed_at = case when p_status = 'confirmed' then now() end,
         prep_confirmed_via = case when p_status = 'confirmed' then via end,
         prep_note = coalesce(nullif(btrim(p_note), ''), j.prep_note),
         updated_at = now()
   where j.id = p_job_id;
  return jsonb_build_object('ok', true);
end
$$;

revoke execute on function public.set_visit_prep(bigint, text, text, text) from public, anon;
grant execute on function public.set_visit_prep(bigint, text, text, text) to authenticated;
