-- What the portal renders its documents from: an invoice, a paid invoice's receipt, a quote and a
-- job's work summary, each with the organization's letterhead and the client's block. Only the
-- token's client's documents are given; another client's id, a draft and an id that does not
-- exist all get the same refusal.

create or replace function app_private.portal_document_refusal() returns jsonb
language sql immutable set search_path = ''
as $$ select jsonb_build_object('ok', false, 'error', 'This document could not be found.') $$;

-- The id the body names, when it is a whole number; none otherwise.
create or replace function app_private.portal_document_id(p_body jsonb) returns bigint
language sql immutable set search_path = ''
as $$
  select case when jsonb_typeof(p_body -> 'document_id') = 'number'
                   and (p_body ->> 'document_id') ~ '^[0-9]{1,18}$'
              then (p_body ->> 'document_id')::bigint end
$$;

create or replace function app_private.portal_document_branding(p_organization_id uuid)
returns jsonb
language sql stable set search_path = ''
as $$
  select jsonb_build_object(
           'organization_id', o.id, 'name', o.name, 'logo_url', o.company_logo_url,
           'phone', o.company_phone, 'email', o.company_email, 'street', o.company_street,
           'city', o.company_city, 'state', o.company_state, 'zip', o.company_zip,
           'payment_provider', o.payment_provider, 'payment_link_url', o.payment_link_url,
           'invoice_footer', o.invoice_footer, 'po_footer', o.po_footer,
           'invoice_warranty_sections', o.invoice_warranty_sections)
    from public.organizations o
   where o.id = p_organization_id
$$;

create or replace function app_private.portal_document_client(p_organization_id uuid,
                                                              p_client_id bigint)
returns jsonb
language sql stable set search_path = ''
as $$
  select coalesce((
    select jsonb_build_object(
             'id', c.id, 'first_name', c.first_name, 'last_name', c.last_name,
             'company_name', c.company_name, 'email', c.email, 'phone', c.phone,
             'street', c.street, 'city', c.city, 'state', c.state, 'zip', c.zip)
      from public.clients c
     where c.id = p_client_id and c.organization_id = p_organization_id), '{}'::jsonb)
$$;

-- The answer for a document of the token's client: its kind, the letterhead, the client and the
-- document's own blocks.
create or replace function app_private.portal_document_answer(p_organization_id uuid,
                                                              p_client_id bigint,
                                                              p_type text, p_blocks jsonb)
returns jsonb
language sql stable set search_path = ''
as $$
  select jsonb_build_object(
           'ok', true, 'document_type', p_type,
           'branding', app_private.portal_document_branding(p_organization_id),
           'client', app_private.portal_document_client(p_organization_id, p_client_id))
         || p_blocks
$$;

-- An invoice of the token's client that is not a draft, with its lines and what was paid; for a
-- receipt, only once nothing is owed.
create or replace function app_private.portal_document_invoice_payload(p_token text, p_body jsonb,
                                                                       p_receipt boolean)
returns jsonb
language plpgsql stable set search_path = ''
as $$
declare
  who record;
  inv public.invoices;
  sums record;
begin
  who := app_private.portal_token_client(p_token);
  select * into inv
    from public.invoices i
   where i.id = app_private.portal_document_id(p_body)
     and i.organization_id = who.organization_id and i.client_id = who.client_id
     and i.status is distinct from 'draft';
  if not found then
    return app_private.portal_document_refusal();
  end if;
  select * into sums from public.invoice_balance(inv);
  if p_receipt and sums.balance > 0 then
    return jsonb_build_object('ok', false, 'error', 'This invoice has not been paid yet.');
  end if;
  return app_private.portal_document_answer(
    who.organization_id, who.client_id, case when p_receipt then 'receipt' else 'invoice' end,
    jsonb_build_object(
      'invoice', jsonb_build_object(
        'id', inv.id, 'invoice_number', inv.invoice_number, 'amount', coalesce(inv.amount, 0),
        'status', public.invoice_status_from_balance(inv), 'due_date', inv.due_date,
        'payment_terms', inv.payment_terms, 'notes', inv.notes, 'created_at', inv.created_at,
        'paid_total', sums.paid, 'balance_due', sums.balance),
      'line_items', coalesce((
        select jsonb_agg(jsonb_build_object('description', it.description,
                                            'quantity', coalesce(it.quantity, 1),
                                            'unit_price', coalesce(it.unit_price, 0))
                         order by it.sort_order nulls first, it.id)
          from public.invoice_items it
         where it.invoice_id = inv.id and it.organization_id = inv.organization_id), '[]'::jsonb),
      -- Write-offs are not money received; the balance already counts them.
      'payments', coalesce((
        select jsonb_agg(jsonb_build_object('amount', coalesce(p.amount, 0),
                                            'payment_method', p.method,
                                            'payment_date', p.payment_date,
                                            'created_at', p.created_at)
                         order by coalesce(p.payment_date, p.created_at), p.id)
          from public.payments p
         where p.invoice_id = inv.id and p.organization_id = inv.organization_id
           and lower(btrim(p.method, E' \t\r\n')) is distinct from 'write off'), '[]'::jsonb)));
