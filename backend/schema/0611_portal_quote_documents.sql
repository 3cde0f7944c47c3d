-- A quote's document is given for the quotes the portal page shows: one without a status, or with
-- a draft status in another spelling, is a draft there too. Its lines come in the order the quote
-- was written, as on the page.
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
     and app_private.portal_shows_estimate(e.status);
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
                         order by it.sort_order nulls first, it.id)
          from public.estimate_items it
         where it.estimate_id = est.id and it.organization_id = est.organization_id), '[]'::jsonb)));
end
$$;
revoke all on function app_private.portal_document_estimate(text, jsonb) from public;
