-- Completing an authorisation: a callback that names no company leaves the state usable, so the
-- user's retry still works; and a different company starts from no last sync, since nothing was
-- ever sent to it (the same company keeps its last sync).
create or replace function app_private.complete_qbo_oauth(
  p_state_hash text, p_realm_id text, p_company_name text, p_access_token text,
  p_refresh_token text)
returns json
language plpgsql security definer set search_path = ''
as $$
declare
  v_org uuid;
begin
  if p_realm_id is null or btrim(p_realm_id) = '' then
    return json_build_object('error', 'QuickBooks did not name a company.');
  end if;
  update app_private.qbo_oauth_states
     set used_at = now()
   where state_hash = p_state_hash and used_at is null and expires_at > now()
  returning organization_id into v_org;
  if v_org is null then
    return json_build_object('error', 'This QuickBooks authorization is not valid or was already used.');
  end if;

  insert into public.qbo_connections (organization_id, realm_id, company_name, sync_enabled,
                                      connected_at, updated_at)
  values (v_org, p_realm_id, p_company_name, true, now(), now())
  on conflict (organization_id) do update
    set realm_id = excluded.realm_id, company_name = excluded.company_name,
        connected_at = excluded.connected_at, updated_at = excluded.updated_at,
        sync_enabled = coalesce(public.qbo_connections.sync_enabled, true),
        last_sync_at = case when public.qbo_connections.realm_id is not distinct from
                                 excluded.realm_id
                            then public.qbo_connections.last_sync_at end;
  insert into app_private.qbo_tokens (organization_id, access_token, refresh_token, expires_at)
  values (v_org, p_access_token, p_refresh_token, now() + interval '1 hour')
  on conflict (organization_id) do update
    set access_token = excluded.access_token, refresh_token = excluded.refresh_token,
        expires_at = excluded.expires_at, updated_at = now();
  return json_build_object('organization_id', v_org);
end
$$;
revoke all on function app_private.complete_qbo_oauth(text, text, text, text, text) from public;
