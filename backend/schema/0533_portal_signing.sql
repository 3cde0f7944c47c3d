-- The customer's signatures from the portal ("portal-sign"): accepting or declining a quote,
-- signing off finished work and signing a service agreement. Each keeps the typed name, the drawn
-- signature and the time, under the row's lock, and tells the office through a notification
-- event. Refusals name no other client's records: a foreign id reads as a missing one.

-- The body's id under key: a whole JSON number, else null.
create or replace function app_private.portal_body_id(p_body jsonb, p_key text) returns bigint
language sql immutable set search_path = ''
as $$
  select case when jsonb_typeof(p_body -> p_key) = 'number'
                   and (p_body ->> p_key) ~ '^[0-9]{1,18}$'
              then (p_body ->> p_key)::bigint end
$$;

-- The signer's typed name and drawn signature from the body, or the refusal: the name must not be
-- blank; the drawing, when given, is a PNG data URL.
create or replace function app_private.portal_signature(p_body jsonb, out signer text,
                                                        out drawing text, out refusal jsonb)
language plpgsql immutable set search_path = ''
as $$
begin
  if jsonb_typeof(p_body -> 'signature_name') = 'string' then
    signer := public.trim_blanks(p_body ->> 'signature_name');
  end if;
  if coalesce(signer, '') = '' then
    refusal := app_private.portal_refusal('Type your full name to sign.');
    return;
  end if;
  if length(signer) > 200 then
    refusal := app_private.portal_refusal('The name is too long.');
    return;
  end if;
  if p_body -> 'signature_data' is null or jsonb_typeof(p_body -> 'signature_data') = 'null' then
    return;
  end if;
  drawing := case when jsonb_typeof(p_body -> 'signature_data') = 'string'
                  then p_body ->> 'signature_data' end;
  if drawing is null or drawing !~ '^data:image/png;base64,[A-Za-z0-9+/]+={0,2}$'
     or length(drawing) > 2000000 then
    refusal := app_private.portal_refusal('The signature could not be read.');
  end if;
end
$$;

-- Tells the office what the customer did in the portal.
create or replace function app_private.portal_event(p_organization_id uuid, p_key text,
                                                    p_payload jsonb, p_title text, p_body text)
returns void
language sql volatile set search_path = ''
as $$
  insert into public.notification_events (organization_id, event_key, payload, default_title,
                                          default_body, created_by)
  values (p_organization_id, p_key, p_payload, p_title, p_body, null)
$$;

-- The token's client's quote named by the body, locked, or the refusal.
create or replace function app_private.portal_locked_estimate(p_token text, p_body jsonb,
                                                              out estimate public.estimates,
                                                              out refusal jsonb)
language plpgsql volatile set search_path = ''
as $$
declare
  found_quote record :=
    app_private.portal_estimate(p_token, app_private.portal_body_id(p_body, 'estimate_id'));
begin
  refusal := found_quote.refusal;
  if refusal is null then
    select * into estimate from public.estimates e
     where e.id = (found_quote.estimate).id for update;
  end if;
end
$$;

create or replace function app_private.portal_sign_accept_estimate(p_token text, p_body jsonb)
returns jsonb
language plpgsql volatile set search_path = ''
as $$
declare
  who record := app_private.portal_token_client(p_token);
  found_quote record := app_private.portal_locked_estimate(p_token, p_body);
  est public.estimates := found_quote.estimate;
  sig record;
begin
  if found_quote.refusal is not null then
    return found_quote.refusal;
  end if;
  if app_private.portal_status(est.status) <> 'sent' then
    return app_private.portal_refusal('This quote can no longer be accepted.');
  end if;
  if not app_private.portal_quote_open(est) then
    return app_private.portal_refusal('This quote has expired.');
  end if;
  sig := app_private.portal_signature(p_body);
  if sig.refusal is not null then
    return sig.refusal;
  end if;
  update public.estimates
     set status = 'accepted', signature_name = sig.signer, signature_data = sig.drawing,
         signed_at = now(), updated_at = now()
   where id = est.id;
  perform app_private.portal_event(
    who.organization_id, 'quote_accepted',
    jsonb_build_object('estimate_id', est.id, 'client_id', who.client_id, 'via', 'portal'),
    'Quote ' || est.estimate_number || ' accepted',
    sig.signer || ' accepted quote ' || est.estimate_number || ' in the portal.');
  return jsonb_build_object('ok', true);
end
$$;

