-- A customer's photo joins a roadside call only while the company takes roadside requests through
-- the portal, as the request itself does. The upload keeps its body under a name no portal action
-- reaches, behind the check.
alter function app_private.portal_data_upload_roadside_photo(text, jsonb)
  rename to roadside_photo_upload;

create or replace function app_private.portal_data_upload_roadside_photo(p_token text, p_body jsonb)
returns jsonb
language plpgsql set search_path = ''
as $$
declare
  who record;
  enabled boolean;
begin
  who := app_private.portal_token_client(p_token);
  select o.portal_roadside_enabled into enabled
    from public.organizations o where o.id = who.organization_id;
  if not coalesce(enabled, false) then
    return app_private.roadside_refusal('Roadside requests are not available.');
  end if;
  return app_private.roadside_photo_upload(p_token, p_body);
end
$$;
revoke all on function app_private.portal_data_upload_roadside_photo(text, jsonb) from public;
