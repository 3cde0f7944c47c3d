-- A new RFQ takes the year's highest sequence plus one, under a lock per organization and year, so
-- two RFQs made at once get distinct numbers and a deleted RFQ's number is not handed out again
-- while a later one stands.
create or replace function public.next_rfq_number(p_organization_id uuid, p_year integer,
                                                  p_need_by date, p_notes text,
                                                  p_has_controlled boolean)
returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
  prefix text := 'RFQ-' || p_year::text || '-';
  n bigint;
  r public.plan_rfqs;
begin
  if not public.is_org_member(p_organization_id) then
    raise exception 'Not signed in.' using errcode = '42501';
  end if;
  perform pg_advisory_xact_lock(hashtextextended('plan_rfqs:' || p_organization_id::text || ':'
                                                 || p_year::text, 0));
  select coalesce(max(substr(rfq_number, length(prefix) + 1)::bigint), 0) + 1 into n
    from public.plan_rfqs
   where organization_id = p_organization_id
     and starts_with(rfq_number, prefix)
     and substr(rfq_number, length(prefix) + 1) ~ '^[0-9]{1,18}$';
  insert into public.plan_rfqs (organization_id, rfq_number, status, need_by, notes,
                                has_controlled, created_by)
  values (p_organization_id, prefix || case when n < 10000 then lpad(n::text, 4, '0') else n::text end,
          'draft', p_need_by,
          nullif(p_notes, ''), coalesce(p_has_controlled, false), auth.uid())
  returning * into r;
  return jsonb_build_object('id', r.id, 'rfq_number', r.rfq_number);
end
$$;
revoke all on function public.next_rfq_number(uuid, integer, date, text, boolean) from public, anon;
grant execute on function public.next_rfq_number(uuid, integer, date, text, boolean) to authenticated;
