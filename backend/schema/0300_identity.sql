-- Who works where: each user's profile, the organization's permission groups and the group of each
-- member, the onboarding mark, the technician roster's columns, and the personal organization made
-- for a user who has none.

alter table public.organizations add column onboarding_completed_at timestamptz;

-- One row per account. Only the server decides organization_id (the personal organization); the
-- user may change their own names and e-mail.
create table public.user_profiles (
  id uuid primary key default auth.uid() references auth.users (id) on delete cascade,
  organization_id uuid references public.organizations (id) on delete set null,
  email text,
  full_name text,
  display_name text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index user_profiles_organization_id_idx on public.user_profiles (organization_id);

-- Whether the signed-in user and `other` are members of one organization.
create or replace function public.shares_organization(other uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (
    select 1 from public.organization_members mine
    join public.organization_members theirs on theirs.organization_id = mine.organization_id
    where mine.user_id = auth.uid() and theirs.user_id = other)
$$;

alter table public.user_profiles enable row level security;
create policy user_profiles_select on public.user_profiles
  for select to authenticated
  using (id = auth.uid()
         or (organization_id is not null and public.is_org_member(organization_id))
         or public.shares_organization(id));
create policy user_profiles_insert on public.user_profiles
  for insert to authenticated with check (id = auth.uid());
create policy user_profiles_update on public.user_profiles
  for update to authenticated using (id = auth.uid()) with check (id = auth.uid());
revoke insert, update, delete on public.user_profiles from authenticated;
grant insert (id, email, full_name, display_name) on public.user_profiles to authenticated;
grant update (email, full_name, display_name, updated_at) on public.user_profiles to authenticated;

create table public.permission_groups (
  id uuid primary key default gen_random_uuid(),
  organization_id uuid not null references public.organizations (id) on delete cascade,
  name text not null,
  description text,
  base_role text,
  area_permissions jsonb not null default '{}'::jsonb,
  capabilities jsonb,
  is_system boolean not null default false,
  -- The template a system group was made from; seeding matches on it, never on the name.
  template_key text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint permission_groups_organization_id_template_key_key unique (organization_id, template_key),
  constraint permission_groups_id_organization_id_key unique (id, organization_id),
  constraint permission_groups_area_permissions_object check (jsonb_typeof(area_permissions) = 'object'),
  constraint permission_groups_capabilities_object
    check (capabilities is null or jsonb_typeof(capabilities) = 'object')
);
create index permission_groups_organization_id_idx on public.permission_groups (organization_id);

-- A member's group belongs to the member's organization; deleting the group leaves the member
-- without one.
alter table public.organization_members
  add column permission_group_id uuid,
  add constraint organization_members_permission_group_fkey
    foreign key (permission_group_id, organization_id)
    references public.permission_groups (id, organization_id) on delete set null (permission_group_id);

-- Owners and admins, and members whose group carries the switch, edit the group definitions.
create or replace function public.can_manage_permission_groups(org uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
  select exists (
    select 1 from public.organization_members m
    left join public.permission_groups g
      on g.id = m.permission_group_id and g.organization_id = m.organization_id
    where m.organization_id = org and m.user_id = auth.uid()
      and (m.role in ('owner', 'admin')
           or g.capabilities -> 'manage_permission_groups' = 'true'::jsonb))
$$;

alter table public.permission_groups enable row level security;
create policy permission_groups_select on public.permission_groups
  for select to authenticated using (public.is_org_member(organization_id));
create policy permission_groups_insert on public.permission_groups
  for insert to authenticated with check (public.can_manage_permission_groups(organization_id));
create policy permission_groups_update on public.permission_groups
  for update to authenticated using (public.can_manage_permission_groups(organization_id))
  with check (public.can_manage_permission_groups(organization_id));
create policy permission_groups_delete on public.permission_groups
  for delete to authenticated using (public.can_manage_permission_groups(organization_id));

-- The organization the app works in: the newest membership (so an accepted invitation wins over
-- the personal organization), else the one the profile names.
create or replace function public.current_organization_id() returns uuid
language sql stable security definer set search_path = ''
as $$
  select coalesce(
    (select m.organization_id from public.organization_members m
     where m.user_id = auth.uid() order by m.created_at desc, m.id desc limit 1),
    (select p.organization_id from public.user_profiles p where p.id = auth.uid()))
$$;

-- The roster sends no organization: a new technician belongs to the caller's current one.
alter table public.technicians
  add column technician_id text,
  add column email text,
  alter column organization_id set default public.current_organization_id(),
  add constraint technicians_organization_id_technician_id_key unique (organization_id, technician_id),
  -- One roster row per person and organization, so two sign-ins at once cannot add two.
  add constraint technicians_organization_id_user_id_key unique (organization_id, user_id),
  add constraint technicians_id_organization_id_key unique (id, organization_id);

alter table public.job_technicians
  add column job_technician_id text,
  add column assigned_at timestamptz,
  add column notes text,
  add column user_id uuid default auth.uid(),
  drop constraint job_technicians_technician_id_fkey,
  -- The technician must be on the job's organization's roster.
  add constraint job_technicians_technician_fkey foreign key (technician_id, organization_id)
    references public.technicians (id, organization_id) on delete cascade;

-- An assignment belongs to its job's organization whatever the client sends. Runs as the caller,
-- so a job the caller cannot see gives no organization and the write is refused.
create or replace function app_private.job_technician_takes_job_organization() returns trigger
language plpgsql set search_path = ''
as $$
begin
  if tg_op = 'UPDATE' and new.organization_id is distinct from old.organization_id then
    raise exception 'An assignment follows its job''s organization.' using errcode = '42501';
  end if;
  new.organization_id := (select j.organization_id from public.jobs j where j.id = new.job_id);
  return new;
end
$$;

create trigger job_technicians_job_organization
  before insert or update of job_id, organization_id on public.job_technicians
  for each row execute function app_private.job_technician_takes_job_organization();

-- Makes the caller an organization of their own, with the owner membership and the profile, when
-- they belong to none; otherwise changes nothing. Returns the organization id.
create or replace function public.ensure_personal_organization(p_name text default null)
returns uuid
language plpgsql security definer set search_path = ''
as $$
declare
  uid uuid := auth.uid();
  org uuid;
  mail text;
begin
  if uid is null then
    raise exception 'Sign in first.' using errcode = '42501';
  end if;
  -- Two sign-ins of one user at once would both find nothing and both create one.
  perform pg_advisory_xact_lock(hashtextextended('ensure_personal_organization:' || uid::text, 0));
  select u.email into mail from auth.users u where u.id = uid;
  select m.organization_id into org from public.organization_members m
  where m.user_id = uid order by m.created_at desc, m.id desc limit 1;
  if org is null then
    select p.organization_id into org from public.user_profiles p where p.id = uid;
  end if;
  if org is not null then
    insert into public.user_profiles (id, email) values (uid, mail) on conflict (id) do nothing;
    return org;
  end if;
  -- The organizations trigger adds the creator as owner.
  insert into public.organizations (name, created_by)
  values (coalesce(nullif(btrim(p_name), ''),
                   nullif(split_part(coalesce(mail, ''), '@', 1), '') || '''s workspace',
                   'My workspace'),
          uid)
  returning id into org;
  insert into public.user_profiles (id, email, organization_id) values (uid, mail, org)
  on conflict (id) do update set organization_id = excluded.organization_id, updated_at = now();
  return org;
end
$$;
