-- Every single-column reference between organization tables made after 0407 (the sync tables'
-- job_id of sessions and reminders) becomes a key on (column, organization_id) as well; later
-- migrations that add such references call app_private.keep_references_in_organization().
create or replace function app_private.keep_references_in_organization()
returns void
language plpgsql
as $$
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

select app_private.keep_references_in_organization();
