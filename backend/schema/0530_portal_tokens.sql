-- Portal links. A token stands for one client of one organization until it expires; every
-- portal call, signed in or not, is decided by the token alone.

-- The app draws its own tokens; a row made without one still gets a well-formed, unguessable one.
alter table public.client_portal_tokens
  alter column access_token set default
    replace(gen_random_uuid()::text, '-', '') || left(replace(gen_random_uuid()::text, '-', ''), 6),
  add constraint client_portal_tokens_access_token_key unique (access_token),
  add constraint client_portal_tokens_access_token_format
    check (access_token ~ '^[0-9a-f]{38}$');

-- The one check behind every portal call: a live token's organization and client. Unknown,
-- malformed and expired tokens get the same refusal, so a caller learns nothing from it.
create or replace function app_private.portal_token_client(p_token text,
                                                           out organization_id uuid,
                                                           out client_id bigint)
language plpgsql stable security definer set search_path = ''
as $$
begin
  select t.organization_id, t.client_id
    into organization_id, client_id
    from public.client_portal_tokens t
   where t.access_token = p_token
     and t.client_id is not null
     and (t.expires_at is null or t.expires_at > now());
  if not found then
    raise exception 'This portal link is invalid or has expired.' using errcode = '28000';
  end if;
end
$$;
revoke all on function app_private.portal_token_client(text) from public;
