-- The store run handed to purchasing: one request for the merged lines, and the house buy items
-- behind them marked with it, in one transaction. The items are claimed under a row lock; none
-- left open gives null (a second send finds nothing), and only part of them left means the run
-- on screen is stale, so nothing is written.
create or replace function public.send_buy_week(
  p_organization_id uuid, p_item_ids uuid[], p_notes text, p_total_amount numeric,
  p_items jsonb)
returns bigint
language plpgsql security invoker set search_path = ''
as $$
declare
  claimed uuid[];
  wanted integer;
  request_id bigint;
begin
  select count(distinct i) into wanted from unnest(coalesce(p_item_ids, '{}')) i;
  select array_agg(b.id)
    into claimed
    from (select id
            from public.house_buy_items
           where id = any (coalesce(p_item_ids, '{}'))
             and organization_id = p_organization_id
             and purchase_request_id is null
             and not is_bought
           order by id
             for update) b;
  if claimed is null then
    return null;
  end if;
  if cardinality(claimed) <> wanted then
    raise exception 'Some of these items were bought or sent meanwhile. Reload and try again.'
      using errcode = '40001';
  end if;
  request_id := public.create_purchase_request(p_organization_id, p_notes, p_total_amount,
                                               p_items);
  update public.house_buy_items
     set purchase_request_id = request_id, updated_at = now()
   where id = any (claimed);
  return request_id;
end
$$;
revoke execute on function public.send_buy_week(uuid, uuid[], text, numeric, jsonb) from anon;
grant execute on function public.send_buy_week(uuid, uuid[], text, numeric, jsonb)
  to authenticated;
