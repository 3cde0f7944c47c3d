-- Where a catalog part stands in its life (and what replaces it), the price breaks of its
-- supplier quotes, and two answers read from the assembly BOMs: every BOM that holds a part at
-- any depth, and the parts going away that something active still builds in.
alter table public.parts
  add column if not exists lifecycle_status text not null default 'active',
  add column if not exists last_time_buy_date date,
  add column if not exists end_of_life_date date,
  add column if not exists replacement_part_id bigint references public.parts (id) on delete set null,
  add column if not exists lifecycle_source text;
select app_private.keep_reference_in_organization('public.parts', 'replacement_part_id');
create index if not exists parts_going_away_idx on public.parts (organization_id)
  where lifecycle_status <> 'active';

alter table public.part_suppliers
  add column if not exists price_break_qty double precision,
  add column if not exists is_obsolete_at_vendor boolean not null default false;

create index if not exists assembly_bom_lines_part_number_folded_idx
  on public.assembly_bom_lines (organization_id, lower(btrim(part_number)));

-- The active BOMs of the organization that hold the part, level by level upward: depth 1 lists
-- the part itself, each further level one sub-assembly in between (through a component BOM or
-- the sub-assembly's finished part). Each BOM is reached once, at its shallowest level, so a
-- cycle of assemblies ends the walk. A BOM that builds the part itself does not count.
create or replace function app_private.boms_holding_part(p_org uuid, p_part_id bigint,
                                                         p_part_number text)
returns table (bom_id bigint, depth integer, qty_per double precision)
language plpgsql stable set search_path = ''
as $$
declare
  number text := nullif(lower(btrim(p_part_number)), '');
  level integer := 1;
  ids bigint[];
  qtys double precision[];
  seen bigint[] := '{}';
begin
  if p_part_id is null and number is null then
    return;
  end if;
  select array_agg(x.id order by x.id), array_agg(x.q order by x.id) into ids, qtys
    from (select l.bom_id as id, sum(l.quantity) as q
            from public.assembly_bom_lines l
            join public.assembly_boms b on b.id = l.bom_id
           where l.organization_id = p_org and b.is_active is not false
             and (l.part_id = p_part_id or (number is not null
                    and lower(btrim(l.part_number)) = number))
             and (p_part_id is null or b.finished_part_id is distinct from p_part_id)
           group by l.bom_id) x;
  while cardinality(ids) > 0 loop
    seen := seen || ids;
    return query select u.id, level, u.q from unnest(ids, qtys) as u(id, q);
    level := level + 1;
    select array_agg(x.id order by x.id), array_agg(x.q order by x.id) into ids, qtys
      from (select distinct on (l.bom_id) l.bom_id as id, c.q * l.quantity as q
              from unnest(ids, qtys) as c(id, q)
              join public.assembly_boms child on child.id = c.id
              join public.assembly_bom_lines l
                on l.organization_id = p_org
               and (l.component_bom_id = c.id
                    or (child.finished_part_id is not null and l.part_id = child.finished_part_id))
              join public.assembly_boms b on b.id = l.bom_id and b.is_active is not false
             where l.bom_id <> all (seen)
             order by l.bom_id, c.id) x;
  end loop;
end
$$;

-- Whether no active BOM of the organization builds this one in.
create or replace function app_private.bom_is_top(p_org uuid, p_bom_id bigint)
returns boolean
language sql stable set search_path = ''
as $$
  select not exists (
    select 1
      from public.assembly_boms child
      join public.assembly_bom_lines l
        on l.organization_id = p_org
       and (l.component_bom_id = child.id
            or (child.finished_part_id is not null and l.part_id = child.finished_part_id))
      join public.assembly_boms b on b.id = l.bom_id and b.is_active is not false
     where child.id = p_bom_id and l.bom_id <> p_bom_id)
$$;

create or replace function public.part_where_used(p_org uuid, p_part_id bigint default null,
                                                  p_part_number text default null)
returns table (bom_id bigint, bom_name text, assembly_number text, revision text,
               depth integer, is_top boolean, qty_per double precision)
language plpgsql stable security definer set search_path = ''
as $$
begin
  if auth.uid() is null or p_org is null or not public.is_org_member(p_org) then
    raise exception 'Organization not found.' using errcode = '42501';
  end if;
  return query
    select b.id, b.name, b.assembly_number, b.revision, h.depth,
           app_private.bom_is_top(p_org, b.id), h.qty_per
      from app_private.boms_holding_part(p_org, p_part_id, p_part_number) h
      join public.assembly_boms b on b.id = h.bom_id
     order by h.depth, b.name, b.id;
end
$$;
revoke all on function public.part_where_used(uuid, bigint, text) from public, anon;
grant execute on function public.part_where_used(uuid, bigint, text) to authenticated;

-- The organization's parts marked as going away that an active assembly still holds, the soonest
-- last-time buy first.
create or replace function public.obsolescence_exposure(p_org uuid)
returns table (part_id bigint, part_number text, description text, lifecycle_status text,
               assemblies_used_in integer, top_level_used_in integer,
               last_time_buy_date date, end_of_life_date date, days_to_last_buy integer,
               on_hand double precision, replacement_part_id bigint)
language plpgsql stable security definer set search_path = ''
as $$
begin
  if auth.uid() is null or p_org is null or not public.is_org_member(p_org) then
    raise exception 'Organization not found.' using errcode = '42501';
  end if;
  return query
    select p.id, p.part_number, p.description, p.lifecycle_status,
           u.assemblies, u.tops, p.last_time_buy_date, p.end_of_life_date,
           p.last_time_buy_date - current_date, p.quantity, p.replacement_part_id
      from public.parts p
      cross join lateral (
        select count(*)::integer as assemblies,
               count(*) filter (where app_private.bom_is_top(p_org, h.bom_id))::integer as tops
          from app_private.boms_holding_part(p_org, p.id, p.part_number) h) u
     where p.organization_id = p_org
       and p.lifecycle_status in ('not_for_new_design', 'end_of_life', 'obsolete')
       and u.assemblies > 0
     order by p.last_time_buy_date nulls last, p.part_number, p.id;
end
$$;
revoke all on function public.obsolescence_exposure(uuid) from public, anon;
grant execute on function public.obsolescence_exposure(uuid) to authenticated;
