-- Consumer-financing credentials of an organization: one object per provider key
-- ({api_key, merchant_id, enabled}) in a table only the server reads. Owners and admins write one
-- provider's entry at a time; members learn only which providers are set up, never a key.

create table if not exists app_private.financing_configs (
  organization_id uuid primary key references public.organizations (id) on delete cascade,
  config jsonb,
  updated_at timestamptz not null default now()
);
revoke all on app_private.financing_configs from public, anon, authenticated;

create or replace function app_private.financing_provider_known(p_provider text)
returns boolean
language sql immutable
as $$ select p_provider in ('wisetack', 'affirm', 'klarna') $$;

-- The entry of a provider when it is set up (enabled the boolean true, a non-empty text key).
create or replace function app_private.financing_entry(p_organization_id uuid, p_provider text)
returns jsonb
language sql stable set search_path = ''
as $$
  select e
    from app_private.financing_configs c,
         lateral (select case when jsonb_typeof(c.config) = 'object' then c.config -> p_provider
                         end as e) entry
   where c.organization_id = p_organization_id
     and jsonb_typeof(e) = 'object'
     and e -> 'enabled' = 'true'::jsonb
     and jsonb_typeof(e -> 'api_key') = 'string'
     and e ->> 'api_key' <> ''
$$;
revoke all on function app_private.financing_entry(uuid, text) from public;

-- Writes one provider's entry in one statement under the row's lock, so saves of other providers
-- made at the same time are kept. A stored value that is not an object starts afresh.
create or replace function public.save_financing_provider(p_organization_id uuid, p_provider text,
                                                          p_api_key text, p_merchant_id text)
returns void
language plpgsql security definer set search_path = ''
as $$
begin
  if not public.has_org_role(p_organization_id, array['owner', 'admin']) then
    raise exception 'Only owners and admins can change financing settings.'
      using errcode = '42501';
  end if;
  if not app_private.financing_provider_known(p_provider) then
    raise exception 'Unknown financing provider: %', p_provider using errcode = '22023';
  end if;
  insert into app_private.financing_configs as c (organization_id, config)
  values (p_organization_id,
          jsonb_build_object(p_provider, jsonb_build_object(
            'api_key', coalesce(p_api_key, ''), 'merchant_id', coalesce(p_merchant_id, ''),
            'enabled', coalesce(p_api_key, '') <> '')))
  on conflict (organization_id) do update
    set config = (case when jsonb_typeof(c.config) = 'object' then c.config else '{}'::jsonb end)
                 || excluded.config,
        updated_at = now();
end
$$;
revoke all on function public.save_financing_provider(uuid, text, text, text) from public, anon;
grant execute on function public.save_financing_provider(uuid, text, text, text) to authenticated;

-- The keys of the providers the organization has set up, in the order the app lists them; a
-- caller who is not a member learns nothing.
create or replace function public.financing_configured_providers(p_organization_id uuid)
returns jsonb
language sql stable security definer set search_path = ''
as $$
  select coalesce(jsonb_agg(p.key order by p.ord), '[]'::jsonb)
    from (values ('wisetack', 1), ('affirm', 2), ('klarna', 3)) as p(key, ord)
   where public.is_org_member(p_organization_id)
     and app_private.financing_entry(p_organization_id, p.key) is not null
$$;
revoke all on function public.financing_configured_providers(uuid) from public, anon;
grant execute on function public.financing_configured_providers(uuid) to authenticated;
