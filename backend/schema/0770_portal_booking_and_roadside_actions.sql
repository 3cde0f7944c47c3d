-- The portal's visit requests and roadside tab, reached like every portal action through the
-- customer's token: the booking tab's texts, a visit request without a chosen time, and the
-- customer's roadside calls.
alter table public.organizations
  add column if not exists portal_booking_headline text,
  add column if not exists portal_booking_welcome text;

create or replace function app_private.portal_data_get_booking_config(p_token text, p_body jsonb)
returns jsonb
language plpgsql stable set search_path = ''
as $$
declare
  who record;
  org public.organizations;
begin
  who := app_private.portal_token_client(p_token);
  select * into org from public.organizations o where o.id = who.organization_id;
  return jsonb_build_object('ok', true,
                            'enabled', coalesce(org.portal_booking_enabled, false),
                            'headline', nullif(btrim(org.portal_booking_headline), ''),
                            'welcome', nullif(btrim(org.portal_booking_welcome), ''));
end
$$;
revoke all on function app_private.portal_data_get_booking_config(text, jsonb) from public;

-- A body value as trimmed text: null when absent, null or blank; a value of another type is
-- refused by the caller.
create or replace function app_private.portal_body_text(p_body jsonb, p_key text)
returns text
language sql immutable set search_path = ''
as $$
  select case when jsonb_typeof(p_body -> p_key) = 'string'
              then nullif(btrim(p_body ->> p_key, E' \t\r\n'), '') end
$$;

create or replace function app_private.portal_data_submit_appointment(p_token text, p_body jsonb)
returns jsonb
language plpgsql set search_path = ''
as $$
declare
  who record;
  enabled boolean;
  k text;
  day_text text := app_private.portal_body_text(p_body, 'preferred_date');
  day date;
  time_notes text := app_private.portal_body_text(p_body, 'preferred_time_notes');
  notes text := app_private.portal_body_text(p_body, 'notes');
  c record;
  recent integer;
  request_id bigint;
begin
  who := app_private.portal_token_client(p_token);
  select o.portal_booking_enabled into enabled
    from public.organizations o where o.id = who.organization_id;
  if not coalesce(enabled, false) then
    return app_private.booking_refusal('Visit requests are not available.');
  end if;
  foreach k in array array['preferred_date', 'preferred_time_notes', 'notes'] loop
    if coalesce(jsonb_typeof(p_body -> k), 'null') not in ('string', 'null') then
      return app_private.booking_refusal('The request could not be read.');
    end if;
  end loop;
  if day_text is not null then
    day := app_private.booking_day(day_text);
    if day is null then
      return app_private.booking_refusal('Please choose a valid date.');
    end if;
  end if;
  if length(time_notes) > 200 then
    return app_private.booking_refusal('The preferred time can be at most 200 characters.');
  end if;
  if length(notes) > 2000 then
    return app_private.booking_refusal('Notes can be at most 2000 characters.');
  end if;
  -- Counted under the organization's booking lock, so a burst from one link cannot slip past.
  perform pg_advisory_xact_lock(hashtextextended('booking:' || who.organization_id::text, 0));
  select count(*) into recent from public.portal_appointment_requests r
   where r.organization_id = who.organization_id and r.client_id = who.client_id
     and r.source = 'portal_request' and r.created_at > now() - interval '1 hour';
  if recent >= 10 then
    return app_private.booking_refusal(
      'Too many requests were sent in the last hour. Please try again later.');
  end if;

  select nullif(btrim(concat_ws(' ', x.first_name, x.last_name)), '') as name, x.company_name,
         x.phone, x.email, x.street
    into c
    from public.clients x where x.id = who.client_id and x.organization_id = who.organization_id;
  insert into public.portal_appointment_requests (
    organization_id, client_id, status, preferred_date, preferred_time_notes, notes,
    customer_name, customer_phone, customer_email, customer_address, source)
  values (who.organization_id, who.client_id, 'pending', to_char(day, 'YYYY-MM-DD'), time_notes,
          notes, coalesce(c.name, c.company_name), c.phone, c.email, c.street, 'portal_request')
  returning id into request_id;
  return jsonb_build_object('ok', true, 'request_id', request_id);
end
$$;
revoke all on function app_private.portal_data_submit_appointment(text, jsonb) from public;

-- The customer's roadside calls, newest first, and whether the company takes roadside requests
-- through the portal. The calls' table arrives with roadside assistance; until then there are
-- none. Only what the customer's status card shows leaves the backend.
create or replace function app_private.portal_data_list_roadside_calls(p_token text, p_body jsonb)
returns jsonb
language plpgsql stable set search_path = ''
as $$
declare
  who record;
  enabled boolean;
  calls jsonb := '[]'::jsonb;
begin
  who := app_private.portal_token_client(p_token);
  select o.portal_roadside_enabled into enabled
    from public.organizations o where o.id = who.organization_id;
  if to_regclass('public.roadside_calls') is not null then
    execute $q$
      select coalesce(jsonb_agg(jsonb_build_object(
               'id', r.j -> 'id',
               'service_type', r.j -> 'service_type',
               'status', r.j -> 'status',
               'location_note', r.j -> 'location_note',
               'promised_eta_at', r.j -> 'promised_eta_at',
               'customer_photo_urls', coalesce(r.j -> 'customer_photo_urls', '[]'::jsonb),
               'after_photo_urls', coalesce(r.j -> 'after_photo_urls', '[]'::jsonb),
               'created_at', r.j -> 'created_at')
             order by r.j ->> 'created_at' desc nulls last, (r.j ->> 'id') desc), '[]'::jsonb)
        from (select to_jsonb(x) as j from public.roadside_calls x
               where x.organization_id = $1 and x.client_id = $2) r
    $q$ into calls using who.organization_id, who.client_id;
  end if;
  return jsonb_build_object('ok', true, 'enabled', coalesce(enabled, false), 'calls', calls);
end
$$;
revoke all on function app_private.portal_data_list_roadside_calls(text, jsonb) from public;
