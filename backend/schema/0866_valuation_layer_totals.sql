-- The valuation's reads of the open cost layers. The member policies asked is_org_member for
-- every layer row they looked at, which for an organization's thousands of open layers cost more
-- than reading them; now the caller's organizations are read once per statement (as for
-- quote_requests, 0790). Same rule, same rights.
alter policy org_member_select on public.inventory_cost_layers
  using (organization_id in (select public.user_org_ids()));
alter policy org_member_insert on public.inventory_cost_layers
  with check (organization_id in (select public.user_org_ids()));
alter policy org_member_update on public.inventory_cost_layers
  using (organization_id in (select public.user_org_ids()))
  with check (organization_id in (select public.user_org_ids()));
alter policy org_member_delete on public.inventory_cost_layers
  using (organization_id in (select public.user_org_ids()));

-- Per part, the units left in its open layers and their value at each layer's cost, summed
-- exactly; what the valuation needs of the layers without carrying every layer to the app.
create or replace function public.inventory_layer_totals(p_organization_id uuid)
returns table (part_id bigint, qty_remaining numeric, layer_value numeric)
language sql stable security invoker set search_path = ''
as $$
  select l.part_id, sum(l.qty_remaining), sum(l.qty_remaining * coalesce(l.unit_cost, 0))
    from public.inventory_cost_layers l
   where l.organization_id = p_organization_id and l.qty_remaining > 0
   group by l.part_id
$$;
