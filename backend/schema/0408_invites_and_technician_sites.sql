-- Invitations into an organization, and the further sites a technician may work at.

-- An invitation keeps only the digest of its token: the link is the only copy of the token. The
-- server functions create and accept invitations; members never insert them directly.
create table public.organization_invites (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations (id) on delete cascade,
  email text not null,
  role text not null,
  status text not null default 'pending',
  token_hash text not null,
  invited_by uuid,
  accepted_by uuid,
  accepted_at timestamptz,
  created_at timestamptz not null default now(),
  expires_at timestamptz not null default now() + interval '7 days',
  updated_at timestamptz not null default now(),
  constraint organization_invites_token_hash_key unique (token_hash),
  constraint organization_invites_role_check check (role in ('technician', 'member', 'admin')),
  constraint organization_invites_status_check check (status in ('pending', 'accepted', 'revoked')),
  constraint organization_invites_email_check check (email = lower(btrim(email)) and email like '%@%')
);
create index organization_invites_organization_id_idx on public.organization_invites (organization_id);
create unique index organization_invites_one_pending_idx
  on public.organization_invites (organization_id, email) where status = 'pending';

-- Owners and admins see their organization's invitations and may withdraw them; nothing else.
alter table public.organization_invites enable row level security;
create policy organization_invites_select on public.organization_invites
  for select to authenticated
  using (public.has_org_role(organization_id, array['owner', 'admin']));
create policy organization_invites_update on public.organization_invites
  for update to authenticated
  using (public.has_org_role(organization_id, array['owner', 'admin']))
  with check (public.has_org_role(organization_id, array['owner', 'admin']) and status = 'revoked');
revoke insert, update, delete on public.organization_invites from authenticated;
grant update (status, updated_at) on public.organization_invites to authenticated;

-- Creates an invitation for p_user (who must be an owner or admin of p_org). A pending invitation
-- for the same address is withdrawn first, so the newest link is the one that works. Gives
-- {"error": sentence} or the new row's id and expiry.
create or replace function app_private.create_organization_invite(
  p_user uuid, p_org uuid, p_email text, p_role text, p_token_hash text)
returns jsonb
language plpgsql set search_path = ''
as $$
declare
  mail text := lower(btrim(coalesce(p_email, '')));
  saved public.organization_invites;
begin
  if not exists (select 1 from public.organization_members m
                 where m.organization_id = p_org and m.user_id = p_user
                   and m.role in ('owner', 'admin')) then
    return jsonb_build_object('error', 'Only admins can invite team members.');
  end if;
  if p_role = 'owner' then
    return jsonb_build_object('error', 'An invite cannot make someone an owner.');
  end if;
  if p_role is null or p_role not in ('technician', 'member', 'admin') then
    return jsonb_build_object('error', 'Choose the role technician, member or admin.');
  end if;
  if mail not like '_%@_%' or mail ~ '\s' then
    return jsonb_build_object('error', 'Enter a valid email address.');
  end if;
  if exists (select 1 from public.organization_members m join auth.users u on u.id = m.user_id
             where m.organization_id = p_org and lower(u.email) = mail) then
    return jsonb_build_object('error', 'That person is already a member of this organization.');
  end if;
  perform pg_advisory_xact_lock(hashtextextended('organization_invites:' || p_org::text || mail, 0));
  update public.organization_invites i
     set status = 'revoked', updated_at = now()
   where i.organization_id = p_org and i.email = mail and i.status = 'pending';
  insert into public.organization_invites (organization_id, email, role, token_hash, invited_by)
  values (p_org, mail, p_role, p_token_hash, p_user)
  returning * into saved;
  return jsonb_build_object('id', saved.id, 'email', saved.email, 'expires_at', saved.expires_at,
                            'organization_name',
                            (select o.name from public.organizations o where o.id = p_org));
end
$$;

-- Accepts the invitation whose token has this digest for p_user: it must be pending, not expired,
-- and sent to p_user's own address. Adds the membership (an existing one keeps its role) and makes
-- the organization the profile's. Gives {"error": sentence} or the organization id.
create or replace function app_private.accept_organization_invite(p_user uuid, p_token_hash text)
returns jsonb
language plpgsql set search_path = ''
as $$
declare
  inv public.organization_invites;
  mail text;
begin
  select * into inv from public.organization_invites i where i.token_hash = p_token_hash for update;
  if inv.id is null then
    return jsonb_build_object('error', 'This invitation link is not valid.');
  end if;
  if inv.status = 'revoked' then
    return jsonb_build_object('error', 'This invitation was withdrawn. Ask for a new one.');
  end if;
  if inv.status = 'accepted' then
    return jsonb_build_object('error', 'This invitation has already been used.');
  end if;
  if inv.expires_at <= now() then
    return jsonb_build_object('error', 'This invitation has expired. Ask for a new one.');
  end if;
  select lower(btrim(u.email)) into mail from auth.users u where u.id = p_user;
  if mail is distinct from inv.email then
    return jsonb_build_object('error',
                              'This invitation was sent to another email address. Sign in with '
                              'the address that received it.');
  end if;
  insert into public.organization_members (organization_id, user_id, role)
  values (inv.organization_id, p_user, inv.role)
  on conflict (organization_id, user_id) do nothing;
  insert into public.user_profiles (id, email, organization_id)
  values (p_user, mail, inv.organization_id)
  on conflict (id) do update set organization_id = excluded.organization_id, updated_at = now();
  update public.organization_invites i
     set status = 'accepted', accepted_by = p_user, accepted_at = now(), updated_at = now()
   where i.id = inv.id;
  return jsonb_build_object('organization_id', inv.organization_id);
end
$$;

-- The further sites a technician may work at, besides the home one. Both sides belong to the
-- technician's organization, which the row takes whatever the client sends.
alter table public.organization_locations
  add constraint organization_locations_id_organization_id_key unique (id, organization_id);

create table public.technician_allowed_locations (
  id bigint generated by default as identity primary key,
  organization_id uuid not null references public.organizations (id) on delete cascade,
  technician_id bigint not null,
  organization_location_id bigint not null,
  created_at timestamptz not null default now(),
  constraint technician_allowed_locations_technician_location_key
    unique (technician_id, organization_location_id),
  constraint technician_allowed_locations_technician_fkey foreign key (technician_id, organization_id)
    references public.technicians (id, organization_id) on delete cascade,
  constraint technician_allowed_locations_location_fkey
    foreign key (organization_location_id, organization_id)
    references public.organization_locations (id, organization_id) on delete cascade
);
create index technician_allowed_locations_organization_id_idx
  on public.technician_allowed_locations (organization_id);

-- Runs as the caller: a technician the caller cannot see gives no organization, and the write
-- is refused.
create or replace function app_private.allowed_location_takes_technician_organization()
returns trigger
language plpgsql set search_path = ''
as $$
begin
  if tg_op = 'UPDATE' and new.organization_id is distinct from old.organization_id then
    raise exception 'A technician''s site follows the technician''s organization.'
      using errcode = '42501';
  end if;
  new.organization_id := (select t.organization_id from public.technicians t
                          where t.id = new.technician_id);
  return new;
end
$$;

create trigger technician_allowed_locations_organization
  before insert or update of technician_id, organization_id
  on public.technician_allowed_locations
  for each row execute function app_private.allowed_location_takes_technician_organization();

do $$
begin
  perform app_private.enable_org_rls('public.technician_allowed_locations');
end
$$;
