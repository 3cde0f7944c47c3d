-- Appointment requests, second round: the public booking page's organization and its
-- preferred-day request, and the staff conversion of a request into its scheduled job.

-- A stored "yyyy-MM-dd" as a date; null for text that names no day.
create or replace function app_private.booking_day(p_text text) returns date
language plpgsql stable set search_path = ''
as $$
begin
  if p_text is null or btrim(p_text) !~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}$' then
    return null;
  end if;
  return btrim(p_text)::date;
exception when others then
  return null;
end
$$;

-- The booking page of a slug: the organization's name and offered services, for an organization
-- that takes bookings; null for any other slug. Customers call it signed out, so it reads the
-- organization row itself and gives no more than the page shows.
create or replace function public.resolve_public_booking(p_slug text)
returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
declare
  org uuid := app_private.booking_organization(p_slug);
begin
  if org is null then
    return null;
  end if;
  return (select jsonb_build_object('organization_name', o.name,
                                    'booking_services', coalesce(o.booking_services, '[]'::jsonb))
            from public.organizations o where o.id = org);
end
$$;

-- What a customer's details break of the public page's limits; null when nothing does.
create or replace function app_private.booking_contact_refusal(p_customer text, p_service text,
                                                               p_phone text, p_email text,
                                                               p_address text, p_notes text)
returns jsonb
language sql immutable set search_path = ''
as $$
  select case
    when p_customer is null then app_private.booking_refusal('Please enter your name.')
    when length(p_customer) > 120
      then app_private.booking_refusal('Your name can be at most 120 characters.')
    when length(p_service) > 120
      then app_private.booking_refusal('The service can be at most 120 characters.')
    when length(p_phone) > 40
      then app_private.booking_refusal('The phone number can be at most 40 characters.')
    when length(p_email) > 254
      then app_private.booking_refusal('The e-mail address can be at most 254 characters.')
    when length(p_address) > 300
      then app_private.booking_refusal('The address can be at most 300 characters.')
    when length(p_notes) > 2000
      then app_private.booking_refusal('Notes can be at most 2000 characters.')
  end
$$;

-- Takes the organization's booking lock and refuses when the public page sent too many requests
-- (booked times and preferred days together) in the last hour; counted under the lock, so a burst
-- cannot slip past the limit. Null when the request may go ahead.
create or replace function app_private.booking_rate_refusal(p_org uuid) returns jsonb
language plpgsql security definer set search_path = ''
as $$
begin
  perform pg_advisory_xact_lock(hashtextextended('booking:' || p_org::text, 0));
  if (select count(*) from public.portal_appointment_requests r
       where r.organization_id = p_org and r.source in ('public_booking', 'public_request')
         and r.created_at > now() - interval '1 hour') >= 20 then
    return app_private.booking_refusal(
      'Too many bookings were made in the last hour. Please try again later.');
  end if;
  return null;
end
$$;
revoke all on function app_private.booking_rate_refusal(uuid) from public;

create or replace function public.book_public_slot(p_slug text, p_slot_start timestamptz,
                                                   p_customer_name text, p_service text,
                                                   p_customer_phone text default null,
                                                   p_customer_email text default null,
                                                   p_customer_address text default null,
                                                   p_notes text default null)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  org uuid := app_private.booking_organization(p_slug);
  customer text := app_private.booking_text(p_customer_name);
  service text := app_private.booking_text(p_service);
  phone text := app_private.booking_text(p_customer_phone);
  email text := app_private.booking_text(p_customer_email);
  address text := app_private.booking_text(p_customer_address);
  notes text := app_private.booking_text(p_notes);
  refusal jsonb;
begin
  if org is null then
    return app_private.booking_refusal('Online booking is not available.');
  end if;
  refusal := coalesce(app_private.booking_contact_refusal(customer, service, phone, email,
                                                          address, notes),
                      app_private.booking_rate_refusal(org));
  if refusal is not null then
    return refusal;
  end if;
  return app_private.book_slot(org, null, p_slot_start, service, customer, phone, email, address,
                               notes, 'public_booking');
end
$$;

-- A customer's request for a visit on a preferred day, without a held time. Answers
-- {"ok": true, "request_id": id} or {"ok": false, "error": text}, with the limits of a booked
-- time.
create or replace function public.submit_public_booking(p_slug text,
                                                        p_customer_name text,
                                                        p_service_requested text,
                                                        p_customer_phone text default null,
                                                        p_customer_email text default null,
                                                        p_customer_address text default null,
                                                        p_preferred_date text default null,
                                                        p_preferred_time_notes text default null,
                                                        p_notes text default null)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  org uuid := app_private.booking_organization(p_slug);
  customer text := app_private.booking_text(p_customer_name);
  service text := app_private.booking_text(p_service_requested);
  phone text := app_private.booking_text(p_customer_phone);
  email text := app_private.booking_text(p_customer_email);
  address text := app_private.booking_text(p_customer_address);
  wanted text := app_private.booking_text(p_preferred_date);
  time_notes text := app_private.booking_text(p_preferred_time_notes);
  notes text := app_private.booking_text(p_notes);
  refusal jsonb;
  request_id bigint;
