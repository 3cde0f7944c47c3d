-- A row may only point at rows of its own organization. A plain foreign key on the id accepts any
-- organization's id, which tells a caller which ids exist and lets another organization's delete
-- cascade into this row. Each such key becomes (column, organization_id), as
-- organization_members.permission_group_id and job_technicians.technician_id already are; the
-- referenced row then cannot be moved to another organization either while it is referenced.

-- Turns the single-column foreign key on tbl.col into one on (col, organization_id), with the
-- same name and delete rule (SET NULL / SET DEFAULT touch only col). Adds the referenced table's
-- unique (column, organization_id) key when it has none. Tables added later call it for their
-- own references.
create or replace function app_private.keep_reference_in_organization(tbl regclass, col name)
returns void
language plpgsql
as $$
declare
  fk record;
  on_delete text;
begin
  select c.conname, c.confrelid::regclass as ref, r.relname as ref_name, c.confdeltype,
         fa.attname as ref_col
    into fk
    from pg_constraint c
    join pg_attribute a on a.attrelid = c.conrelid and a.attnum = c.conkey[1]
    join pg_attribute fa on fa.attrelid = c.confrelid and fa.attnum = c.confkey[1]
    join pg_class r on r.oid = c.confrelid
   where c.contype = 'f' and c.conrelid = tbl and cardinality(c.conkey) = 1 and a.attname = col;
  if not found then
    raise exception '% has no single-column foreign key on %', tbl, col;
  end if;
  on_delete := case fk.confdeltype
    when 'c' then 'cascade'
    when 'n' then format('set null (%I)', col)
    when 'd' then format('set default (%I)', col)
    when 'r' then 'restrict'
    else 'no action' end;
  if not exists (
      select 1 from pg_constraint u
       where u.conrelid = fk.ref and u.contype in ('u', 'p')
         and (select array_agg(a.attname::text order by a.attname)
                from pg_attribute a where a.attrelid = fk.ref and a.attnum = any (u.conkey))
             = (select array_agg(x order by x) from unnest(array[fk.ref_col::text, 'organization_id']) x)) then
    execute format('alter table %s add constraint %I unique (%I, organization_id)',
                   fk.ref, fk.ref_name || '_' || fk.ref_col || '_organization_id_key', fk.ref_col);
  end if;
  execute format(
    'alter table %s drop constraint %I, add constraint %I foreign key (%I, organization_id) '
    'references %s (%I, organization_id) on delete %s',
    tbl, fk.conname, fk.conname, col, fk.ref, fk.ref_col, on_delete);
end
$$;

-- Every single-column reference from an organization's table to another organization-scoped
-- table (organization_id itself, which points at organizations, excepted).
do $$
declare
  r record;
begin
  for r in
    select c.conrelid::regclass as tbl, a.attname as col
      from pg_constraint c
      join pg_class t on t.oid = c.conrelid
      join pg_attribute a on a.attrelid = c.conrelid and a.attnum = c.conkey[1]
     where c.contype = 'f' and cardinality(c.conkey) = 1
       and t.relnamespace = 'public'::regnamespace
       and a.attname <> 'organization_id'
       and exists (select 1 from pg_attribute o where o.attrelid = c.conrelid
                      and o.attname = 'organization_id' and not o.attisdropped)
       and exists (select 1 from pg_attribute o where o.attrelid = c.confrelid
                      and o.attname = 'organization_id' and not o.attisdropped)
     order by 1::text, 2
  loop
    perform app_private.keep_reference_in_organization(r.tbl, r.col);
  end loop;
end
$$;
