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

create or replace function app_private.portal_quote_answer(e public.estimates) returns jsonb
language sql stable set search_path = ''
as $$
  select jsonb_build_object(
    'ok', true,
    'estimate', app_private.portal_estimate_json(e),
    'items', coalesce((select jsonb_agg(jsonb_build_object(
                                'id', i.id, 'description', i.description,
                                'quantity', i.quantity, 'unit_price', i.unit_price,
                                'line_total', i.line_total::double precision,
                                'is_optional', i.is_optional, 'is_selected', i.is_selected,
                                'option_group', i.option_group, 'tier_key', i.tier_key)
                              order by i.ordinality)
                         from app_private.portal_quote_items(e) with ordinality i), '[]'::jsonb),
    'totals', app_private.portal_quote_totals(e))
$$;

create or replace function public.resolve_client_portal(p_access_token text)
returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
declare
  who record := app_private.portal_client(p_access_token);
  session jsonb;
begin
  if who.refusal is not null then
    return who.refusal;
  end if;

  select jsonb_build_object(
           'client', coalesce((select app_private.portal_client_json(c)
                                 from public.clients c
                                where c.id = who.client_id
                                  and c.organization_id = who.organization_id), '{}'::jsonb),
           'organization_name', o.name,
           'payment_link_url', nullif(btrim(o.payment_link_url), ''),
           'portal_white_label', coalesce(o.portal_white_label, false),
           'token_id', (select t.id::text from public.client_portal_tokens t
                         where t.access_token = p_access_token),
           'organization_id', o.id::text,
           'client_id', who.client_id)
    into session
    from public.organizations o
   where o.id = who.organization_id;

  return jsonb_build_object(
    'ok', true,
    'session', session,
    'invoices', coalesce((
      select jsonb_agg(app_private.portal_invoice_json(i)
                       order by i.created_at desc nulls last, i.id desc)
        from public.invoices i
       where i.organization_id = who.organization_id and i.client_id = who.client_id
         and app_private.portal_shows_invoice(i.status)), '[]'::jsonb),
    'estimates', coalesce((
      select jsonb_agg(app_private.portal_estimate_json(e)
                       order by e.created_at desc nulls last, e.id desc)
        from public.estimates e
       where e.organization_id = who.organization_id and e.client_id = who.client_id
         and app_private.portal_shows_estimate(e.status)), '[]'::jsonb),
    'jobs', coalesce((
      select jsonb_agg(app_private.portal_job_json(j)
                       order by j.created_at desc nulls last, j.id desc)
        from public.jobs j
       where j.organization_id = who.organization_id and j.client_id = who.client_id
         and app_private.portal_shows_job(j.status)), '[]'::jsonb),
    'agreements_pending', coalesce((
      select jsonb_agg(app_private.portal_agreement_json(a) order by a.created_at desc, a.id desc)
        from public.service_agreements a
       where a.organization_id = who.organization_id and a.client_id = who.client_id
         and app_private.portal_status(a.status) = 'sent' and a.signed_at is null),
      '[]'::jsonb));
end
$$;
revoke all on function public.resolve_client_portal(text) from public;
grant execute on function public.resolve_client_portal(text) to anon, authenticated, service_role;
