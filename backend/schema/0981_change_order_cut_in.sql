-- The cut-in of a change order in one transaction: the order row locked, its checks, a snapshot
-- of the BOM before and after (each moving it one revision on, as the app's revision bump does),
-- the line changes and the order applied. A failure anywhere leaves nothing written, and a second
-- run finds the order applied and is refused.

-- A to B and y to z; a whole number (decimal, or hexadecimal after 0x) plus one, wrapping at 64
-- bits; anything else with "_2" added. The app's revision bump follows the same rule.
create or replace function app_private.next_bom_revision(revision text) returns text
language plpgsql immutable set search_path = ''
as $$
declare
  t text := btrim(coalesce(revision, ''), E' \t\n\r\f\v');
  negative boolean := false;
  digits text;
  magnitude numeric := 0;
  value numeric;
  i integer;
begin
  if t ~ '^[A-Ya-y]$' then
    return chr(ascii(t) + 1);
  end if;
  digits := t;
  if left(digits, 1) in ('+', '-') then
    negative := left(digits, 1) = '-';
    digits := substr(digits, 2);
  end if;
  if digits ~ '^[0-9]+$' then
    magnitude := digits::numeric;
    if magnitude > 9223372036854775807::numeric + (case when negative then 1 else 0 end) then
      return t || '_2';
    end if;
  elsif digits ~ '^0[xX][0-9a-fA-F]+$' then
    digits := substr(digits, 3);
    if length(ltrim(digits, '0')) > 16 then
      return t || '_2';
    end if;
    for i in 1 .. length(digits) loop
      magnitude := magnitude * 16 + ('x' || lpad(substr(digits, i, 1), 8, '0'))::bit(32)::integer;
    end loop;
  else
    return t || '_2';
  end if;
  value := case when negative then -magnitude else magnitude end + 1;
  -- Two's complement wrap into a signed 64-bit value.
  value := mod(mod(value + 9223372036854775808::numeric, 18446744073709551616) + 18446744073709551616,
               18446744073709551616) - 9223372036854775808;
  return value::bigint::text;
end
$$;

-- Stores the BOM's lines and operations under its current revision (replacing a snapshot of that
-- revision) and moves it to the next revision, as the app's revision bump writes them.
create or replace function app_private.snapshot_bom_revision(p_bom_id bigint, p_notes text)
returns void
language plpgsql set search_path = ''
as $$
declare
  bom public.assembly_boms;
begin
  select * into bom from public.assembly_boms where id = p_bom_id;
  insert into public.assembly_bom_revision_snapshots
    (organization_id, bom_id, revision, snapshot_at, created_by, notes, lines_json,
     operations_json)
  values (bom.organization_id, bom.id, coalesce(bom.revision, 'A'), clock_timestamp(), auth.uid(),
          p_notes,
          coalesce((select jsonb_agg(jsonb_build_object(
                      'sequence', coalesce(l.sequence, 10), 'part_id', l.part_id,
                      'part_number', l.part_number, 'description', l.description,
                      'quantity', l.quantity, 'unit', coalesce(l.unit, 'ea'),
                      'lead_time_days', coalesce(l.lead_time_days, 0), 'notes', l.notes,
                      'is_critical', coalesce(l.is_critical, false),
                      'component_bom_id', l.component_bom_id,
                      'is_phantom', coalesce(l.is_phantom, false))
                      order by l.sequence, l.id)
                      from public.assembly_bom_lines l where l.bom_id = bom.id), '[]'::jsonb),
          coalesce((select jsonb_agg(jsonb_build_object(
                      'sequence', coalesce(o.sequence, 10), 'name', o.name,
                      'description', o.description, 'estimated_hours', o.estimated_hours,
                      'work_center', o.work_center, 'notes', o.notes)
                      order by o.sequence, o.id)
                      from public.assembly_bom_operations o where o.bom_id = bom.id), '[]'::jsonb))
  on conflict (bom_id, revision) do update
    set snapshot_at = excluded.snapshot_at, created_by = excluded.created_by,
        notes = excluded.notes, lines_json = excluded.lines_json,
        operations_json = excluded.operations_json;
  update public.assembly_boms
     set revision = app_private.next_bom_revision(coalesce(bom.revision, 'A')), updated_at = now()
   where id = bom.id;
end
$$;

-- Answers null when the order was applied, else the reason it was not. p_today is the caller's
-- calendar day, against which the effectivity window is checked. Runs as the owner, so it checks
-- the caller's membership and role itself and touches only the order's organization's rows.
create or replace function public.apply_eco_cut_in(p_eco_id bigint,
                                                   p_today date default current_date)
