-- The messenger's team channel (one per organization) and direct conversations (one per pair of
-- members), the conversation list with each caller's unread counts, the notices of new messages
-- and realtime. A direct conversation and its messages are its two members' only: listed, read,
-- posted to, marked and delivered on realtime to them alone.
alter table public.org_conversations
  -- The team channel is marked rather than found by kind, so no other row can take its place.
  add column is_team boolean not null default false,
  add column direct_user_low uuid,
  add column direct_user_high uuid,
  add constraint org_conversations_direct_pair check (
    case when kind = 'direct'
         then direct_user_low is not null and direct_user_high is not null
              and direct_user_low < direct_user_high
         else direct_user_low is null and direct_user_high is null end);

create unique index org_conversations_team_key
  on public.org_conversations (organization_id) where is_team;
create unique index org_conversations_direct_key
  on public.org_conversations (organization_id, direct_user_low, direct_user_high)
  where kind = 'direct';

drop policy org_member_select on public.org_conversations;
create policy org_conversations_select on public.org_conversations for select
  using (public.is_org_member(organization_id)
         and (kind <> 'direct' or (select auth.uid()) in (direct_user_low, direct_user_high)));

-- The conversation read through its own policy, so a direct one's messages follow it.
drop policy org_member_select on public.org_messages;
create policy org_messages_select on public.org_messages for select
  using (public.is_org_member(organization_id)
         and exists (select 1 from public.org_conversations c where c.id = conversation_id));

-- Read marks would tell who has a direct conversation with whom: they follow it too.
drop policy org_member_select on public.org_conversation_reads;
create policy org_conversation_reads_select on public.org_conversation_reads for select
  using (public.is_org_member(organization_id)
         and exists (select 1 from public.org_conversations c where c.id = conversation_id));

create or replace function app_private.member_conversation_organization(p_conversation_id uuid)
returns uuid
language plpgsql stable security definer set search_path = ''
as $$
declare
  c record;
begin
  select v.organization_id, v.kind, v.direct_user_low, v.direct_user_high into c
    from public.org_conversations v where v.id = p_conversation_id;
  if not found or auth.uid() is null or not public.is_org_member(c.organization_id)
     or (c.kind = 'direct' and auth.uid() is distinct from c.direct_user_low
         and auth.uid() is distinct from c.direct_user_high) then
    raise exception 'Conversation not found.' using errcode = '42501';
  end if;
  return c.organization_id;
end
$$;

-- The caller's current organization when they are a member of it; raises otherwise.
create or replace function app_private.messenger_organization() returns uuid
language plpgsql stable security definer set search_path = ''
as $$
declare
  org uuid := public.current_organization_id();
begin
  if auth.uid() is null or org is null or not public.is_org_member(org) then
    raise exception 'No organization to message in.' using errcode = '42501';
  end if;
  return org;
end
$$;

create or replace function public.ensure_org_team_conversation() returns uuid
language plpgsql security definer set search_path = ''
as $$
declare
  org uuid := app_private.messenger_organization();
  found_id uuid;
begin
  insert into public.org_conversations (organization_id, kind, is_team, created_by)
  values (org, 'org', true, auth.uid())
  on conflict (organization_id) where is_team do nothing;
  select c.id into found_id from public.org_conversations c
   where c.organization_id = org and c.is_team;
  return found_id;
end
$$;

create or replace function public.ensure_direct_conversation(p_other_user_id uuid) returns uuid
language plpgsql security definer set search_path = ''
as $$
declare
  org uuid := app_private.messenger_organization();
  me uuid := auth.uid();
  found_id uuid;
begin
  if p_other_user_id is null or p_other_user_id = me or not exists (
       select 1 from public.organization_members m
        where m.organization_id = org and m.user_id = p_other_user_id) then
    raise exception 'That person is not another member of this organization.'
      using errcode = '22023';
  end if;
  insert into public.org_conversations
    (organization_id, kind, direct_user_low, direct_user_high, created_by)
  values (org, 'direct', least(me, p_other_user_id), greatest(me, p_other_user_id), me)
  on conflict (organization_id, direct_user_low, direct_user_high) where kind = 'direct'
  do nothing;
  select c.id into found_id from public.org_conversations c
   where c.organization_id = org and c.kind = 'direct'
     and c.direct_user_low = least(me, p_other_user_id)
     and c.direct_user_high = greatest(me, p_other_user_id);
  return found_id;
end
$$;

