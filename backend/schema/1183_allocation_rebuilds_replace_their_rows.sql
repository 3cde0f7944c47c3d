-- A rebuild of reservations kept every reservation it replaced as cancelled, so each planning
-- run added a full set of rows that nothing reads again. A rebuild now removes the rows of its
-- kind, open ones and those cancelled before, in the transaction that makes the new ones; a
-- failure part-way still leaves the old ones standing.

-- Replaces the job reservations: removes those of earlier rebuilds and reserves each material
-- line with a part and a quantity above 0 of the organization's open jobs (statuses in lower
-- case only), needed by the job's scheduled day (UTC). Answers the number made.
create or replace function public.rebuild_job_allocations(p_organization_id uuid)
returns integer
language plpgsql security invoker set search_path = ''
as $$
declare
  made integer;
begin
  if p_organization_id is null or not public.is_org_member(p_organization_id) then
    raise exception 'Not signed in.' using errcode = '42501';
  end if;
  -- Rebuilds of one organization and kind queue behind each other.
  perform pg_catalog.pg_advisory_xact_lock(pg_catalog.hashtextextended(
    'inventory_allocations:job:' || p_organization_id::text, 0));
  delete from public.inventory_allocations
   where organization_id = p_organization_id and source_type = 'job';
  insert into public.inventory_allocations
    (organization_id, part_id, quantity, source_type, source_id, need_by, notes, status)
  select p_organization_id, jp.part_id, jp.quantity, 'job', j.id,
         (j.scheduled_date at time zone 'UTC')::date, 'Job #' || j.id || ' material', 'open'
    from public.jobs j
    join public.job_parts jp on jp.job_id = j.id and jp.organization_id = p_organization_id
   where j.organization_id = p_organization_id
     and j.status in ('scheduled', 'in_progress', 'dispatched', 'open', 'active')
     and jp.part_id is not null and coalesce(jp.quantity, 0) > 0
   order by j.id, jp.id;
  get diagnostics made = row_count;
  return made;
end
$$;

-- The same for the unshipped rest of each line of the organization's open sales orders.
create or replace function public.rebuild_sales_order_allocations(p_organization_id uuid)
returns integer
language plpgsql security invoker set search_path = ''
as $$
declare
  made integer;
begin
  if p_organization_id is null or not public.is_org_member(p_organization_id) then
    raise exception 'Not signed in.' using errcode = '42501';
  end if;
  -- Rebuilds of one organization and kind queue behind each other.
  perform pg_catalog.pg_advisory_xact_lock(pg_catalog.hashtextextended(
    'inventory_allocations:sales_order:' || p_organization_id::text, 0));
  delete from public.inventory_allocations
   where organization_id = p_organization_id and source_type = 'sales_order';
  insert into public.inventory_allocations
    (organization_id, part_id, quantity, source_type, source_id, need_by, notes, status)
  select p_organization_id, i.part_id,
         coalesce(i.quantity, 0) - coalesce(i.shipped_qty, 0), 'sales_order', o.id,
         o.required_date, 'SO #' || o.id || ' line ' || i.id, 'open'
    from public.sales_orders o
    join public.sales_order_items i on i.sales_order_id = o.id
   where o.organization_id = p_organization_id and o.status in ('open', 'in_production')
     and i.part_id is not null and coalesce(i.quantity, 0) - coalesce(i.shipped_qty, 0) > 0
   order by o.id, i.id;
  get diagnostics made = row_count;
  return made;
end
$$;
