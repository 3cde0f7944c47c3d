-- Owners and admins may still write the VIN history settings straight into their organization's
-- row, and earlier versions of the app wrote the provider's key there: every member reads that
-- row, so a key written with the settings moves out of them into vin_history_secrets. An empty
-- key is what a form that never shows the stored key sends, and keeps the stored one.
create or replace function app_private.vin_history_key_out_of_settings() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
  key text;
begin
  if jsonb_typeof(new.vin_history_config) is distinct from 'object'
     or not new.vin_history_config ? 'api_key' then
    return new;
  end if;
  if jsonb_typeof(new.vin_history_config -> 'api_key') = 'string' then
    key := btrim(new.vin_history_config ->> 'api_key', E' \t\r\n');
    if key <> '' then
      insert into public.vin_history_secrets (organization_id, api_key, updated_at)
      values (new.id, key, now())
      on conflict (organization_id) do update set api_key = excluded.api_key, updated_at = now();
    end if;
  end if;
  new.vin_history_config := (new.vin_history_config - 'api_key')
    || jsonb_build_object('has_api_key', exists (
         select 1 from public.vin_history_secrets s where s.organization_id = new.id));
  return new;
end
$$;
revoke all on function app_private.vin_history_key_out_of_settings() from public;

create trigger organizations_vin_history_key_out_of_settings
  before update of vin_history_config on public.organizations
  for each row execute function app_private.vin_history_key_out_of_settings();
