-- The access level a member has in an area of the app, decided here as the app decides it, so
-- the rights the app greys out are also refused to a caller who goes around it: sending invoice
-- e-mail, texting a number that is not a client's, and approving the plan queue's items.

-- Each area's level for a member and for a technician without a group; owners and admins have
-- edit everywhere. Any role but "technician" gets the member column.
create or replace function app_private.area_role_default(p_area text, p_role text) returns text
language sql immutable set search_path = ''
as $$
  select case when p_role in ('owner', 'admin') then 'edit'
              when p_role = 'technician' then d.technician
              else d.member end
  from (values
    ('navToday', 'edit', 'edit'),
    ('navDashboard', 'edit', 'none'),
    ('navClients', 'edit', 'edit'),
    ('navJobs', 'edit', 'view'),
    ('navMessages', 'edit', 'edit'),
    ('navSettings', 'edit', 'edit'),
    ('navParts', 'edit', 'none'),
    ('navSupport', 'edit', 'edit'),
    ('navFinance', 'edit', 'none'),
    ('navMake', 'edit', 'none'),
    ('dispatch', 'edit', 'edit'),
    ('financeInvoices', 'edit', 'none'),
    ('financeEstimates', 'edit', 'none'),
    ('financeQbo', 'none', 'none'),
    ('financeExpenses', 'edit', 'edit'),
    ('financeMileage', 'edit', 'none'),
    ('financePhoneTime', 'edit', 'none'),
    ('financeExport', 'none', 'none'),
    ('financeStripe', 'none', 'none'),
    ('financePurchasing', 'edit', 'none'),
    ('inventoryOps', 'edit', 'none'),
    ('cycleCount', 'edit', 'edit'),
    ('integrationsEnterprise', 'none', 'none'),
    ('teamAdmin', 'none', 'none'),
    ('permissionGroups', 'none', 'none'),
    ('workflowSettings', 'none', 'none'),
    ('companyBranding', 'none', 'none'),
    ('imports', 'none', 'none'),
    ('smsSettings', 'none', 'none'),
    ('timeAdjustments', 'edit', 'edit'),
    ('fieldMaintenance', 'edit', 'edit'),
    ('notificationsPersonal', 'edit', 'edit'),
    ('clientContact', 'edit', 'edit'),
    ('fieldDirections', 'edit', 'edit'),
    ('jobPhotos', 'edit', 'edit')
  ) as d (area, member, technician)
  where d.area = p_area
$$;

-- 'none', 'view' or 'edit' for the signed-in user: their group's level when they have a group
-- (also for owners and admins; a group stored before job photos had a key of its own gives them
-- its jobs level), else their role's default; 'none' for anyone not a member.
create or replace function public.area_access_level(org uuid, p_area text) returns text
language sql stable security definer set search_path = ''
as $$
  select coalesce((
    select case
      when g.id is null then app_private.area_role_default(p_area, m.role)
      when g.area_permissions ->> p_area in ('view', 'edit') then g.area_permissions ->> p_area
      when p_area = 'jobPhotos' and not (g.area_permissions ? 'jobPhotos')
           and g.area_permissions ->> 'navJobs' in ('view', 'edit')
        then g.area_permissions ->> 'navJobs'
      end
    from public.organization_members m
    left join public.permission_groups g
      on g.id = m.permission_group_id and g.organization_id = m.organization_id
    where m.organization_id = org and m.user_id = auth.uid()), 'none')
$$;
revoke all on function public.area_access_level(uuid, text) from public, anon;
grant execute on function public.area_access_level(uuid, text) to authenticated;

-- The older checks of one area each, now read from the one definition above.
create or replace function public.can_edit_inventory_ops(org uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select public.area_access_level(org, 'inventoryOps') = 'edit'
$$;

create or replace function public.can_view_team_locations(org uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select public.has_org_role(org, array['owner', 'admin'])
         or public.area_access_level(org, 'dispatch') <> 'none'
         or public.area_access_level(org, 'teamAdmin') <> 'none'
$$;

-- Whether the signed-in user may text this number for the organization: anyone with the SMS
-- area may text any number; everyone else only a number on file for one of its clients, which is
-- where the app's own texts and a client's thread on the job page go. Numbers compare by their
-- digits, as the inbox groups them.
create or replace function public.can_text_number(org uuid, p_phone text) returns boolean
language sql stable security definer set search_path = ''
as $$
  select public.area_access_level(org, 'smsSettings') <> 'none'
         or (public.is_org_member(org)
             and exists (
               select 1 from public.clients c
               where c.organization_id = org
                 and nullif(regexp_replace(coalesce(c.phone, ''), '[^0-9]', '', 'g'), '')
                     = regexp_replace(coalesce(p_phone, ''), '[^0-9]', '', 'g')))
$$;
revoke all on function public.can_text_number(uuid, text) from public, anon;
grant execute on function public.can_text_number(uuid, text) to authenticated;

-- An invoice goes to the plan queue for e-mail only from someone who may edit invoices.
create or replace function app_private.plan_confirmations_invoice_needs_edit() returns trigger
language plpgsql set search_path = ''
as $$
begin
  if current_user = 'authenticated' and new.kind = 'invoice'
     and public.area_access_level(new.organization_id, 'financeInvoices') <> 'edit' then
    raise exception 'Sending invoice e-mail requires edit access to Invoices.'
      using errcode = '42501';
  end if;
  return new;
end
$$;
drop trigger if exists plan_confirmations_invoice_needs_edit on public.plan_confirmations;
create trigger plan_confirmations_invoice_needs_edit
  before insert on public.plan_confirmations
  for each row execute function app_private.plan_confirmations_invoice_needs_edit();

-- As before, except that without the approve right only the caller's own item passes, and only
-- on its way out as a trusted send: pending, marked trusted when it was queued, while the
-- organization sends trusted items without confirm. A failed trusted send waits for an approver.
create or replace function public.approve_plan_confirmation(p_id bigint) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
  r public.plan_confirmations;
  recipients integer;
begin
  select * into r from public.plan_confirmations where id = p_id;
  if not found or not public.is_org_member(r.organization_id) then
    return jsonb_build_object('error', 'Confirmation not found.');
  end if;
  if r.status not in ('pending', 'failed') then
    return jsonb_build_object('error', 'Already reviewed.');
  end if;
  if not public.can_approve_plan_outbound(r.organization_id)
     and not (r.requested_by = auth.uid() and r.status = 'pending'
              and r.payload -> 'trusted_bypass' = 'true'::jsonb
              and exists (select 1 from public.plan_settings s
                           where s.organization_id = r.organization_id
                             and s.bypass_confirm_when_trusted)) then
    return jsonb_build_object('error', 'An owner or someone with Approve Plan outbound can send these.');
  end if;
  recipients := case when jsonb_typeof(r.payload -> 'recipients') = 'array'
                     then jsonb_array_length(r.payload -> 'recipients') else 0 end;
  if recipients = 0 and r.kind <> 'ot' then
    return jsonb_build_object('error', 'Nothing to send.');
  end if;
  update public.plan_confirmations
     set status = 'approved', reviewed_by = auth.uid(), reviewed_at = now(),
         sent_at = case when recipients = 0 then now() end, updated_at = now()
   where id = p_id and status in ('pending', 'failed');
  if not found then
    return jsonb_build_object('error', 'Already reviewed.');
  end if;
  if recipients = 0 then
    return jsonb_build_object('status', 'recorded');
  end if;
  return jsonb_build_object('status', 'approved', 'kind', r.kind, 'payload', r.payload);
end
$$;
