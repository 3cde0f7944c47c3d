-- The portal's roadside tab lists the customer's calls from their table, each with the finished-
-- work photos of the job staff linked it to. Only what the status card shows leaves the backend.
create or replace function app_private.portal_data_list_roadside_calls(p_token text, p_body jsonb)
returns jsonb
language plpgsql stable set search_path = ''
as $$
declare
  who record;
  enabled boolean;
  calls jsonb;
begin
  who := app_private.portal_token_client(p_token);
  select o.portal_roadside_enabled into enabled
    from public.organizations o where o.id = who.organization_id;
  select coalesce(jsonb_agg(jsonb_build_object(
           'id', r.id,
           'service_type', r.service_type,
           'status', r.status,
           'location_note', r.location_note,
           'promised_eta_at', r.promised_eta_at,
           'customer_photo_urls', r.customer_photo_urls,
           'after_photo_urls', coalesce((
             select jsonb_agg(a.file_url order by a.uploaded_at, a.id)
               from public.job_attachments a
              where a.job_id = r.job_id and a.organization_id = r.organization_id
                and a.photo_stage = 'after' and nullif(a.file_url, '') is not null), '[]'::jsonb),
           'created_at', r.created_at)
           order by r.created_at desc, r.id desc), '[]'::jsonb)
    into calls
    from public.roadside_calls r
   where r.organization_id = who.organization_id and r.client_id = who.client_id;
  return jsonb_build_object('ok', true, 'enabled', coalesce(enabled, false), 'calls', calls);
end
$$;
revoke all on function app_private.portal_data_list_roadside_calls(text, jsonb) from public;
