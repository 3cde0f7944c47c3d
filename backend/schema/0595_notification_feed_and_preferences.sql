-- The notification feed is personal: a user reads their own rows and marks them read, nothing
-- more. Rows are written by the backend; the app asks for them through notify_members.
drop policy org_member_select on public.in_app_notifications;
drop policy org_member_insert on public.in_app_notifications;
drop policy org_member_update on public.in_app_notifications;
drop policy org_member_delete on public.in_app_notifications;

create index in_app_notifications_user_created_idx
  on public.in_app_notifications (user_id, created_at desc);
alter table public.in_app_notifications alter column created_at set default now();

create policy in_app_notifications_own_select on public.in_app_notifications
  for select using (user_id = auth.uid() and public.is_org_member(organization_id));
create policy in_app_notifications_own_update on public.in_app_notifications
  for update using (user_id = auth.uid() and public.is_org_member(organization_id))
  with check (user_id = auth.uid());
revoke insert, update, delete on public.in_app_notifications from authenticated, anon;
grant update (read_at) on public.in_app_notifications to authenticated;

-- One feed row per recipient who is a member of the caller's organization; others are skipped.
create or replace function public.notify_members(
  p_organization_id uuid, p_user_ids uuid[], p_title text, p_body text,
  p_notification_type text, p_data jsonb default null)
returns integer
language plpgsql security definer set search_path = ''
as $$
declare
  written integer;
begin
  if not public.is_org_member(p_organization_id) then
    raise exception 'not a member of this organization' using errcode = '42501';
  end if;
  insert into public.in_app_notifications
      (organization_id, user_id, title, body, notification_type, data, created_at)
    select p_organization_id, m.user_id, p_title, p_body, p_notification_type, p_data, now()
      from (select distinct u from unnest(p_user_ids) u) r
      join public.organization_members m
        on m.organization_id = p_organization_id and m.user_id = r.u;
  get diagnostics written = row_count;
  return written;
end
$$;
revoke all on function public.notify_members(uuid, uuid[], text, text, text, jsonb) from public, anon;
grant execute on function public.notify_members(uuid, uuid[], text, text, text, jsonb) to authenticated;

-- Notification preferences: one row per user, whatever organization they are in.
drop policy org_member_select on public.user_notification_preferences;
drop policy org_member_insert on public.user_notification_preferences;
drop policy org_member_update on public.user_notification_preferences;
drop policy org_member_delete on public.user_notification_preferences;

alter table public.user_notification_preferences alter column organization_id drop not null;
delete from public.user_notification_preferences p
  using public.user_notification_preferences newer
  where newer.user_id = p.user_id
    and (newer.updated_at, newer.id) > (p.updated_at, p.id);
alter table public.user_notification_preferences
  drop constraint user_notification_preferences_org_user_key;
alter table public.user_notification_preferences
  add constraint user_notification_preferences_user_key unique (user_id);

create policy user_notification_preferences_own_select on public.user_notification_preferences
  for select using (user_id = auth.uid());
create policy user_notification_preferences_own_insert on public.user_notification_preferences
  for insert with check (user_id = auth.uid()
                         and (organization_id is null or public.is_org_member(organization_id)));
create policy user_notification_preferences_own_update on public.user_notification_preferences
  for update using (user_id = auth.uid())
  with check (user_id = auth.uid()
              and (organization_id is null or public.is_org_member(organization_id)));
create policy user_notification_preferences_own_delete on public.user_notification_preferences
  for delete using (user_id = auth.uid());

-- What a client does in the portal also reaches the feeds of the organization's owners and
-- admins whose master switch and switch for that event are on.
create or replace function app_private.portal_event(p_organization_id uuid, p_client_id bigint,
                                                    p_key text, p_payload jsonb, p_title text,
                                                    p_body text)
returns void
language plpgsql volatile set search_path = ''
as $$
declare
  note_type text := case p_key
    when 'quote_accepted' then 'quote_accepted'
    when 'quote_declined' then 'quote_declined'
    when 'job_signed_off' then 'job_signoff'
  end;
begin
  insert into public.notification_events (organization_id, event_key, payload, default_title,
                                          default_body, created_by)
  values (p_organization_id, p_key,
          p_payload || jsonb_build_object('client_id', p_client_id, 'via', 'portal'), p_title,
          p_body, null);
  if note_type is null then
    return;
  end if;
  insert into public.in_app_notifications
      (organization_id, user_id, title, body, notification_type, data, created_at)
    select p_organization_id, m.user_id, p_title, p_body, note_type,
           case when note_type = 'job_signoff' then null
                else jsonb_build_object('estimate_id', p_payload -> 'estimate_id') end,
           now()
      from public.organization_members m
      left join public.user_notification_preferences p on p.user_id = m.user_id
     where m.organization_id = p_organization_id
       and m.role in ('owner', 'admin')
       and coalesce(p.notifications_enabled, true)
       and case note_type
             when 'quote_accepted' then coalesce(p.quote_accepted, true)
             when 'quote_declined' then coalesce(p.quote_declined, true)
             else coalesce(p.job_signoff, true)
           end;
end
$$;
