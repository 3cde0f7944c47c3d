-- Writes that need no sign-in, each held to an hourly limit like the portal's visit requests: quote
-- requests and public bookings per sender (the client address the server sets for the request),
-- portal bookings and intake answers per customer, card checkouts per invoice. A sender's own
-- limit comes well before the public booking page's limit for the whole organization, so one
-- stranger cannot close the page for everybody.

-- The writes counted by sender or invoice. The address is kept only for the hour it counts.
create table app_private.hourly_writes (
  scope text not null,
  created_at timestamptz not null default now()
);
create index hourly_writes_scope_idx on app_private.hourly_writes (scope, created_at);
create index hourly_writes_created_idx on app_private.hourly_writes (created_at);

-- Who sent the request: the address the server set for the transaction; '' when unknown.
create or replace function app_private.request_sender() returns text
language sql stable set search_path = ''
as $$
  select coalesce(current_setting('request.client_address', true), '')
$$;
revoke all on function app_private.request_sender() from public;

-- Whether the scope had p_limit writes in the last hour. Takes the scope's lock first and holds
-- it to the end of the transaction, so a burst cannot slip past; expired writes are swept a few
-- at a time on the way.
create or replace function app_private.hourly_limit_reached(p_scope text, p_limit integer)
returns boolean
language plpgsql security definer set search_path = ''
as $$
begin
  perform pg_advisory_xact_lock(hashtextextended('hourly:' || p_scope, 0));
  delete from app_private.hourly_writes w
   where w.ctid = any (array(select x.ctid from app_private.hourly_writes x
                              where x.created_at <= now() - interval '1 hour'
                              limit 20 for update skip locked));
  return (select count(*) from app_private.hourly_writes w
           where w.scope = p_scope and w.created_at > now() - interval '1 hour') >= p_limit;
end
$$;
revoke all on function app_private.hourly_limit_reached(text, integer) from public;

create or replace function app_private.record_hourly_write(p_scope text) returns void
language sql security definer set search_path = ''
as $$
  insert into app_private.hourly_writes (scope) values (p_scope)
$$;
revoke all on function app_private.record_hourly_write(text) from public;

-- Quote requests: both ways in (the procedure and the server function) store through
-- app_private.quote_request_insert, which now counts the sender's requests before storing.
alter function app_private.quote_request_insert(text, text, text, text, text, text, text, boolean,
                                                boolean, bigint)
  rename to quote_request_store;

create or replace function app_private.quote_request_insert(p_slug text, p_requester_name text,
  p_requester_email text, p_requester_phone text, p_company_name text,
  p_project_description text, p_item_title text, p_not_designed boolean,
  p_needs_engineering boolean, p_machine_quantity bigint) returns bigint
language plpgsql security definer set search_path = ''
as $$
declare
  new_id bigint;
  org uuid := app_private.quote_portal_organization(p_slug);
  scope text := 'quote:' || org::text || ':' || app_private.request_sender();
begin
  if org is not null and app_private.hourly_limit_reached(scope, 5) then
    perform app_private.quote_refusal(
      'Too many requests were sent in the last hour. Please try again later.');
  end if;
  new_id := app_private.quote_request_store(p_slug, p_requester_name, p_requester_email,
                                            p_requester_phone, p_company_name,
                                            p_project_description, p_item_title, p_not_designed,
                                            p_needs_engineering, p_machine_quantity);
  perform app_private.record_hourly_write(scope);
  return new_id;
end
$$;
revoke all on function app_private.quote_request_insert(text, text, text, text, text, text, text,
                                                        boolean, boolean, bigint) from public;

-- The public booking page: five requests (booked times and preferred days together) an hour from
-- one sender, twenty from everybody. Checked under the organization's booking lock, which the
-- request's own insert runs under too.
create or replace function app_private.too_many_bookings() returns jsonb
language sql immutable set search_path = ''
as $$
  select app_private.booking_refusal(
    'Too many bookings were made in the last hour. Please try again later.')
$$;
revoke all on function app_private.too_many_bookings() from public;

