-- Receiving an order posts all its lines together, a statement per table rather than
-- receive_inventory's steps once a line: the same rows, checks and answer, at a fraction of the
-- statements. The parts are locked once, in the order of their lock keys, so two receipts that
-- share parts queue instead of deadlocking, and other stock changes of a part still wait.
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
  crowded bigint[];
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

  -- Catalog lines with a positive quantity; receive_inventory refuses a whole amount of 0, a
  -- caller who is not a member, and lot or serial parts, as the order carries no such number.
  select coalesce(array_agg(l.id order by l.id desc) filter (where l.refusal is null), '{}'),
         coalesce(array_agg(l.part_id order by l.id desc) filter (where l.refusal is null), '{}'),
         coalesce(array_agg(l.amount order by l.id desc) filter (where l.refusal is null), '{}'),
         coalesce(array_agg(l.cost order by l.id desc) filter (where l.refusal is null), '{}'),
         coalesce(array_agg(l.id) filter (where l.refusal is not null), '{}')
    into item_ids, part_ids, amounts, costs, refused
    from (select i.id, i.part_id, round(coalesce(i.quantity, 1)::numeric) as amount,
                 coalesce(i.unit_price, 0)::numeric as cost,
                 case when round(coalesce(i.quantity, 1)::numeric) <= 0
                        then 'Quantity must be positive.'
                      when not signed_in then 'Not signed in.'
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

  -- A part whose lines together would pass 999999 at the place takes them one by one, newest
  -- first, refusing each that would no longer fit, as receiving them singly would.
  select array_agg(t.part) into crowded
    from (select u.part, sum(u.amount) as amount from unnest(part_ids, amounts) u(part, amount)
           group by u.part) t
    left join unnest(holder_parts, on_hands) h(part, quantity) on h.part = t.part
   where coalesce(h.quantity, 0) + t.amount > 999999;
  if crowded is not null then
    for line in
      select u.item, u.part, u.amount, coalesce(h.quantity, 0) as on_hand
        from unnest(item_ids, part_ids, amounts) with ordinality u(item, part, amount, n)
        left join unnest(holder_parts, on_hands) h(part, quantity) on h.part = u.part
       where u.part = any (crowded)
       order by u.part, u.n
    loop
      if running_part is distinct from line.part then
        running_part := line.part;
        running := line.on_hand;
      end if;
      if running + line.amount > 999999 then
        refused := refused || line.item;
      else
        running := running + line.amount;
      end if;
    end loop;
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
    -- The holding rows take the lines' amounts; a part without one gets a new row.
    with totals as (
      select u.part, sum(u.amount) as amount from unnest(part_ids, amounts) u(part, amount)
       group by u.part),
    raised as (
      update public.part_locations s
         set quantity = h.quantity + t.amount, updated_at = now()
        from unnest(holder_ids, holder_parts, on_hands) h(id, part, quantity)
        join totals t on t.part = h.part
       where s.id = h.id)
    insert into public.part_locations (organization_id, part_id, location_name, quantity,
                                       user_id, updated_at)
    select po.organization_id, t.part, place, t.amount, auth.uid(), now() from totals t
     where t.part <> all (holder_parts);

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
      select u.history, po.organization_id, u.part, po.supplier_id, u.cost * u.amount, u.amount,
             'ea', u.cost, u.cost, now(), move_notes, auth.uid(), po.id, u.item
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
             costs[i] * amounts[i], amounts[i], 'ea', costs[i], costs[i], now(), move_notes,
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