end
$$;
revoke all on function app_private.portal_document_invoice_payload(text, jsonb, boolean)
  from public;

create or replace function app_private.portal_document_invoice(p_token text, p_body jsonb)
returns jsonb
language sql stable set search_path = ''
as $$ select app_private.portal_document_invoice_payload(p_token, p_body, false) $$;
revoke all on function app_private.portal_document_invoice(text, jsonb) from public;

create or replace function app_private.portal_document_receipt(p_token text, p_body jsonb)
returns jsonb
language sql stable set search_path = ''
as $$ select app_private.portal_document_invoice_payload(p_token, p_body, true) $$;
revoke all on function app_private.portal_document_receipt(text, jsonb) from public;

-- A quote of the token's client that is not a draft, with its lines as entered.
create or replace function app_private.portal_document_estimate(p_token text, p_body jsonb)
returns jsonb
language plpgsql stable set search_path = ''
as $$
declare
  who record;
  est public.estimates;
begin
  who := app_private.portal_token_client(p_token);
  select * into est
    from public.estimates e
   where e.id = app_private.portal_document_id(p_body)
     and e.organization_id = who.organization_id and e.client_id = who.client_id
     and coalesce(e.status, 'draft') <> 'draft';
  if not found then
    return app_private.portal_document_refusal();
  end if;
  return app_private.portal_document_answer(who.organization_id, who.client_id, 'estimate',
    jsonb_build_object(
      'estimate', jsonb_build_object(
        'id', est.id, 'estimate_number', est.estimate_number, 'amount', coalesce(est.amount, 0),
        'status', est.status, 'valid_until', est.valid_until, 'notes', est.notes,
        'created_at', est.created_at, 'signature_name', est.signature_name,
        'signed_at', est.signed_at, 'host_vehicle', est.host_vehicle),
      'line_items', coalesce((
        select jsonb_agg(jsonb_build_object('description', it.description,
                                            'quantity', coalesce(it.quantity, 1),
                                            'unit_price', coalesce(it.unit_price, 0))
                         order by it.id)
          from public.estimate_items it
         where it.estimate_id = est.id and it.organization_id = est.organization_id), '[]'::jsonb)));
end
$$;
revoke all on function app_private.portal_document_estimate(text, jsonb) from public;

-- A job of the token's client: what was done and who signed it off.
create or replace function app_private.portal_document_work_summary(p_token text, p_body jsonb)
returns jsonb
language plpgsql stable set search_path = ''
as $$
declare
  who record;
  job public.jobs;
begin
  who := app_private.portal_token_client(p_token);
  select * into job
    from public.jobs j
   where j.id = app_private.portal_document_id(p_body)
     and j.organization_id = who.organization_id and j.client_id = who.client_id;
  if not found then
    return app_private.portal_document_refusal();
  end if;
  return app_private.portal_document_answer(who.organization_id, who.client_id, 'work_summary',
    jsonb_build_object('job', jsonb_build_object(
      'id', job.id, 'title', job.title, 'description', job.description, 'status', job.status,
      'completion_signature_name', job.completion_signature_name,
      'completion_signed_at', job.completion_signed_at, 'updated_at', job.updated_at)));
end
$$;
revoke all on function app_private.portal_document_work_summary(text, jsonb) from public;