create or replace function app_private.portal_sign_decline_estimate(p_token text, p_body jsonb)
returns jsonb
language plpgsql volatile set search_path = ''
as $$
declare
  who record := app_private.portal_token_client(p_token);
  found_quote record := app_private.portal_locked_estimate(p_token, p_body);
  est public.estimates := found_quote.estimate;
begin
  if found_quote.refusal is not null then
    return found_quote.refusal;
  end if;
  if app_private.portal_status(est.status) <> 'sent' then
    return app_private.portal_refusal('This quote can no longer be declined.');
  end if;
  update public.estimates set status = 'declined', declined_at = now(), updated_at = now()
   where id = est.id;
  perform app_private.portal_event(
    who.organization_id, 'quote_declined',
    jsonb_build_object('estimate_id', est.id, 'client_id', who.client_id, 'via', 'portal'),
    'Quote ' || est.estimate_number || ' declined',
    'The client declined quote ' || est.estimate_number || ' in the portal.');
  return jsonb_build_object('ok', true);
end
$$;

-- Sign-off of finished work ("complete" or "completed" in any case), once.
create or replace function app_private.portal_sign_complete_job(p_token text, p_body jsonb)
returns jsonb
language plpgsql volatile set search_path = ''
as $$
declare
  who record := app_private.portal_token_client(p_token);
  job public.jobs;
  sig record;
begin
  select * into job from public.jobs j
   where j.id = app_private.portal_body_id(p_body, 'job_id')
     and j.organization_id = who.organization_id and j.client_id = who.client_id
   for update;
  if not found then
    return app_private.portal_refusal('This job was not found.');
  end if;
  if job.completion_signed_at is not null then
    return app_private.portal_refusal('This work is already signed off.');
  end if;
  if app_private.portal_status(job.status) not in ('complete', 'completed') then
    return app_private.portal_refusal('This work is not finished yet.');
  end if;
  sig := app_private.portal_signature(p_body);
  if sig.refusal is not null then
    return sig.refusal;
  end if;
  update public.jobs
     set completion_signature_name = sig.signer, completion_signature_data = sig.drawing,
         completion_signed_at = now(), updated_at = now()
   where id = job.id;
  perform app_private.portal_event(
    who.organization_id, 'job_signed_off',
    jsonb_build_object('job_id', job.id, 'client_id', who.client_id, 'via', 'portal'),
    'Work signed off: ' || job.title,
    sig.signer || ' signed off ' || job.title || ' in the portal.');
  return jsonb_build_object('ok', true);
end
$$;

-- An agreement sent for signature is signed once; signed, it is in force.
create or replace function app_private.portal_sign_accept_service_agreement(p_token text,
                                                                            p_body jsonb)
returns jsonb
language plpgsql volatile set search_path = ''
as $$
declare
  who record := app_private.portal_token_client(p_token);
  agreement public.service_agreements;
  sig record;
begin
  select * into agreement from public.service_agreements a
   where a.id = app_private.portal_body_id(p_body, 'agreement_id')
     and a.organization_id = who.organization_id and a.client_id = who.client_id
   for update;
  if not found then
    return app_private.portal_refusal('This agreement was not found.');
  end if;
  if app_private.portal_status(agreement.status) <> 'sent' or agreement.signed_at is not null then
    return app_private.portal_refusal('This agreement is not waiting for a signature.');
  end if;
  sig := app_private.portal_signature(p_body);
  if sig.refusal is not null then
    return sig.refusal;
  end if;
  update public.service_agreements
     set status = 'active', signature_name = sig.signer, signature_data = sig.drawing,
         signed_at = now(), updated_at = now()
   where id = agreement.id;
  perform app_private.portal_event(
    who.organization_id, 'agreement_signed',
    jsonb_build_object('agreement_id', agreement.id, 'client_id', who.client_id, 'via', 'portal'),
    'Agreement signed: ' || coalesce(nullif(agreement.title, ''), 'Service agreement'),
    sig.signer || ' signed ' || coalesce(nullif(agreement.title, ''), 'a service agreement')
      || ' in the portal.');
  return jsonb_build_object('ok', true);
end
$$;

do $$
declare
  f text;
begin
  foreach f in array array['accept_estimate', 'decline_estimate', 'complete_job',
                           'accept_service_agreement'] loop
    execute format('revoke all on function app_private.portal_sign_%s(text, jsonb) from public', f);
  end loop;
end
$$;
