-- A removed client's portal link stops working: the office expects a client it deleted to be
-- gone, records and all, not still open to whoever holds the link.
create or replace function app_private.portal_token_client(p_token text,
                                                           out organization_id uuid,
                                                           out client_id bigint)
language plpgsql stable security definer set search_path = ''
as $$
begin
  select t.organization_id, t.client_id
    into organization_id, client_id
    from public.client_portal_tokens t
    join public.clients c on c.id = t.client_id and c.organization_id = t.organization_id
   where t.access_token = p_token
     and (t.expires_at is null or t.expires_at > now())
     and nullif(btrim(c.deleted_at), '') is null;
  if not found then
    raise exception 'This portal link is invalid or has expired.' using errcode = '28000';
  end if;
end
$$;
revoke all on function app_private.portal_token_client(text) from public;

-- A tiered quote keeps its packages' names in a marker line at the start of its notes; the
-- customer reads only the notes after it.
create or replace function app_private.estimate_customer_notes(p_notes text) returns text
language sql immutable set search_path = ''
as $$
  select case
           when p_notes is null or left(p_notes, 10) <> '__TIERS__:' then p_notes
           when strpos(p_notes, E'\n') = 0 then null
           else nullif(substr(p_notes, strpos(p_notes, E'\n') + 1), '')
         end
$$;

create or replace function app_private.portal_estimate_json(e public.estimates) returns jsonb
language sql stable set search_path = ''
as $$
  select (to_jsonb(e) - array['dispatcher_notes', 'win_percent'])
         || jsonb_build_object('notes', app_private.estimate_customer_notes(e.notes))
$$;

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
        'status', est.status, 'valid_until', est.valid_until, 'notes', app_private.estimate_customer_notes(est.notes),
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
