-- The legacy item-master import wrote each part with a request of its own. It now hands over a
-- chunk of rows at a time: each row is found by its number in the caller's organization and then
-- updated, or made with no stock, in a block of its own, so that a row the database refuses is
-- undone alone and the rows before it stay written. The first refused row ends the chunk.
--
-- p_rows: a list of {"row": n, "part_number": text, "values": {...}} in file order, where values
-- holds only the columns the file gives (description, last_purchase_cost, standard_cost,
-- average_cost, costing_method). Answers {"ids": [...], "created": [...], "failure": null} with
-- one entry per row written, in order; at a refused row, failure is {"row", "code", "message",
-- "details", "hint"} as the database reported it, and the rows after it are not tried.
create or replace function public.import_legacy_parts(p_organization_id uuid, p_rows jsonb)
returns jsonb
language plpgsql security invoker set search_path = ''
as $$
declare
  r jsonb;
  v jsonb;
  found_id bigint;
  ids bigint[] := '{}';
  made boolean[] := '{}';
  state text;
  message text;
  detail text;
  hint text;
begin
  if p_organization_id is null or not public.is_org_member(p_organization_id) then
    raise exception 'Not signed in.' using errcode = '42501';
  end if;
  for r in select e from pg_catalog.jsonb_array_elements(coalesce(p_rows, '[]')) e loop
    v := coalesce(r -> 'values', '{}');
    begin
      select p.id into found_id from public.parts p
       where p.organization_id = p_organization_id and p.part_number = r ->> 'part_number';
      if found_id is null then
        insert into public.parts (organization_id, part_number, quantity, description,
                                  last_purchase_cost, standard_cost, average_cost, costing_method)
        values (p_organization_id, r ->> 'part_number', 0, v ->> 'description',
                (v ->> 'last_purchase_cost')::double precision,
                (v ->> 'standard_cost')::double precision,
                (v ->> 'average_cost')::double precision, v ->> 'costing_method')
        returning id into found_id;
        made := made || true;
      else
        update public.parts p set
          description = case when v ? 'description' then v ->> 'description' else p.description end,
          last_purchase_cost = case when v ? 'last_purchase_cost'
            then (v ->> 'last_purchase_cost')::double precision else p.last_purchase_cost end,
          standard_cost = case when v ? 'standard_cost'
            then (v ->> 'standard_cost')::double precision else p.standard_cost end,
          average_cost = case when v ? 'average_cost'
            then (v ->> 'average_cost')::double precision else p.average_cost end,
          costing_method = case when v ? 'costing_method'
            then v ->> 'costing_method' else p.costing_method end
         where p.id = found_id and p.organization_id = p_organization_id;
        made := made || false;
      end if;
      ids := ids || found_id;
    exception when others then
      get stacked diagnostics state = returned_sqlstate, message = message_text,
                              detail = pg_exception_detail, hint = pg_exception_hint;
      return pg_catalog.jsonb_build_object(
        'ids', pg_catalog.to_jsonb(ids), 'created', pg_catalog.to_jsonb(made),
        'failure', pg_catalog.jsonb_build_object('row', r -> 'row', 'code', state,
                                                 'message', message, 'details', detail,
                                                 'hint', hint));
    end;
  end loop;
  return pg_catalog.jsonb_build_object('ids', pg_catalog.to_jsonb(ids),
                                       'created', pg_catalog.to_jsonb(made), 'failure', null);
end
$$;

revoke all on function public.import_legacy_parts(uuid, jsonb) from public, anon;
grant execute on function public.import_legacy_parts(uuid, jsonb) to authenticated;
