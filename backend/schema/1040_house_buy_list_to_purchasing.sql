-- One store group of a house's buy list handed to purchasing in one transaction: the request, its
-- lines and the marking of the buy items commit together or not at all. Only items still open
-- (not bought, not yet on a request) are claimed, under a row lock, so two sends at once put each
-- item on one request; a group with no item left writes nothing and gives null.
-- p_lines: [{"buy_item_id", "part_id", "description", "quantity", "unit_price", "unit",
-- "line_cost"}], in the order the lines are written.
create or replace function public.send_house_buy_group(p_organization_id uuid, p_house_id uuid,
                                                       p_title text, p_lines jsonb)
returns jsonb
language plpgsql
as $$
declare
  claimed uuid[];
  request_id bigint;
  phase_ids text[];
  lines_written integer;
begin
  select array_agg(b.id)
    into claimed
    from (select id
            from public.house_buy_items
           where id in (select (l ->> 'buy_item_id')::uuid
                          from jsonb_array_elements(coalesce(p_lines, '[]')) l)
             and organization_id = p_organization_id
             and house_id = p_house_id
             and purchase_request_id is null
             and not is_bought
           order by id
             for update) b;
  if claimed is null then
    return null;
  end if;

  select array_agg(distinct coalesce(b.phase_id::text, ''))
    into phase_ids
    from public.house_buy_items b
   where b.id = any (claimed);

  insert into public.purchase_requests
    (organization_id, status, requested_by, notes, total_amount, house_id, house_phase_id)
  select p_organization_id, 'pending_approval', auth.uid(), p_title,
         coalesce(sum(coalesce((l ->> 'line_cost')::numeric, 0)), 0), p_house_id::text,
         case when cardinality(phase_ids) = 1 then nullif(phase_ids[1], '') end
    from jsonb_array_elements(p_lines) l
   where (l ->> 'buy_item_id')::uuid = any (claimed)
  returning id into request_id;

  insert into public.purchase_request_items
    (organization_id, purchase_request_id, part_id, description, quantity, unit_price, unit,
     house_id, house_buy_item_id)
  select p_organization_id, request_id, (l ->> 'part_id')::bigint, l ->> 'description',
         (l ->> 'quantity')::double precision, coalesce((l ->> 'unit_price')::numeric, 0),
         l ->> 'unit', p_house_id::text, l ->> 'buy_item_id'
    from jsonb_array_elements(p_lines) with ordinality as x (l, n)
   where (l ->> 'buy_item_id')::uuid = any (claimed)
   order by n;
  get diagnostics lines_written = row_count;

  update public.house_buy_items
     set purchase_request_id = request_id, updated_at = now()
   where id = any (claimed);

  return jsonb_build_object('id', request_id, 'lines', lines_written);
end
$$;
