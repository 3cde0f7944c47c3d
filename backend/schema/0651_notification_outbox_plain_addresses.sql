-- A rule's extra addresses are typed by hand and its subject is filled from the event's payload,
-- which a member sends. Whatever reads the outbox puts both into mail headers, so only a single
-- plain address goes out as a recipient (no list, no display name, no line break) and the subject
-- is kept to one line.
create or replace function app_private.is_plain_email_address(p_address text) returns boolean
language sql immutable set search_path = ''
as $$
  -- name@domain, neither part holding space, control characters or what separates addresses.
  select coalesce(p_address ~ ('^' || part || '@' || part || '$'), false)
    from (select '[^][:space:][:cntrl:]@,;:<>()"\\[]+'::text as part) k
$$;

create or replace function app_private.deliver_notification_rule(
  p_rule public.notification_rules, p_payload jsonb, p_default_title text, p_default_body text,
  p_notification_type text, p_keep_missing boolean default false, p_title_prefix text default '')
returns integer
language plpgsql volatile set search_path = ''
as $$
declare
  channels text[] := app_private.clean_text_list(p_rule.channels);
  payload jsonb := case when jsonb_typeof(p_payload) = 'object' then p_payload else '{}'::jsonb end;
  title text;
  subject text;
  body text;
  feed integer := 0;
  mails integer := 0;
begin
  if channels = '{}' then
    channels := '{in_app}';
  end if;
  title := case when coalesce(btrim(p_rule.subject_template), '') = '' then p_default_title
                else app_private.fill_notification_template(p_rule.subject_template, payload,
                                                            p_keep_missing) end;
  body := case when coalesce(btrim(p_rule.body_template), '') = '' then p_default_body
               else app_private.fill_notification_template(p_rule.body_template, payload,
                                                           p_keep_missing) end;
  if coalesce(btrim(title), '') = '' then
    title := p_rule.name;
  end if;
  title := p_title_prefix || title;
  body := coalesce(body, '');

  if 'in_app' = any (channels) then
    insert into public.in_app_notifications
        (organization_id, user_id, title, body, notification_type, data, created_at)
      select p_rule.organization_id, r.user_id, title, body, p_notification_type,
             jsonb_build_object('rule_id', p_rule.id, 'event_key', p_rule.event_key,
                                'payload', payload),
             now()
        from app_private.notification_rule_recipients(p_rule) r
       where r.feed;
    get diagnostics feed = row_count;
  end if;

  if 'email' = any (channels) then
    subject := btrim(regexp_replace(title, '[[:cntrl:]]+', ' ', 'g'));
    insert into public.email_outbox (to_email, kind, subject, body)
      select a.address, 'notification_rule', subject, body
        from (select lower(btrim(r.email)) as address
                from app_private.notification_rule_recipients(p_rule) r
               where r.mail and coalesce(btrim(r.email), '') <> ''
              union
              select lower(e)
                from unnest(app_private.clean_text_list(p_rule.target_emails)) e) a
       where app_private.is_plain_email_address(a.address);
    get diagnostics mails = row_count;
  end if;
  return feed + mails;
end
$$;

