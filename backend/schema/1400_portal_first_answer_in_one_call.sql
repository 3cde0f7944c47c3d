-- The portal page's first answer read the page, its payments, its forms, its requests, its calls
-- and its open times in eight requests, each a transaction checking the token again. One action
-- now checks it once and answers them all. A refused link answers the page's refusal as it is;
-- a part that fails answers {"ok": false, "error"} in its place and the rest are read all the
-- same, as separate reads would. The open times are for the body's "service" (null: any).
create or replace function app_private.portal_data_first_answer(p_token text, p_body jsonb)
returns jsonb
language plpgsql stable set search_path = ''
as $$
declare
  portal jsonb := public.resolve_client_portal(p_token);
  parts jsonb := '{}';
  part text;
  answer jsonb;
begin
  if portal ->> 'ok' is distinct from 'true' then
    return portal;
  end if;
  foreach part in array array['list_payments', 'get_intake_config', 'get_booking_config',
                              'list_addon_requests', 'get_prep_request', 'list_roadside_calls']
  loop
    begin
      -- The names are the fixed list above.
      execute format('select app_private.portal_data_%s($1, $2)', part)
         into answer
        using p_token, jsonb_build_object('access_token', p_token, 'action', part);
    exception when others then
      answer := jsonb_build_object('ok', false, 'error', sqlerrm);
    end;
    parts := parts || jsonb_build_object(part, answer);
  end loop;
  begin
    answer := public.portal_booking_availability(p_token, p_body ->> 'service', null);
  exception when others then
    answer := jsonb_build_object('ok', false, 'error', sqlerrm);
  end;
  return jsonb_build_object('ok', true, 'portal', portal, 'availability', answer) || parts;
end
$$;
revoke all on function app_private.portal_data_first_answer(text, jsonb) from public;
