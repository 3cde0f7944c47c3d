-- The portal's answers name each field the customer's page shows; a column added to a table later
-- stays off the page until someone puts it here. The office's figures (labour hours, overtime),
-- its people, its notes and the crew's access notes are none of the customer's business.

create or replace function app_private.portal_client_json(c public.clients) returns jsonb
language sql stable set search_path = ''
as $$
  select jsonb_build_object('id', c.id, 'first_name', c.first_name, 'last_name', c.last_name,
                            'company_name', c.company_name, 'phone', c.phone)
$$;

create or replace function app_private.portal_invoice_json(i public.invoices) returns jsonb
language sql stable set search_path = ''
as $$
  select jsonb_build_object('id', i.id, 'invoice_number', i.invoice_number, 'amount', i.amount,
                            'status', i.status, 'due_date', i.due_date,
                            'balance', (public.invoice_balance(i)).balance::double precision)
$$;

create or replace function app_private.portal_estimate_json(e public.estimates) returns jsonb
language sql stable set search_path = ''
as $$
  select jsonb_build_object('id', e.id, 'estimate_number', e.estimate_number,
                            'status', e.status, 'valid_until', e.valid_until, 'amount', e.amount,
                            'signed_at', e.signed_at, 'signature_name', e.signature_name,
                            'signature_data', e.signature_data, 'declined_at', e.declined_at,
                            'notes', app_private.estimate_customer_notes(e.notes),
                            'host_vehicle', e.host_vehicle)
$$;

create or replace function app_private.portal_job_json(j public.jobs) returns jsonb
language sql stable set search_path = ''
as $$
  select jsonb_build_object('id', j.id, 'title', j.title, 'description', j.description,
                            'status', j.status, 'scheduled_date', j.scheduled_date,
                            'completion_signature_name', j.completion_signature_name,
                            'completion_signed_at', j.completion_signed_at,
                            'completion_signature_data', j.completion_signature_data,
                            'progress', app_private.portal_job_progress(j),
                            'photos', app_private.portal_job_photos(j))
$$;

create or replace function app_private.portal_agreement_json(a public.service_agreements)
returns jsonb
language sql stable set search_path = ''
as $$
  select jsonb_build_object('id', a.id, 'title', a.title, 'frequency', a.frequency)
$$;

-- The session: who the link stands for, and how the organization presents itself.
create or replace function app_private.portal_session_json(p_token text, p_organization_id uuid,
                                                           p_client_id bigint)
returns jsonb
language sql stable set search_path = ''
as $$
  select jsonb_build_object(
           'client', case when c.id is null then '{}'::jsonb
                          else app_private.portal_client_json(c) end,
           'organization_name', o.name,
           'payment_link_url', nullif(btrim(o.payment_link_url), ''),
           'portal_white_label', coalesce(o.portal_white_label, false),
           'token_id', (select t.id::text from public.client_portal_tokens t
                         where t.access_token = p_token),
           'organization_id', o.id::text,
           'client_id', p_client_id)
    from public.organizations o
    left join public.clients c on c.id = p_client_id and c.organization_id = o.id
   where o.id = p_organization_id
$$;

-- A quote's sheet (get_portal_quote): the estimate as the page lists it, its lines and totals.
create or replace function app_private.portal_quote_items_json(e public.estimates) returns jsonb
language sql stable set search_path = ''
as $$
  select coalesce(jsonb_agg(jsonb_build_object(
                    'id', i.id, 'description', i.description, 'quantity', i.quantity,
                    'unit_price', i.unit_price, 'line_total', i.line_total::double precision,
                    'is_optional', i.is_optional, 'is_selected', i.is_selected,
                    'option_group', i.option_group, 'tier_key', i.tier_key)
                  order by i.ordinality), '[]'::jsonb)
    from app_private.portal_quote_items(e) with ordinality i
$$;

create or replace function app_private.portal_quote_answer(e public.estimates) returns jsonb
language sql stable set search_path = ''
as $$
  select jsonb_build_object('ok', true, 'estimate', app_private.portal_estimate_json(e),
                            'items', app_private.portal_quote_items_json(e),
                            'totals', app_private.portal_quote_totals(e))
$$;

-- The page, for its token alone: lists newest first (created_at, then id), only what the portal
-- shows of each.
create or replace function public.resolve_client_portal(p_access_token text)
returns jsonb
language sql stable security definer set search_path = ''
as $$
  select coalesce(w.refusal, jsonb_build_object(
           'ok', true,
           'session', app_private.portal_session_json(p_access_token, w.organization_id,
                                                      w.client_id),
           'invoices', coalesce(
             (select jsonb_agg(app_private.portal_invoice_json(i)
                               order by i.created_at desc nulls last, i.id desc)
                from public.invoices i
               where (i.organization_id, i.client_id) = (w.organization_id, w.client_id)
                 and app_private.portal_shows_invoice(i.status)), '[]'),
           'estimates', coalesce(
             (select jsonb_agg(app_private.portal_estimate_json(e)
                               order by e.created_at desc nulls last, e.id desc)
                from public.estimates e
               where (e.organization_id, e.client_id) = (w.organization_id, w.client_id)
                 and app_private.portal_shows_estimate(e.status)), '[]'),
           'jobs', coalesce(
             (select jsonb_agg(app_private.portal_job_json(j)
                               order by j.created_at desc nulls last, j.id desc)
                from public.jobs j
               where (j.organization_id, j.client_id) = (w.organization_id, w.client_id)
                 and app_private.portal_shows_job(j.status)), '[]'),
           'agreements_pending', coalesce(
             (select jsonb_agg(app_private.portal_agreement_json(a)
                               order by a.created_at desc, a.id desc)
                from public.service_agreements a
               where (a.organization_id, a.client_id) = (w.organization_id, w.client_id)
                 and app_private.portal_status(a.status) = 'sent' and a.signed_at is null),
             '[]')))
    from app_private.portal_client(p_access_token) w
$$;
revoke all on function public.resolve_client_portal(text) from public;
grant execute on function public.resolve_client_portal(text) to anon, authenticated, service_role;
