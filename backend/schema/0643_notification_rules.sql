-- Notification rules: when an event of the catalog happens in an organization, tell these groups,
-- roles, users and extra addresses, in the feed and/or by e-mail. Every member reads the rules;
-- only owners and admins change them, and a refused change is an error, never a silent no-op.
create table public.notification_rules (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations (id) on delete cascade,
  name text not null,
  description text,
  event_key text not null,
  enabled boolean default true,
  conditions jsonb not null default '{}'::jsonb,
  channels text[] default '{in_app}',
  target_permission_group_ids text[] default '{}',
  target_roles text[] default '{}',
  target_user_ids text[] default '{}',
  target_emails text[] default '{}',
  subject_template text,
  body_template text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index notification_rules_organization_event_idx
  on public.notification_rules (organization_id, event_key);

alter table public.notification_rules enable row level security;
create policy notification_rules_select on public.notification_rules
  for select using (public.is_org_member(organization_id));
create policy notification_rules_insert on public.notification_rules
  for insert with check (public.is_org_member(organization_id));
create policy notification_rules_update on public.notification_rules
  for update using (public.is_org_member(organization_id))
  with check (public.is_org_member(organization_id));
create policy notification_rules_delete on public.notification_rules
  for delete using (public.is_org_member(organization_id));

-- The policies keep organizations apart; this says no to members who are not owners or admins,
-- so that their update or delete fails loudly instead of matching nothing.
create or replace function app_private.notification_rules_managers_only() returns trigger
language plpgsql set search_path = ''
as $$
begin
  -- The server itself (no signed-in user) may write any rule.
  if auth.uid() is not null
     and ((tg_op <> 'INSERT' and not public.has_org_role(old.organization_id, array['owner', 'admin']))
          or (tg_op <> 'DELETE'
              and not public.has_org_role(new.organization_id, array['owner', 'admin']))) then
    raise exception 'Only owners and admins can change notification rules.' using errcode = '42501';
  end if;
  return case when tg_op = 'DELETE' then old else new end;
end
$$;
create trigger notification_rules_managers_only
  before insert or update or delete on public.notification_rules
  for each row execute function app_private.notification_rules_managers_only();

-- The text list of a rule's column: trimmed, blanks dropped.
create or replace function app_private.clean_text_list(p_items text[]) returns text[]
language sql immutable set search_path = ''
as $$
  select coalesce(array_agg(btrim(i) order by n), '{}')
    from unnest(coalesce(p_items, '{}')) with ordinality as t (i, n)
   where coalesce(btrim(i), '') <> ''
$$;

-- Fills {{name}} placeholders from the payload in one pass, so that a value holding braces is
-- never filled again. A name the payload lacks becomes empty, or stays as written with p_keep.
create or replace function app_private.fill_notification_template(p_template text, p_payload jsonb,
                                                                  p_keep boolean default false)
returns text
language plpgsql immutable set search_path = ''
as $$
declare
  pattern constant text := '\{\{\s*(\w+)\s*\}\}';
  pieces text[];
  names text[];
  written text[];
  result text;
begin
  if p_template is null then
    return null;
  end if;
  pieces := regexp_split_to_array(p_template, pattern);
  select coalesce(array_agg(t.m[2] order by t.n), '{}'),
         coalesce(array_agg(t.m[1] order by t.n), '{}')
    into names, written
    from regexp_matches(p_template, '(\{\{\s*(\w+)\s*\}\})', 'g') with ordinality as t (m, n);
  result := pieces[1];
  for i in 1 .. coalesce(array_length(names, 1), 0) loop
    result := result
      || case
           when p_payload ? names[i] and jsonb_typeof(p_payload -> names[i]) <> 'null'
             then p_payload ->> names[i]
           when p_keep then written[i]
           else ''
         end
      || coalesce(pieces[i + 1], '');
  end loop;
  return result;
end
$$;

-- The members a rule names, by group, role or user, each once, with whether they take feed rows
-- (notifications on) and e-mail (notifications and e-mail on).
create or replace function app_private.notification_rule_recipients(p_rule public.notification_rules)
returns table (user_id uuid, email text, feed boolean, mail boolean)
language sql stable set search_path = ''
as $$
  select m.user_id, u.email,
         coalesce(p.notifications_enabled, true),
         coalesce(p.notifications_enabled, true) and coalesce(p.email_enabled, true)
    from public.organization_members m
    left join auth.users u on u.id = m.user_id
    left join public.user_notification_preferences p on p.user_id = m.user_id
   where m.organization_id = p_rule.organization_id
     and (m.permission_group_id::text
            = any (app_private.clean_text_list(p_rule.target_permission_group_ids))
          or m.role = any (app_private.clean_text_list(p_rule.target_roles))
          or m.user_id::text = any (app_private.clean_text_list(p_rule.target_user_ids)))
$$;

-- Delivers one rule: a feed row for each member it names who takes them, and e-mails to those
-- who take e-mail and to the rule's extra addresses, each address once. Blank templates take the
-- event's own title and body. Returns how many notifications went out.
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
    insert into public.email_outbox (to_email, kind, subject, body)
      select a.address, 'notification_rule', title, body
        from (select lower(btrim(r.email)) as address
                from app_private.notification_rule_recipients(p_rule) r
               where r.mail and coalesce(btrim(r.email), '') <> ''
              union
              select lower(e)
                from unnest(app_private.clean_text_list(p_rule.target_emails)) e) a;
    get diagnostics mails = row_count;
  end if;
  return feed + mails;
end
$$;

-- The organization's enabled rules for an event, each delivered; how many notifications went out.
create or replace function app_private.apply_notification_rules(
  p_organization_id uuid, p_event_key text, p_payload jsonb, p_default_title text,
  p_default_body text)
returns integer
language plpgsql volatile set search_path = ''
as $$
declare
  rule public.notification_rules;
  sent integer := 0;
begin
  for rule in
    select * from public.notification_rules r
     where r.organization_id = p_organization_id and r.event_key = p_event_key
       and coalesce(r.enabled, true)
     order by r.created_at, r.id
  loop
    sent := sent + app_private.deliver_notification_rule(rule, p_payload, p_default_title,
                                                         p_default_body, p_event_key);
  end loop;
  return sent;
end
$$;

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

-- Sends a rule once as a test, enabled or not, with its placeholders left as written; owners and
-- admins of the rule's organization only. Answers how many notifications went out.
create or replace function public.test_notification_rule(p_rule_id uuid)
returns integer
language plpgsql security definer set search_path = ''
as $$
declare
  rule public.notification_rules;
begin
  select * into rule from public.notification_rules r where r.id = p_rule_id;
  if rule.id is null or not public.is_org_member(rule.organization_id) then
    raise exception 'Notification rule not found.' using errcode = 'P0002';
  end if;
  if not public.has_org_role(rule.organization_id, array['owner', 'admin']) then
    raise exception 'Only owners and admins can test notification rules.' using errcode = '42501';
  end if;
  return app_private.deliver_notification_rule(
    rule, '{}'::jsonb, rule.name, 'This is a test of the rule "' || rule.name || '".',
    'notification_rule_test', true, 'Test: ');
end
$$;
revoke all on function public.test_notification_rule(uuid) from public, anon;
grant execute on function public.test_notification_rule(uuid) to authenticated;
