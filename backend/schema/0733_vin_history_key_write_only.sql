-- The VIN history provider's credential is written by owners and admins and read by nobody
-- through the API: every member reads the organization's settings, so the key left them. The
-- settings tell only whether a key is stored.

create table public.vin_history_secrets (
  organization_id uuid primary key references public.organizations (id) on delete cascade,
  api_key text not null check (api_key <> ''),
  updated_at timestamptz not null default now()
);
-- Row security without a single policy: no member reads, writes or even sees a row.
alter table public.vin_history_secrets enable row level security;

-- Keys stored by earlier versions move out of the settings.
insert into public.vin_history_secrets (organization_id, api_key)
select id, btrim(vin_history_config ->> 'api_key')
  from public.organizations
 where jsonb_typeof(vin_history_config) = 'object'
   and coalesce(btrim(vin_history_config ->> 'api_key'), '') <> ''
on conflict (organization_id) do nothing;
update public.organizations
   set vin_history_config = (vin_history_config - 'api_key')
       || jsonb_build_object('has_api_key',
            exists (select 1 from public.vin_history_secrets s where s.organization_id = id))
 where jsonb_typeof(vin_history_config) = 'object';

-- Saves the settings; a key given replaces the stored one ("" removes it), none keeps it.
create or replace function public.save_vin_history_config(
  p_organization_id uuid, p_config jsonb, p_api_key text default null)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  key text := btrim(p_api_key);
  saved jsonb;
begin
  if not public.has_org_role(p_organization_id, array['owner', 'admin']) then
    raise exception 'Only owners and admins can change the VIN history settings.'
      using errcode = '42501';
  end if;
  if jsonb_typeof(p_config) is distinct from 'object' then
    raise exception 'The VIN history settings must be an object.' using errcode = '22023';
  end if;
  if key = '' then
    delete from public.vin_history_secrets where organization_id = p_organization_id;
  elsif key is not null then
    insert into public.vin_history_secrets (organization_id, api_key, updated_at)
    values (p_organization_id, key, now())
    on conflict (organization_id) do update set api_key = excluded.api_key, updated_at = now();
  end if;
  saved := (p_config - 'api_key' - 'has_api_key')
           || jsonb_build_object('has_api_key', exists (
                select 1 from public.vin_history_secrets s
                 where s.organization_id = p_organization_id));
  update public.organizations set vin_history_config = saved where id = p_organization_id;
  return saved;
end
$$;
revoke execute on function public.save_vin_history_config(uuid, jsonb, text) from public, anon;
grant execute on function public.save_vin_history_config(uuid, jsonb, text) to authenticated;
