-- A BOM released to the floor is frozen: its component lines and routing stay as released until
-- a change order opens it (unfrozen_by_eco_id) or the release is withdrawn. Writes made by a
-- cascade (a BOM deleted, a nested BOM deleted under a line) go through.
create or replace function app_private.refuse_frozen_bom_child_write() returns trigger
language plpgsql set search_path = ''
as $$
declare
  bom_ids bigint[];
begin
  if pg_trigger_depth() > 1 then
    return case when tg_op = 'DELETE' then old else new end;
  end if;
  if tg_op = 'INSERT' then
    bom_ids := array[new.bom_id];
  elsif tg_op = 'UPDATE' then
    bom_ids := array[old.bom_id, new.bom_id];
  else
    bom_ids := array[old.bom_id];
  end if;
  if exists (select 1 from public.assembly_boms b
             where b.id = any (bom_ids) and coalesce(b.is_frozen, false)
               and b.unfrozen_by_eco_id is null) then
    raise exception 'This BOM is released and frozen; raise an engineering change order to modify it.'
      using errcode = '42501';
  end if;
  if tg_op = 'DELETE' then
    return old;
  end if;
  return new;
end
$$;

create trigger assembly_bom_lines_refuse_frozen
  before insert or update or delete on public.assembly_bom_lines
  for each row execute function app_private.refuse_frozen_bom_child_write();
create trigger assembly_bom_operations_refuse_frozen
  before insert or update or delete on public.assembly_bom_operations
  for each row execute function app_private.refuse_frozen_bom_child_write();