create or replace function app_private.booking_rate_refusal(p_org uuid) returns jsonb
language plpgsql security definer set search_path = ''
as $$
begin
  perform pg_advisory_xact_lock(hashtextextended('booking:' || p_org::text, 0));
  if app_private.hourly_limit_reached(
       'booking:' || p_org::text || ':' || app_private.request_sender(), 5)
     or (select count(*) from public.portal_appointment_requests r
          where r.organization_id = p_org and r.source in ('public_booking', 'public_request')
            and r.created_at > now() - interval '1 hour') >= 20 then
    return app_private.too_many_bookings();
  end if;
  return null;
end
$$;
revoke all on function app_private.booking_rate_refusal(uuid) from public;

-- Each stored request of the public page counts for its sender.
create or replace function app_private.count_public_booking() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
  perform app_private.record_hourly_write(
    'booking:' || new.organization_id::text || ':' || app_private.request_sender());
  return null;
end
$$;
revoke all on function app_private.count_public_booking() from public;
create trigger portal_appointment_requests_count_public_booking
  after insert on public.portal_appointment_requests
  for each row when (new.source in ('public_booking', 'public_request'))
  execute function app_private.count_public_booking();

-- A portal link books at most three times an hour.
alter function public.book_portal_slot(text, timestamptz, text, text) set schema app_private;
alter function app_private.book_portal_slot(text, timestamptz, text, text)
  rename to book_portal_slot_now;
revoke all on function app_private.book_portal_slot_now(text, timestamptz, text, text)
  from public, anon, authenticated, service_role;

create or replace function public.book_portal_slot(p_access_token text,
  p_slot_start timestamptz, p_service text default null, p_notes text default null)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  who record;
begin
  begin
    who := app_private.portal_token_client(p_access_token);
  exception when sqlstate '28000' then
    -- The booking itself answers a link it does not take.
    return app_private.book_portal_slot_now(p_access_token, p_slot_start, p_service, p_notes);
  end;
  perform pg_advisory_xact_lock(hashtextextended('booking:' || who.organization_id::text, 0));
  if (select count(*) from public.portal_appointment_requests r
       where r.organization_id = who.organization_id and r.client_id = who.client_id
         and r.source = 'portal' and r.created_at > now() - interval '1 hour') >= 3 then
    return app_private.too_many_bookings();
  end if;
  return app_private.book_portal_slot_now(p_access_token, p_slot_start, p_service, p_notes);
end
$$;
grant execute on function public.book_portal_slot(text, timestamptz, text, text)
  to anon, authenticated, service_role;

-- A customer's intake answers are taken ten times an hour. The name is kept out of the
-- "portal_data_" actions, so the form cannot be reached around the limit.
alter function app_private.portal_data_submit_intake(text, jsonb) rename to portal_intake_store;

create or replace function app_private.portal_data_submit_intake(p_token text, p_body jsonb)
returns jsonb
language plpgsql set search_path = ''
as $$
declare
  who record := app_private.portal_token_client(p_token);
begin
  perform pg_advisory_xact_lock(hashtextextended('intake:' || who.client_id::text, 0));
  if (select count(*) from public.portal_intake_submissions s
       where s.organization_id = who.organization_id and s.client_id = who.client_id
         and s.submitted_at > now() - interval '1 hour') >= 10 then
    return jsonb_build_object('ok', false, 'error',
      'Too many requests were sent in the last hour. Please try again later.');
  end if;
  return app_private.portal_intake_store(p_token, p_body);
end
$$;
revoke all on function app_private.portal_data_submit_intake(text, jsonb) from public;

-- A card checkout of an invoice opens five sessions an hour; a refused check opens none and
-- counts for nothing.
alter function app_private.portal_checkout_invoice(text, bigint, numeric)
  rename to portal_checkout_check;

create or replace function app_private.portal_checkout_invoice(p_token text, p_invoice_id bigint,
                                                               p_amount numeric)
returns jsonb
language plpgsql set search_path = ''
as $$
declare
  checked jsonb := app_private.portal_checkout_check(p_token, p_invoice_id, p_amount);
  scope text := 'checkout:' || p_invoice_id::text;
begin
  if checked ->> 'ok' is distinct from 'true' then
    return checked;
  end if;
  if app_private.hourly_limit_reached(scope, 5) then
    return app_private.portal_refusal(
      'Too many payment attempts were made in the last hour. Please try again later.');
  end if;
  perform app_private.record_hourly_write(scope);
  return checked;
end
$$;
revoke all on function app_private.portal_checkout_invoice(text, bigint, numeric) from public;
