-- The writes of purchase requests that must land whole: a request with its lines, an addition to
-- the purchasing list, and the conversion of approved requests into one purchase order.

-- A pending request and its lines in one transaction; answers the request's id. Items are
-- {part_id, description, quantity, unit_price, affiliate_url, lead_time_days}.
create or replace function public.create_purchase_request(
  p_organization_id uuid, p_notes text, p_total_amount numeric, p_items jsonb default '[]')
returns bigint
language plpgsql security invoker set search_path = ''
as $$
declare
  request_id bigint;
begin
  insert into public.purchase_requests (organization_id, status, requested_by, notes,
                                        total_amount)
  values (p_organization_id, 'pending_approval', auth.uid(), p_notes,
          coalesce(p_total_amount, 0))
  returning id into request_id;
  insert into public.purchase_request_items (organization_id, purchase_request_id, part_id,
                                             description, quantity, unit_price, affiliate_url,
                                             lead_time_days)
  select p_organization_id, request_id, (e.value ->> 'part_id')::bigint, e.value ->> 'description',
         (e.value ->> 'quantity')::double precision,
         coalesce((e.value ->> 'unit_price')::numeric, 0), e.value ->> 'affiliate_url',
         (e.value ->> 'lead_time_days')::integer
    from jsonb_array_elements(coalesce(p_items, '[]'::jsonb)) with ordinality as e(value, n)
   order by e.n;
  return request_id;
end
$$;
revoke execute on function public.create_purchase_request(uuid, text, numeric, jsonb) from anon;
grant execute on function public.create_purchase_request(uuid, text, numeric, jsonb)
  to authenticated;

-- Adds a line to the pending request labelled p_notes, made when there is none: a line of the
-- same part, else of the same description (trimmed, any case), grows by the quantity and takes
-- the new price, description and link; otherwise a new line. The request row is locked while
-- the line is matched, so two additions at once make one request and one line. Answers the
-- request's id.
create or replace function public.add_to_purchasing_list(
  p_organization_id uuid, p_notes text, p_supplier_id bigint, p_part_id bigint,
  p_description text, p_quantity double precision, p_unit_price numeric, p_affiliate_url text)
returns bigint
language plpgsql security invoker set search_path = ''
as $$
declare
  request_id bigint;
  item_id bigint;
  link text := nullif(p_affiliate_url, '');
begin
  if p_notes is null or p_notes not like 'Purchasing list%' then
    raise exception 'Not a purchasing list.' using errcode = '22023';
  end if;
  insert into public.purchase_requests (organization_id, status, requested_by, notes,
                                        supplier_id, total_amount, affiliate_url)
  values (p_organization_id, 'pending_approval', auth.uid(), p_notes, p_supplier_id,
          p_unit_price * p_quantity::numeric, link)
  on conflict (organization_id, notes)
    where status = 'pending_approval' and notes like 'Purchasing list%'
    do nothing
  returning id into request_id;
  if request_id is null then
    select id into request_id from public.purchase_requests
     where organization_id = p_organization_id and status = 'pending_approval'
       and notes = p_notes
     for update;
    if request_id is null then
      raise exception 'Purchasing list not found.' using errcode = 'P0002';
    end if;
  end if;

  select id into item_id from public.purchase_request_items
   where purchase_request_id = request_id
     and ((p_part_id is not null and part_id = p_part_id)
          or lower(btrim(coalesce(description, ''), E' \t\r\n'))
             = lower(btrim(p_description, E' \t\r\n')))
   order by id
   limit 1;
  if item_id is null then
    insert into public.purchase_request_items (organization_id, purchase_request_id, part_id,
                                               description, quantity, unit_price, affiliate_url)
    values (p_organization_id, request_id, p_part_id, p_description, p_quantity, p_unit_price,
            link);
  else
    update public.purchase_request_items
       set quantity = coalesce(quantity, 0) + p_quantity, unit_price = p_unit_price,
           description = p_description, affiliate_url = coalesce(link, affiliate_url)
     where id = item_id;
  end if;
  return request_id;
end
$$;
revoke execute on function public.add_to_purchasing_list(uuid, text, bigint, bigint, text,
  double precision, numeric, text) from anon;
grant execute on function public.add_to_purchasing_list(uuid, text, bigint, bigint, text,
  double precision, numeric, text) to authenticated;

-- Makes one draft purchase order from approved requests of one supplier and marks them
-- "ordered", together. The requests are locked first: when any of them is no longer approved
-- (another window converted it) nothing is written and the answer is null; otherwise the new
-- order row. Items are those of create_purchase_order.
create or replace function public.convert_purchase_requests(
  p_request_ids bigint[], p_items jsonb, p_notes text)
returns jsonb
language plpgsql security invoker set search_path = ''
as $$
declare
  r record;
  org uuid;
  supplier bigint;
  found_count integer := 0;
  po jsonb;
begin
  if p_request_ids is null or cardinality(p_request_ids) = 0 then
    raise exception 'No purchase requests to convert.' using errcode = '22023';
  end if;
  for r in
    select id, organization_id, status, supplier_id from public.purchase_requests
     where id = any (p_request_ids)
     order by id
       for update
  loop
    if r.status is distinct from 'approved' or r.supplier_id is null then
      return null;
    end if;
    if org is null then
      org := r.organization_id;
      supplier := r.supplier_id;
    elsif org <> r.organization_id or supplier <> r.supplier_id then
      raise exception 'One purchase order takes the requests of one supplier.'
        using errcode = '22023';
    end if;
    found_count := found_count + 1;
  end loop;
  if found_count <> (select count(distinct x) from unnest(p_request_ids) x) then
    return null;
  end if;
  po := public.create_purchase_order(org, supplier, p_items, p_notes, null);
  update public.purchase_requests set status = 'ordered', updated_at = now()
   where id = any (p_request_ids);
  return po;
end
$$;
revoke execute on function public.convert_purchase_requests(bigint[], jsonb, text) from anon;
grant execute on function public.convert_purchase_requests(bigint[], jsonb, text)
  to authenticated;
