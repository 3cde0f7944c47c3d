-- The team messenger: conversations of an organization (its team channel, a job's crew thread,
-- one to one), their messages and each member's read mark. Members read their organization's;
-- every write goes through the procedures below, which check membership of the conversation's
-- organization and fill in who wrote.
create table public.org_conversations (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations (id) on delete cascade,
  kind text not null default 'org',
  title text,
  job_id bigint references public.jobs (id) on delete cascade,
  last_message_at timestamptz,
  last_message_preview text,
  created_by uuid default auth.uid(),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  -- One thread per job, however many devices open it at once.
  constraint org_conversations_job_id_key unique (job_id)
);
create index org_conversations_organization_id_idx on public.org_conversations (organization_id);

create table public.org_messages (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations (id) on delete cascade,
  conversation_id uuid not null references public.org_conversations (id) on delete cascade,
  author_user_id uuid default auth.uid(),
  body text not null,
  created_at timestamptz not null default now()
);
create index org_messages_conversation_idx on public.org_messages (conversation_id, created_at);
create index org_messages_organization_id_idx on public.org_messages (organization_id);

create table public.org_conversation_reads (
  organization_id uuid not null references public.organizations (id) on delete cascade,
  conversation_id uuid not null references public.org_conversations (id) on delete cascade,
  user_id uuid not null,
  last_read_at timestamptz not null default now(),
  primary key (conversation_id, user_id)
);
create index org_conversation_reads_organization_id_idx
  on public.org_conversation_reads (organization_id);

do $$
declare t text;
begin
  foreach t in array array['org_conversations', 'org_messages', 'org_conversation_reads'] loop
    execute format('alter table public.%I enable row level security', t);
    execute format('create policy org_member_select on public.%I for select '
                   'using (public.is_org_member(organization_id))', t);
  end loop;
end
$$;

select app_private.keep_references_in_organization();

-- The job's crew thread, made on first use. A job the caller's membership does not reach is
-- answered like a missing one, so nobody learns which job ids exist elsewhere.
create or replace function public.ensure_job_conversation(p_job_id bigint) returns uuid
language plpgsql security definer set search_path = ''
as $$
declare
  job record;
  found_id uuid;
begin
  select j.organization_id, j.title into job from public.jobs j where j.id = p_job_id;
  if not found or auth.uid() is null or not public.is_org_member(job.organization_id) then
    raise exception 'Job not found.' using errcode = '42501';
  end if;
  insert into public.org_conversations (organization_id, kind, title, job_id, created_by)
  values (job.organization_id, 'job', nullif(btrim(job.title), ''), p_job_id, auth.uid())
  on conflict (job_id) do nothing;
  select c.id into found_id from public.org_conversations c where c.job_id = p_job_id;
  return found_id;
end
$$;

-- The conversation's organization when the caller is a member of it; raises otherwise.
create or replace function app_private.member_conversation_organization(p_conversation_id uuid)
returns uuid
language plpgsql stable security definer set search_path = ''
as $$
declare
  org uuid;
begin
  select c.organization_id into org from public.org_conversations c where c.id = p_conversation_id;
  if org is null or auth.uid() is null or not public.is_org_member(org) then
    raise exception 'Conversation not found.' using errcode = '42501';
  end if;
  return org;
end
$$;

create or replace function public.post_org_message(p_conversation_id uuid, p_body text)
returns json
language plpgsql security definer set search_path = ''
as $$
declare
  org uuid := app_private.member_conversation_organization(p_conversation_id);
  made public.org_messages;
  author text;
begin
  if coalesce(btrim(p_body), '') = '' then
    raise exception 'A message needs some text.' using errcode = '22023';
  end if;
  insert into public.org_messages (organization_id, conversation_id, author_user_id, body)
  values (org, p_conversation_id, auth.uid(), p_body)
  returning * into made;
  update public.org_conversations
     set last_message_at = made.created_at, last_message_preview = left(made.body, 140),
         updated_at = now()
   where id = p_conversation_id;
  -- The writer has read what they wrote.
  insert into public.org_conversation_reads (organization_id, conversation_id, user_id, last_read_at)
  values (org, p_conversation_id, auth.uid(), made.created_at)
  on conflict (conversation_id, user_id) do update set last_read_at = excluded.last_read_at;
  select coalesce(nullif(btrim(p.display_name), ''), nullif(btrim(p.full_name), ''))
    into author from public.user_profiles p where p.id = auth.uid();
  return (to_jsonb(made) || jsonb_build_object('author_name', author))::json;
end
$$;

create or replace function public.mark_org_conversation_read(p_conversation_id uuid)
returns void
language plpgsql security definer set search_path = ''
as $$
declare
  org uuid := app_private.member_conversation_organization(p_conversation_id);
begin
  insert into public.org_conversation_reads (organization_id, conversation_id, user_id, last_read_at)
  values (org, p_conversation_id, auth.uid(), now())
  on conflict (conversation_id, user_id) do update set last_read_at = excluded.last_read_at;
end
$$;

revoke all on function public.ensure_job_conversation(bigint) from public, anon;
revoke all on function public.post_org_message(uuid, text) from public, anon;
revoke all on function public.mark_org_conversation_read(uuid) from public, anon;
grant execute on function public.ensure_job_conversation(bigint) to authenticated;
grant execute on function public.post_org_message(uuid, text) to authenticated;
grant execute on function public.mark_org_conversation_read(uuid) to authenticated;
