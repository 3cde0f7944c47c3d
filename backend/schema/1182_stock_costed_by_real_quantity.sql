-- Stock costed by the quantity that moved. A receipt of 2.6 units at 10.00 opened a layer of 3
-- and recorded 30.00, and an issue of 2.5 drew 3 units from the layers while its taker recorded
-- 2.5; an issue below half a unit was refused. Receipts, issues and an order's receipt now move
-- the lots, the moves, the layers and the prices by the real quantity; the location's stock alone
-- stays whole, rounded after each change. Layers already written keep their figures.

-- Receives units into a location: the stock and total, the lot, the purchase record (for
-- purchases), the move and its cost layer, the last purchase cost and the rolled average, all or
-- nothing. Only the location's stock is whole (rounded after the units are added); the lot, the
-- move, the layer and the price take the quantity as given, so a fraction is costed as received.
-- Answers the refusal's text, or null when the units were received.
create or replace function public.receive_inventory(
  p_organization_id uuid, p_location_id bigint, p_part_id bigint, p_quantity numeric,
  p_unit_cost numeric default null, p_source_type text default 'manual_receive',
  p_barcode text default null, p_build_order_id bigint default null,
  p_expiry_date date default null, p_lot_number text default null, p_notes text default null,
  p_purchase_order_id bigint default null, p_purchase_order_item_id bigint default null,
  p_serial_number text default null, p_supplier_id bigint default null)
returns text
language plpgsql security invoker set search_path = ''
as $$
declare
  received numeric := p_quantity;
  place text;
  tracking text;
  refusal text;
  on_hand bigint;
  stock_after numeric;
  cost_each numeric;
  lot text := nullif(btrim(p_lot_number), '');
  serial text := nullif(btrim(p_serial_number), '');
  lot_row_id bigint;
  is_purchase boolean;
  history_id bigint;
  move_id bigint;
  layer_id bigint;
