-- A customer asks for roadside help through the portal link: a new call of the link's client on
-- the staff board. Sign-in-free, so only the request's own keys are read, each of its type, and one
-- link sends at most five requests an hour.
alter table public.roadside_calls
  add column if not exists portal_token_id bigint
    references public.client_portal_tokens (id) on delete set null;
select app_private.keep_reference_in_organization('public.roadside_calls', 'portal_token_id');
create index if not exists roadside_calls_portal_token_idx
  on public.roadside_calls (portal_token_id, created_at) where portal_token_id is not null;

create or replace function app_private.roadside_refusal(p_error text) returns jsonb
language sql immutable set search_path = ''
as $$
  select jsonb_build_object('ok', false, 'error', p_error)
$$;

create or replace function app_private.portal_data_request_roadside(p_token text, p_body jsonb)
returns jsonb
language plpgsql set search_path = ''
as $$
declare
  who record;
  link bigint;
  enabled boolean;
  k text;
  unreadable constant text := 'The request could not be read.';
  lat double precision;
  lng double precision;
  accuracy double precision;
  year numeric;
  service text := p_body ->> 'service_type';
  tire text := app_private.portal_body_text(p_body, 'tire_position');
  recent integer;
  call_id bigint;
begin
  who := app_private.portal_token_client(p_token);
  select o.portal_roadside_enabled into enabled
    from public.organizations o where o.id = who.organization_id;
  if not coalesce(enabled, false) then
    return app_private.roadside_refusal('Roadside requests are not available.');
  end if;
  foreach k in array array['service_type', 'location_note', 'vehicle_make', 'vehicle_model',
                           'vehicle_color', 'vehicle_plate', 'tire_position', 'contact_phone',
                           'customer_notes'] loop
    if coalesce(jsonb_typeof(p_body -> k), 'null') not in ('string', 'null')
       or length(p_body ->> k) > 2000 then
      return app_private.roadside_refusal(unreadable);
    end if;
  end loop;
  foreach k in array array['latitude', 'longitude', 'location_accuracy_m', 'vehicle_year'] loop
    if coalesce(jsonb_typeof(p_body -> k), 'null') not in ('number', 'null') then
      return app_private.roadside_refusal(unreadable);
    end if;
  end loop;
  foreach k in array array['is_safe_location', 'on_highway', 'occupants_staying',
                           'spare_available', 'wheel_lock_key_available'] loop
    if coalesce(jsonb_typeof(p_body -> k), 'null') not in ('boolean', 'null') then
      return app_private.roadside_refusal(unreadable);
    end if;
  end loop;
  if service is null or service not in ('tire_change', 'jump_start', 'battery', 'lockout',
                                        'fuel_delivery', 'tow', 'winch_recovery', 'other')
     or (tire is not null and tire not in ('front_driver', 'front_passenger', 'rear_driver',
                                           'rear_passenger', 'unknown')) then
    return app_private.roadside_refusal(unreadable);
  end if;
  lat := (p_body ->> 'latitude')::double precision;
  lng := (p_body ->> 'longitude')::double precision;
  accuracy := (p_body ->> 'location_accuracy_m')::double precision;
  year := (p_body ->> 'vehicle_year')::numeric;
  if (lat is null) <> (lng is null) or lat not between -90 and 90 or lng not between -180 and 180
     or accuracy < 0 or year <> trunc(year) or year not between 1 and 9999 then
    return app_private.roadside_refusal(unreadable);
  end if;

  select t.id into link from public.client_portal_tokens t where t.access_token = p_token;
  -- Counted under the link's lock, so a burst from one link cannot slip past.
  perform pg_advisory_xact_lock(hashtextextended('roadside:' || link::text, 0));
  select count(*) into recent from public.roadside_calls r
   where r.portal_token_id = link and r.created_at > now() - interval '1 hour';
  if recent >= 5 then
    return app_private.roadside_refusal(
      'Too many requests were sent in the last hour. Please call us instead.');
  end if;

  insert into public.roadside_calls (
    organization_id, client_id, portal_token_id, service_type, status, latitude, longitude,
    location_accuracy_m, location_source, location_captured_at, location_note, vehicle_year,
    vehicle_make, vehicle_model, vehicle_color, vehicle_plate, is_safe_location, on_highway,
    occupants_staying, spare_available, wheel_lock_key_available, tire_position, contact_phone,
    customer_notes, created_by)
  values (
    who.organization_id, who.client_id, link, service, 'new', lat, lng, accuracy,
    case when lat is not null then 'customer_gps'
         when app_private.portal_body_text(p_body, 'location_note') is not null
         then 'customer_typed' end,
    case when lat is not null then now() end,
    app_private.portal_body_text(p_body, 'location_note'), year::integer,
    app_private.portal_body_text(p_body, 'vehicle_make'),
    app_private.portal_body_text(p_body, 'vehicle_model'),
    app_private.portal_body_text(p_body, 'vehicle_color'),
    app_private.portal_body_text(p_body, 'vehicle_plate'),
    (p_body ->> 'is_safe_location')::boolean,
    coalesce((p_body ->> 'on_highway')::boolean, false),
    (p_body ->> 'occupants_staying')::boolean,
    (p_body ->> 'spare_available')::boolean,
    (p_body ->> 'wheel_lock_key_available')::boolean,
    tire,
    app_private.portal_body_text(p_body, 'contact_phone'),
    app_private.portal_body_text(p_body, 'customer_notes'),
    null)
  returning id into call_id;
  return jsonb_build_object('ok', true, 'id', call_id);
end
$$;
revoke all on function app_private.portal_data_request_roadside(text, jsonb) from public;