-- The team channel, the job threads and the caller's direct conversations, the latest first.
-- Unread: others' messages after the caller's read mark. A direct conversation is titled with
-- the other member's name.
create or replace function public.list_org_conversations() returns json
language plpgsql stable security definer set search_path = ''
as $$
declare
  org uuid := app_private.messenger_organization();
  me uuid := auth.uid();
  result json;
begin
  select coalesce(json_agg(json_build_object(
           'id', x.id, 'organization_id', x.organization_id, 'kind', x.kind,
           'title', x.title, 'job_id', x.job_id, 'last_message_at', x.last_message_at,
           'last_message_preview', x.last_message_preview, 'other_user_id', x.other_user_id,
           'unread_count', x.unread_count)
           order by coalesce(x.last_message_at, x.created_at) desc, x.id), '[]'::json)
    into result
    from (
      select c.id, c.organization_id, c.kind, c.job_id, c.last_message_at,
             c.last_message_preview, c.created_at, o.other_user_id,
             coalesce(nullif(btrim(c.title), ''),
                      (select coalesce(nullif(btrim(p.display_name), ''),
                                       nullif(btrim(p.full_name), ''))
                         from public.user_profiles p where p.id = o.other_user_id)) as title,
             (select count(*) from public.org_messages m
               where m.conversation_id = c.id and m.author_user_id is distinct from me
                 and m.created_at > coalesce(r.last_read_at, '-infinity'))::int as unread_count
        from public.org_conversations c
        cross join lateral (
          select case when c.kind <> 'direct' then null
                      when c.direct_user_low = me then c.direct_user_high
                      else c.direct_user_low end as other_user_id) o
        left join public.org_conversation_reads r
          on r.conversation_id = c.id and r.user_id = me
       where c.organization_id = org
         and (c.kind <> 'direct' or me in (c.direct_user_low, c.direct_user_high))
    ) x;
  return result;
end
$$;

-- As before, and a notice for each of the conversation's other members.
create or replace function public.post_org_message(p_conversation_id uuid, p_body text)
returns json
language plpgsql security definer set search_path = ''
as $$
declare
  org uuid := app_private.member_conversation_organization(p_conversation_id);
  conv public.org_conversations;
  made public.org_messages;
  author text;
begin
  -- btrim alone leaves tabs and line breaks: a message of only those would go out blank.
  if coalesce(p_body, '') !~ '[^[:space:]]' then
    raise exception 'A message needs some text.' using errcode = '22023';
  end if;
  insert into public.org_messages (organization_id, conversation_id, author_user_id, body)
  values (org, p_conversation_id, auth.uid(), p_body)
  returning * into made;
  update public.org_conversations
     set last_message_at = made.created_at, last_message_preview = left(made.body, 140),
         updated_at = now()
   where id = p_conversation_id
  returning * into conv;
  -- The writer has read what they wrote.
  insert into public.org_conversation_reads (organization_id, conversation_id, user_id, last_read_at)
  values (org, p_conversation_id, auth.uid(), made.created_at)
  on conflict (conversation_id, user_id) do update set last_read_at = excluded.last_read_at;
  select coalesce(nullif(btrim(p.display_name), ''), nullif(btrim(p.full_name), ''))
    into author from public.user_profiles p where p.id = auth.uid();
  insert into public.in_app_notifications
    (organization_id, user_id, notification_type, title, body, data, created_at)
  select org, m.user_id, 'org_message', coalesce(author, 'New team message'),
         left(made.body, 140),
         jsonb_build_object('conversation_id', made.conversation_id, 'message_id', made.id,
                            'author_user_id', made.author_user_id, 'body', made.body),
         now()
    from public.organization_members m
   where m.organization_id = org and m.user_id is distinct from auth.uid()
     and (conv.kind <> 'direct' or m.user_id in (conv.direct_user_low, conv.direct_user_high));
  return (to_jsonb(made) || jsonb_build_object('author_name', author))::json;
end
$$;

revoke all on function public.ensure_org_team_conversation() from public, anon;
revoke all on function public.ensure_direct_conversation(uuid) from public, anon;
revoke all on function public.list_org_conversations() from public, anon;
revoke all on function app_private.messenger_organization() from public, anon, authenticated;
grant execute on function public.ensure_org_team_conversation() to authenticated;
grant execute on function public.ensure_direct_conversation(uuid) to authenticated;
grant execute on function public.list_org_conversations() to authenticated;

select app_private.enable_realtime('public.org_messages');
select app_private.enable_realtime('public.org_conversations');