returns text
language plpgsql security definer set search_path = ''
as $$
declare
  eco public.engineering_change_orders;
  bom public.assembly_boms;
  line public.engineering_change_lines;
  last_before bigint;
begin
  select * into eco from public.engineering_change_orders
   where id = p_eco_id and public.is_org_member(organization_id) for update;
  if not found then
    return 'ECO not found.';
  end if;
  if not public.can_decide_engineering_changes(eco.organization_id) then
    raise exception 'Only owners and admins can approve or cut in a change order.'
      using errcode = '42501';
  end if;
  if eco.status is null or eco.status not in ('approved', 'draft') then
    return 'ECO must be draft or approved to apply.';
  end if;
  if (eco.effectivity_start is not null and p_today < eco.effectivity_start)
     or (eco.effectivity_end is not null and p_today > eco.effectivity_end) then
    return 'ECO is outside its effectivity window.';
  end if;
  if eco.bom_id is null then
    return 'ECO has no target BOM.';
  end if;
  select * into bom from public.assembly_boms
   where id = eco.bom_id and organization_id = eco.organization_id for update;
  if not found then
    raise exception 'BOM not found' using errcode = 'P0002';
  end if;
  if coalesce(bom.is_frozen, false) then
    update public.assembly_boms set unfrozen_by_eco_id = eco.id where id = bom.id;
  end if;

  perform app_private.snapshot_bom_revision(bom.id, 'Pre-cut-in ' || eco.eco_number);

  -- Every match is made against the lines as they were before the first change: those up to
  -- the highest id now. No line of this BOM can be added meanwhile, since adding one takes a
  -- share lock on the BOM row that ours excludes, so the added lines are the ones after it.
  select coalesce(max(l.id), 0) into last_before
    from public.assembly_bom_lines l where l.bom_id = bom.id;
  for line in select * from public.engineering_change_lines
               where eco_id = eco.id order by sequence desc, id loop
    if line.action = 'add' then
      if line.part_id is null and coalesce(line.part_number, '') = '' then
        continue;
      end if;
      insert into public.assembly_bom_lines
        (bom_id, sequence, part_id, part_number, description, quantity, unit, lead_time_days,
         notes, is_critical, component_bom_id, is_phantom, is_optional, option_code, option_group,
         default_included, include_in_qbom, drawing_url, drawing_rev)
      values (bom.id, 10, line.part_id, line.part_number, line.description,
              coalesce(line.qty_per, 1), 'ea', 0, null, false, null, false, false, null, null,
              true, false, line.drawing_url, line.drawing_rev);
    elsif line.action = 'remove' then
      -- By part id and by part number apart, so that each reads its own index.
      if line.part_id is not null then
        delete from public.assembly_bom_lines l
         where l.organization_id = bom.organization_id and l.part_id = line.part_id
           and l.bom_id = bom.id and l.id <= last_before;
      end if;
      if line.part_number is not null then
        delete from public.assembly_bom_lines l
         where l.organization_id = bom.organization_id and l.part_number = line.part_number
           and l.bom_id = bom.id and l.id <= last_before;
      end if;
    elsif line.action = 'change_qty' then
      if line.qty_per is null and line.drawing_url is null and line.drawing_rev is null then
        continue;
      end if;
      -- A line matched both ways takes the same change twice, to the same effect.
      if line.part_id is not null then
        update public.assembly_bom_lines l
           set quantity = coalesce(line.qty_per, l.quantity),
               drawing_url = coalesce(line.drawing_url, l.drawing_url),
               drawing_rev = coalesce(line.drawing_rev, l.drawing_rev)
         where l.organization_id = bom.organization_id and l.part_id = line.part_id
           and l.bom_id = bom.id and l.id <= last_before;
      end if;
      if line.part_number is not null then
        update public.assembly_bom_lines l
           set quantity = coalesce(line.qty_per, l.quantity),
               drawing_url = coalesce(line.drawing_url, l.drawing_url),
               drawing_rev = coalesce(line.drawing_rev, l.drawing_rev)
         where l.organization_id = bom.organization_id and l.part_number = line.part_number
           and l.bom_id = bom.id and l.id <= last_before;
      end if;
    end if;
  end loop;

  perform app_private.snapshot_bom_revision(bom.id, 'Post-cut-in ' || eco.eco_number);

  update public.engineering_change_orders
     set status = 'applied', applied_at = now(), updated_at = now()
   where id = eco.id;
  update public.assembly_boms set unfrozen_by_eco_id = null where id = bom.id;
  return null;
end
$$;
revoke execute on function public.apply_eco_cut_in(bigint, date) from anon;
grant execute on function public.apply_eco_cut_in(bigint, date) to authenticated;