begin
  if org is null then
    return app_private.booking_refusal('Online booking is not available.');
  end if;
  refusal := app_private.booking_contact_refusal(customer, service, phone, email, address, notes);
  if refusal is null and service is null then
    refusal := app_private.booking_refusal('Please describe the service you need.');
  end if;
  if refusal is null and length(time_notes) > 120 then
    refusal := app_private.booking_refusal('The preferred time can be at most 120 characters.');
  end if;
  -- The day is stored as sent, so it must be one a job can be scheduled on.
  if refusal is null and app_private.booking_day(wanted) is null then
    refusal := app_private.booking_refusal('Please choose a preferred date.');
  end if;
  refusal := coalesce(refusal, app_private.booking_rate_refusal(org));
  if refusal is not null then
    return refusal;
  end if;
  insert into public.portal_appointment_requests (
    organization_id, status, preferred_date, preferred_time_notes, service_requested,
    customer_name, customer_phone, customer_email, customer_address, notes, source)
  values (org, 'pending', wanted, time_notes, service, customer, phone, email, address, notes,
          'public_request')
  returning id into request_id;
  return jsonb_build_object('ok', true, 'request_id', request_id);
end
$$;

grant execute on function public.resolve_public_booking(text) to anon, authenticated, service_role;
grant execute on function public.submit_public_booking(text, text, text, text, text, text, text,
                                                       text, text)
  to anon, authenticated, service_role;

-- Turns an appointment request into a scheduled job: the job, the organization's next job number
-- moved past it and the request linked to it, all or nothing, under the request's lock. A request
-- that has a job already only takes the client and the status, so two conversions at once make
-- one job. The job is on the booked time when one was held, else at the start of the preferred
-- day in the organization's booking zone, else undated.
-- {"job": row or null, "job_id": the request's job, "created": whether the job was made now}.
create or replace function public.convert_appointment_request(p_organization_id uuid,
                                                              p_request_id bigint,
                                                              p_client_id bigint,
                                                              p_job_id text,
                                                              p_title text,
                                                              p_description text)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
  req public.portal_appointment_requests;
  job public.jobs;
  attempts integer := 0;
  prefix text;
  digits text;
  scheduled timestamptz;
begin
  -- Another organization's request reads as a missing one.
  if p_organization_id is null or not public.is_org_member(p_organization_id) then
    raise exception 'Appointment request not found.' using errcode = 'P0002';
  end if;
  select * into req from public.portal_appointment_requests r
   where r.id = p_request_id and r.organization_id = p_organization_id
     for update;
  if not found then
    raise exception 'Appointment request not found.' using errcode = 'P0002';
  end if;
  if p_client_id is null or not exists (select 1 from public.clients c
                                         where c.id = p_client_id
                                           and c.organization_id = p_organization_id) then
    raise exception 'Client not found.' using errcode = 'P0002';
  end if;
  if req.job_id is not null then
    update public.portal_appointment_requests r
       set client_id = coalesce(r.client_id, p_client_id), status = 'scheduled'
     where r.id = req.id;
    return jsonb_build_object('job', null, 'job_id', req.job_id, 'created', false);
  end if;

  scheduled := coalesce(req.slot_start,
                        app_private.booking_day(req.preferred_date)::timestamp
                          at time zone app_private.booking_zone(req.organization_id));
  loop
    begin
      insert into public.jobs (organization_id, job_id, client_id, user_id, title, description,
                               status, scheduled_date, job_type, dispatcher_notes, created_at)
      values (req.organization_id, public.free_job_id(req.organization_id, p_job_id),
              p_client_id, auth.uid(), coalesce(nullif(btrim(p_title), ''), 'Appointment request'),
              nullif(p_description, ''), 'scheduled', scheduled, 'booking',
              'Created from online booking request #' || req.id, now())
      returning * into job;
      exit;
    exception when unique_violation then
      attempts := attempts + 1;
      if attempts >= 5 then
        raise;
      end if;
    end;
  end loop;

  select btrim(coalesce(nullif(btrim(o.job_id_prefix), ''), 'JOB')) into prefix
    from public.organizations o where o.id = req.organization_id;
  if upper(left(job.job_id, length(prefix))) = upper(prefix) then
    digits := substr(job.job_id, length(prefix) + 1);
    if digits ~ '^[0-9]{1,18}$' then
      perform public.raise_job_id_next_number(req.organization_id, digits::bigint + 1);
    end if;
  end if;

  update public.portal_appointment_requests r
     set client_id = p_client_id, job_id = job.id, status = 'scheduled'
   where r.id = req.id;
  return jsonb_build_object('job', to_jsonb(job), 'job_id', job.id, 'created', true);
end
$$;
revoke execute on function public.convert_appointment_request(uuid, bigint, bigint, text, text,
                                                             text)
  from anon;