begin
  if received is null or received <= 0 then
    return 'Quantity must be positive.';
  end if;
  if auth.uid() is null or p_organization_id is null
     or not public.is_org_member(p_organization_id) then
    return 'Not signed in.';
  end if;
  select name into place from public.storage_locations
   where id = p_location_id and organization_id = p_organization_id;
  if place is null then
    return 'Location not found.';
  end if;
  select coalesce(tracking_mode, 'none') into tracking from public.parts
   where id = p_part_id and organization_id = p_organization_id;
  refusal := public.inventory_tracking_refusal(true, lot, serial, coalesce(tracking, 'none'),
                                               p_quantity);
  if refusal is not null then
    return refusal;
  end if;

  on_hand := public.lock_part_stock_at(p_organization_id, p_part_id, place);
  stock_after := round(on_hand + received);
  if stock_after > 999999 then
    return 'No more than 999999 fit at ' || place || '.';
  end if;
  perform public.set_part_stock_at(p_organization_id, p_part_id, place, stock_after::bigint);

  cost_each := coalesce(p_unit_cost,
                        (select coalesce(cost, 0) from public.parts
                          where id = p_part_id and organization_id = p_organization_id), 0);

  if lot is not null or serial is not null then
    if serial is not null then
      select id into lot_row_id from public.inventory_lots
       where organization_id = p_organization_id and part_id = p_part_id
         and serial_number = serial;
    else
      select id into lot_row_id from public.inventory_lots
       where organization_id = p_organization_id and part_id = p_part_id
         and lot_number = lot and serial_number is null;
    end if;
    if lot_row_id is null then
      insert into public.inventory_lots (organization_id, part_id, lot_number, serial_number,
                                         expiry_date, qty_on_hand)
      values (p_organization_id, p_part_id, lot, serial, p_expiry_date, received)
      returning id into lot_row_id;
    else
      update public.inventory_lots
         set qty_on_hand = qty_on_hand + received,
             expiry_date = coalesce(p_expiry_date, expiry_date), updated_at = now()
       where id = lot_row_id;
    end if;
  end if;

  is_purchase := p_source_type = 'po_receive'
                 or (p_unit_cost is not null and p_source_type is distinct from 'build_fg');
  if is_purchase then
    -- A purchase record that cannot be written does not stop the receipt.
    begin
      insert into public.purchase_history
        (organization_id, part_id, supplier_id, purchase_price, purchase_qty, purchase_unit,
         price_per, unit_cost, purchase_date, notes, user_id, purchase_order_id,
         purchase_order_item_id)
      values
        (p_organization_id, p_part_id, p_supplier_id, cost_each * received, round(received),
         'ea', cost_each, cost_each, now(), p_notes, auth.uid(), p_purchase_order_id,
         p_purchase_order_item_id)
      returning id into history_id;
    exception when others then
      history_id := null;
    end;
  end if;

  insert into public.inventory_moves
    (organization_id, part_id, move_type, to_location_id, quantity, barcode_scanned, notes,
     job_id, created_by, unit_cost, extended_cost, purchase_order_id, purchase_history_id,
     build_order_id, lot_id, lot_number, serial_number, expiry_date)
  values
    (p_organization_id, p_part_id, 'receive', p_location_id, received, p_barcode, p_notes,
     null, auth.uid(), cost_each, cost_each * received, p_purchase_order_id, history_id,
     p_build_order_id, lot_row_id, p_lot_number, p_serial_number, p_expiry_date)
  returning id into move_id;

  insert into public.inventory_cost_layers
    (organization_id, part_id, received_at, unit_cost, qty_received, qty_remaining, source_type,
     purchase_order_id, purchase_order_item_id, purchase_history_id, inventory_move_id,
     build_order_id, lot_id, lot_number, serial_number, expiry_date, notes, created_by)
  values
    (p_organization_id, p_part_id, clock_timestamp(), cost_each, received, received,
     p_source_type, p_purchase_order_id, p_purchase_order_item_id, history_id, move_id,
     p_build_order_id, lot_row_id, lot, serial, p_expiry_date, p_notes, auth.uid())
  returning id into layer_id;
  update public.inventory_moves set cost_layer_id = layer_id where id = move_id;

  perform public.refresh_part(p_organization_id, p_part_id, true,
                              case when is_purchase then cost_each end);
  return null;
end
$$;

-- Issues units out of a location: the lot, the stock and total, the move, the oldest cost layers
-- drawn on and the rolled average, all or nothing. The layers give up the quantity as asked, so
-- the cost that leaves stock is the cost its taker records; only the location's stock is rounded
-- after the units are taken. Answers {error, unit_cost, lot_id}.
create or replace function public.issue_inventory(
  p_organization_id uuid, p_location_id bigint, p_part_id bigint, p_quantity numeric,
  p_notes text default null, p_serial_number text default null, p_lot_number text default null,
  p_build_order_material_id bigint default null)
returns jsonb
language plpgsql security invoker set search_path = ''
as $$
declare
  issued numeric := p_quantity;
  place text;
  tracking text;
  refusal text;
  on_hand bigint;
  lot text := nullif(btrim(p_lot_number), '');
  serial text := nullif(btrim(p_serial_number), '');
  lot_row_id bigint;
  lot_left numeric;
  move_id bigint;
  layers jsonb;
  allocation jsonb;
  slice jsonb;
  first_layer bigint;
