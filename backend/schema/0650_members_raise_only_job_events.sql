-- The app raises only a technician's on-the-way and arrived notices; every other catalog event
-- (a paid order, an approved extra, ...) is raised by the server itself. A member who could raise
-- those through this procedure could send a false "paid, ready to ship" to the rule's people and
-- its outside addresses, so signed-in callers are held to the two job events.
create or replace function public.emit_notification_event(
  p_organization_id uuid, p_event_key text, p_payload jsonb default '{}'::jsonb,
  p_default_title text default null, p_default_body text default null)
returns bigint
language plpgsql security definer set search_path = ''
as $$
declare
  made bigint;
  payload jsonb := case when jsonb_typeof(p_payload) = 'object' then p_payload else '{}'::jsonb end;
begin
  if auth.uid() is null or not public.is_org_member(p_organization_id) then
    raise exception 'Not a member of this organization.' using errcode = '42501';
  end if;
  if coalesce(btrim(p_event_key), '') = '' then
    raise exception 'An event needs a key.' using errcode = '22023';
  end if;
  if p_event_key not in ('job.enroute', 'job.arrived') then
    raise exception 'The server raises this event itself.' using errcode = '42501';
  end if;
  insert into public.notification_events
    (organization_id, event_key, payload, default_title, default_body, created_by)
  values (p_organization_id, p_event_key, payload, p_default_title, p_default_body, auth.uid())
  returning id into made;
  perform app_private.apply_notification_rules(p_organization_id, p_event_key, payload,
                                               p_default_title, p_default_body);
  return made;
end
$$;
revoke all on function public.emit_notification_event(uuid, text, jsonb, text, text) from public, anon;
grant execute on function public.emit_notification_event(uuid, text, jsonb, text, text) to authenticated;
