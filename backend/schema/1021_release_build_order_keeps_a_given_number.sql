-- A build order brought over from another system keeps its own number: an "order_number" in the
-- order is taken as given (a number already taken fails on the organization's unique key), and
-- only an order without one draws "BO-<year>-" and the next count.
create or replace function public.release_build_order(
  p_organization_id uuid, p_year integer, p_order jsonb, p_materials jsonb, p_phases jsonb,
  p_inspections jsonb)
returns jsonb
language plpgsql security invoker set search_path = ''
as $$
declare
  n bigint;
  number text;
  built public.build_orders;
  bom jsonb;
begin
  if p_organization_id is null or not public.is_org_member(p_organization_id) then
    raise exception 'Not signed in.' using errcode = '42501';
  end if;
  if jsonb_typeof(p_materials) is distinct from 'array'
     or jsonb_typeof(p_phases) is distinct from 'array'
     or jsonb_typeof(p_inspections) is distinct from 'array' then
    raise exception 'materials, phases and inspections must be arrays' using errcode = '22023';
  end if;
  perform pg_advisory_xact_lock(hashtextextended('build_order_number:' || p_organization_id::text, 0));
  number := nullif(btrim(p_order ->> 'order_number'), '');
  if number is null then
    select count(*) + 1 into n from public.build_orders where organization_id = p_organization_id;
    loop
      number := 'BO-' || p_year || '-' || lpad(n::text, greatest(4, length(n::text)), '0');
      exit when not exists (
        select 1 from public.build_orders
         where organization_id = p_organization_id and order_number = number);
      n := n + 1;
    end loop;
  end if;

  insert into public.build_orders
    (organization_id, bom_id, order_number, quantity, status, required_date, start_date, notes,
     selected_option_line_ids, created_by)
  values
    (p_organization_id, (p_order ->> 'bom_id')::bigint, number, (p_order ->> 'quantity')::float8,
     'planned', (p_order ->> 'required_date')::date, (p_order ->> 'start_date')::date,
     p_order ->> 'notes', coalesce(p_order -> 'selected_option_line_ids', '[]'::jsonb),
     auth.uid())
  returning * into built;

  insert into public.build_order_materials
    (build_order_id, bom_line_id, part_id, part_number, description, required_qty, available_qty,
     to_purchase_qty, lead_time_days, order_by_date, picked_qty, status, bom_level)
  select built.id, (m ->> 'bom_line_id')::bigint, (m ->> 'part_id')::bigint, m ->> 'part_number',
         m ->> 'description', (m ->> 'required_qty')::float8, (m ->> 'available_qty')::float8,
         (m ->> 'to_purchase_qty')::float8, (m ->> 'lead_time_days')::integer,
         (m ->> 'order_by_date')::date, 0, 'pending', (m ->> 'bom_level')::integer
    from jsonb_array_elements(p_materials) with ordinality as t (m, i)
   order by i;

  insert into public.build_order_phases
    (build_order_id, operation_id, sequence, name, description, work_center, estimated_hours,
     planned_start, planned_end, status, is_quality_gate, requires_quality_signoff)
  select built.id, (p ->> 'operation_id')::bigint, (p ->> 'sequence')::integer, p ->> 'name',
         p ->> 'description', p ->> 'work_center', (p ->> 'estimated_hours')::float8,
         (p ->> 'planned_start')::date, (p ->> 'planned_end')::date, 'pending',
         coalesce((p ->> 'is_quality_gate')::boolean, false),
         coalesce((p ->> 'requires_quality_signoff')::boolean, false)
    from jsonb_array_elements(p_phases) with ordinality as t (p, i)
   order by i;

  insert into public.quality_inspections
    (organization_id, part_id, build_order_id, bom_line_id, inspection_type, quantity_inspected,
     notes, status)
  select p_organization_id, (q ->> 'part_id')::bigint, built.id, (q ->> 'bom_line_id')::bigint,
         q ->> 'inspection_type', coalesce((q ->> 'quantity_inspected')::float8, 1), q ->> 'notes',
         'pending'
    from jsonb_array_elements(p_inspections) with ordinality as t (q, i)
   order by i;

  select jsonb_build_object('name', b.name, 'assembly_number', b.assembly_number) into bom
    from public.assembly_boms b where b.id = built.bom_id;
  return jsonb_build_object(
    'order', to_jsonb(built) || jsonb_build_object('assembly_boms', bom),
    'inspections', jsonb_array_length(p_inspections));
end
$$;