begin
  if issued is null or issued <= 0 then
    return jsonb_build_object('error', 'Quantity must be positive.');
  end if;
  if auth.uid() is null or p_organization_id is null
     or not public.is_org_member(p_organization_id) then
    return jsonb_build_object('error', 'Not signed in.');
  end if;
  select name into place from public.storage_locations
   where id = p_location_id and organization_id = p_organization_id;
  if place is null then
    return jsonb_build_object('error', 'Location not found.');
  end if;
  select coalesce(tracking_mode, 'none') into tracking from public.parts
   where id = p_part_id and organization_id = p_organization_id;
  refusal := public.inventory_tracking_refusal(false, lot, serial, coalesce(tracking, 'none'),
                                               issued);
  if refusal is not null then
    return jsonb_build_object('error', refusal);
  end if;

  on_hand := public.lock_part_stock_at(p_organization_id, p_part_id, place);
  if on_hand < issued then
    return jsonb_build_object('error',
      'Insufficient stock at ' || place || ' (' || round(on_hand::numeric, 1) || ' on hand, need '
      || round(issued, 1) || ').');
  end if;

  if lot is not null or serial is not null then
    if serial is not null then
      select id, qty_on_hand - issued into lot_row_id, lot_left from public.inventory_lots
       where organization_id = p_organization_id and part_id = p_part_id
         and serial_number = serial;
    else
      select id, qty_on_hand - issued into lot_row_id, lot_left from public.inventory_lots
       where organization_id = p_organization_id and part_id = p_part_id
         and lot_number = lot and serial_number is null;
    end if;
    if lot_row_id is null or lot_left < -0.0001 then
      return jsonb_build_object('error', 'Lot/serial not found for this part.');
    end if;
    update public.inventory_lots set qty_on_hand = greatest(lot_left, 0), updated_at = now()
     where id = lot_row_id;
  end if;

  perform public.set_part_stock_at(p_organization_id, p_part_id, place,
                                   round(on_hand - issued)::bigint);

  insert into public.inventory_moves
    (organization_id, part_id, move_type, from_location_id, quantity, barcode_scanned, notes,
     job_id, created_by, lot_id, lot_number, serial_number)
  values
    (p_organization_id, p_part_id, 'issue', p_location_id, issued, null, p_notes, null,
     auth.uid(), lot_row_id, p_lot_number, p_serial_number)
  returning id into move_id;

  select coalesce(jsonb_agg(jsonb_build_object('id', id, 'qty_remaining', qty_remaining,
                                               'unit_cost', unit_cost)
                            order by received_at, id), '[]')
    into layers
    from public.inventory_cost_layers l
   where l.organization_id = p_organization_id and l.part_id = p_part_id
     and l.qty_remaining > 0
     and case when lot_row_id is not null then l.lot_id = lot_row_id
              when serial is not null then btrim(l.serial_number) = serial
              when lot is not null then btrim(l.lot_number) = lot
              else true end;
  allocation := public.allocate_fifo(layers, issued);
  for slice in select value from jsonb_array_elements(allocation -> 'slices') loop
    continue when (slice ->> 'layer_id')::bigint < 1;
    first_layer := coalesce(first_layer, (slice ->> 'layer_id')::bigint);
    update public.inventory_cost_layers
       set qty_remaining = greatest(qty_remaining - (slice ->> 'qty')::numeric, 0)
     where id = (slice ->> 'layer_id')::bigint;
    insert into public.inventory_cost_consumptions
      (organization_id, part_id, cost_layer_id, inventory_move_id, build_order_material_id, qty,
       unit_cost, lot_id, lot_number, serial_number)
    values
      (p_organization_id, p_part_id, (slice ->> 'layer_id')::bigint, move_id,
       p_build_order_material_id, (slice ->> 'qty')::numeric, (slice ->> 'unit_cost')::numeric,
       lot_row_id, p_lot_number, p_serial_number);
  end loop;
  update public.inventory_moves
     set unit_cost = (allocation ->> 'average_unit_cost')::numeric,
         extended_cost = (allocation ->> 'total_cost')::numeric,
         cost_layer_id = first_layer
   where id = move_id;
  perform public.refresh_part(p_organization_id, p_part_id, true);
  return jsonb_build_object('error', null,
                            'unit_cost', (allocation ->> 'average_unit_cost')::numeric,
                            'lot_id', lot_row_id);
end
$$;

-- An order's receipt with the lines' quantities as ordered, as receive_inventory now takes them:
-- only the stock at the place is whole, rounded after each line as receiving the lines one by
-- one, newest first, leaves it.
create or replace function public.receive_purchase_order(p_purchase_order_id bigint)
returns jsonb
language plpgsql security invoker set search_path = ''
as $$
declare
  po public.purchase_orders;
  location_id bigint;
  place text;
  move_notes text;
  signed_in boolean;
  refused bigint[];
  -- The lines to post, newest first, in step with each other.
  item_ids bigint[];
  part_ids bigint[];
  amounts numeric[];
  costs numeric[];
  history_ids bigint[];
  move_ids bigint[];
  layer_ids bigint[];
  holder_parts bigint[];
  holder_ids bigint[];
  on_hands numeric[];
  final_parts bigint[] := '{}';
  final_stocks numeric[] := '{}';
  stock_after numeric;
  dropped boolean := false;
  lock_key bigint;
  line record;
  running numeric;
  running_part bigint;
  posted integer;
begin
  select * into po from public.purchase_orders where id = p_purchase_order_id for update;
  if not found then
    return jsonb_build_object('error', 'Purchase order not found.', 'not_posted', '[]'::jsonb,
                              'posted', 0);
  end if;
  if po.received_at is not null then
    update public.purchase_orders set status = 'received', updated_at = now()
     where id = po.id and status is distinct from 'received' and status is distinct from 'paid';
    return jsonb_build_object('error', null, 'not_posted', '[]'::jsonb, 'posted', 0);
  end if;

  select l.id, l.name into location_id, place from public.storage_locations l
   where l.organization_id = po.organization_id and l.is_active
   order by (l.location_type = 'warehouse') desc nulls last, l.name desc nulls last, l.id
   limit 1;
  if location_id is null then
    return jsonb_build_object('error', 'No storage location available to receive stock.',
                              'not_posted', '[]'::jsonb, 'posted', 0);
  end if;

  update public.purchase_orders
     set status = 'received', received_at = now(), updated_at = now()
   where id = po.id;

  move_notes := 'PO #' || po.id || ' received';
  signed_in := auth.uid() is not null and public.is_org_member(po.organization_id);

  -- Catalog lines with a positive quantity; receive_inventory refuses a caller who is not a
  -- member, and lot or serial parts, as the order carries no such number.
  select coalesce(array_agg(l.id order by l.id desc) filter (where l.refusal is null), '{}'),
         coalesce(array_agg(l.part_id order by l.id desc) filter (where l.refusal is null), '{}'),
         coalesce(array_agg(l.amount order by l.id desc) filter (where l.refusal is null), '{}'),
         coalesce(array_agg(l.cost order by l.id desc) filter (where l.refusal is null), '{}'),
         coalesce(array_agg(l.id) filter (where l.refusal is not null), '{}')
    into item_ids, part_ids, amounts, costs, refused
    from (select i.id, i.part_id, coalesce(i.quantity, 1)::numeric as amount,
                 coalesce(i.unit_price, 0)::numeric as cost,
                 case when not signed_in then 'Not signed in.'
                      else public.inventory_tracking_refusal(
                             true, null, null, coalesce(p.tracking_mode, 'none'),
                             coalesce(i.quantity, 1)::numeric)
                 end as refusal
            from public.purchase_order_items i
            left join public.parts p
              on p.id = i.part_id and p.organization_id = i.organization_id
           where i.purchase_order_id = po.id and i.part_id is not null
             and coalesce(i.quantity, 1) > 0) l;

  -- The lock lock_part_stock_at takes, each part once.
  for lock_key in
    select distinct hashtextextended('part_stock:' || po.organization_id || ':' || u.part, 0)
      from unnest(part_ids) u(part)
     order by 1
  loop
    perform pg_advisory_xact_lock(lock_key);
  end loop;

  -- Each part's stock at the place, read once under the locks: the first row of the name
  -- holds it. Parts without a row have none.
  select coalesce(array_agg(h.part_id), '{}'), coalesce(array_agg(h.id), '{}'),
         coalesce(array_agg(h.quantity), '{}')
    into holder_parts, holder_ids, on_hands
    from (select distinct on (s.part_id) s.part_id, s.id, coalesce(s.quantity, 0) as quantity
            from public.part_locations s
           where s.organization_id = po.organization_id and s.location_name = place
             and s.part_id = any (part_ids)
           order by s.part_id, s.id) h;

  -- Each part's lines in the order they are received, the stock rounded after each; a line
  -- that would take it past 999999 is refused and the next one tried, as receiving them singly
  -- would.
  for line in
    select u.item, u.part, u.amount, coalesce(h.quantity, 0) as on_hand
      from unnest(item_ids, part_ids, amounts) with ordinality u(item, part, amount, n)
      left join unnest(holder_parts, on_hands) h(part, quantity) on h.part = u.part
     order by u.part, u.n
  loop
    if running_part is distinct from line.part then
      if running_part is not null then
        final_parts := final_parts || running_part;
        final_stocks := final_stocks || running;
      end if;
      running_part := line.part;
      running := line.on_hand;
    end if;
    stock_after := round(running + line.amount);
    if stock_after > 999999 then
      refused := refused || line.item;
      dropped := true;
    else
      running := stock_after;
    end if;
  end loop;
  if running_part is not null then
    final_parts := final_parts || running_part;
    final_stocks := final_stocks || running;
  end if;
  if dropped then
    select coalesce(array_agg(u.item order by u.n), '{}'),
           coalesce(array_agg(u.part order by u.n), '{}'),
           coalesce(array_agg(u.amount order by u.n), '{}'),
           coalesce(array_agg(u.cost order by u.n), '{}')
      into item_ids, part_ids, amounts, costs
      from unnest(item_ids, part_ids, amounts, costs) with ordinality
           u(item, part, amount, cost, n)
     where u.item <> all (refused);
  end if;

  posted := cardinality(item_ids);
  if posted > 0 then
    -- The holding rows take the parts' new stock; a part without one gets a new row when it
    -- has a whole unit.
    with finals as (
      select f.part, f.stock from unnest(final_parts, final_stocks) f(part, stock)
       where f.part = any (part_ids)),
    raised as (
      update public.part_locations s
         set quantity = f.stock, updated_at = now()
        from unnest(holder_ids, holder_parts) h(id, part)
        join finals f on f.part = h.part
       where s.id = h.id)
    insert into public.part_locations (organization_id, part_id, location_name, quantity,
                                       user_id, updated_at)
    select po.organization_id, f.part, place, f.stock, auth.uid(), now() from finals f
     where f.part <> all (holder_parts) and f.stock > 0;

    -- Ids drawn first, in the lines' order, so that each row names the others it goes with
    -- and layers keep the order in which the lines were received.
    select array_agg(g.id order by g.id) into history_ids
      from (select nextval('public.purchase_history_id_seq') as id
              from generate_series(1, posted)) g;
    select array_agg(g.id order by g.id) into move_ids
      from (select nextval('public.inventory_moves_id_seq') as id
              from generate_series(1, posted)) g;
    select array_agg(g.id order by g.id) into layer_ids
      from (select nextval('public.inventory_cost_layers_id_seq') as id
              from generate_series(1, posted)) g;

    -- A purchase record that cannot be written does not stop the receipt: when the set fails,
    -- each line tries its own and goes without one when that fails too.
    begin
      insert into public.purchase_history
        (id, organization_id, part_id, supplier_id, purchase_price, purchase_qty, purchase_unit,
         price_per, unit_cost, purchase_date, notes, user_id, purchase_order_id,
         purchase_order_item_id)
      select u.history, po.organization_id, u.part, po.supplier_id, u.cost * u.amount,
             round(u.amount), 'ea', u.cost, u.cost, now(), move_notes, auth.uid(), po.id, u.item
        from unnest(history_ids, part_ids, amounts, costs, item_ids)
             u(history, part, amount, cost, item);
    exception when others then
      for i in 1 .. posted loop
        begin
          insert into public.purchase_history
            (id, organization_id, part_id, supplier_id, purchase_price, purchase_qty,
             purchase_unit, price_per, unit_cost, purchase_date, notes, user_id,
             purchase_order_id, purchase_order_item_id)
          values
            (history_ids[i], po.organization_id, part_ids[i], po.supplier_id,
             costs[i] * amounts[i], round(amounts[i]), 'ea', costs[i], costs[i], now(), move_notes,
             auth.uid(), po.id, item_ids[i]);
        exception when others then
          history_ids[i] := null;
        end;
      end loop;
    end;

    insert into public.inventory_moves
      (id, organization_id, part_id, move_type, to_location_id, quantity, notes, created_by,
       unit_cost, extended_cost, purchase_order_id, purchase_history_id, cost_layer_id)
    select u.move, po.organization_id, u.part, 'receive', location_id, u.amount, move_notes,
           auth.uid(), u.cost, u.cost * u.amount, po.id, u.history, u.layer
      from unnest(move_ids, part_ids, amounts, costs, history_ids, layer_ids)
           u(move, part, amount, cost, history, layer)
     order by u.move;

    insert into public.inventory_cost_layers
      (id, organization_id, part_id, received_at, unit_cost, qty_received, qty_remaining,
       source_type, purchase_order_id, purchase_order_item_id, purchase_history_id,
       inventory_move_id, notes, created_by)
    select u.layer, po.organization_id, u.part, clock_timestamp(), u.cost, u.amount, u.amount,
           'po_receive', po.id, u.item, u.history, u.move, move_notes, auth.uid()
      from unnest(layer_ids, part_ids, amounts, costs, item_ids, history_ids, move_ids)
           u(layer, part, amount, cost, item, history, move)
     order by u.layer;

    -- refresh_part for each part once: its total, its rolled cost, and as last purchase cost
    -- that of its last line received. The stock rows and open layers are summed once each, so
    -- that a plan made before the statistics know the organization cannot repeat the sums.
    with last_costs as (
      select distinct on (u.part) u.part, u.cost
        from unnest(part_ids, costs) with ordinality u(part, cost, n)
       order by u.part, u.n desc),
    totals as materialized (
      select s.part_id, sum(s.quantity) as quantity from public.part_locations s
       where s.organization_id = po.organization_id and s.part_id = any (part_ids)
       group by s.part_id),
    rolled as materialized (
      select c.part_id, sum(c.qty_remaining * c.unit_cost) / nullif(sum(c.qty_remaining), 0)
               as cost
        from public.inventory_cost_layers c
       where c.organization_id = po.organization_id and c.part_id = any (part_ids)
         and c.qty_remaining > 0
       group by c.part_id)
    update public.parts p
       set quantity = coalesce(t.quantity, 0), cost = coalesce(r.cost, p.cost),
           last_purchase_cost = l.cost, last_purchase_at = now(), updated_at = now()
      from last_costs l
      left join totals t on t.part_id = l.part
      left join rolled r on r.part_id = l.part
     where p.id = l.part and p.organization_id = po.organization_id;
  end if;

  return jsonb_build_object(
    'error', null,
    'not_posted', coalesce((select jsonb_agg(to_jsonb(i.description) order by i.id desc)
                              from public.purchase_order_items i
                             where i.id = any (refused) and i.purchase_order_id = po.id),
                           '[]'::jsonb),
    'posted', posted);
end
$$;
revoke execute on function public.receive_purchase_order(bigint) from anon;
grant execute on function public.receive_purchase_order(bigint) to authenticated;
