-- The migration engine reads and checks a whole step's rows in a few statements instead of one
-- row at a time: a row's problems, its record's values and the record its old id became come out
-- of one query over the step, and the step's updates and inserts are one statement each. The
-- messages and refusals are those of the row-by-row checks they replace.

-- What each of the given rows would become, in row order: its old id, what stops it (as
-- import_engine.row_problems gives it), the record's columns typed as the table takes them (as
-- import_engine.record_values gives them, for rows without problems) and the record its old id
-- became.
create type import_engine.checked_row as (
  row_id bigint, row_number integer, external_id text, problems jsonb, existing bigint, vals jsonb
);

create or replace function import_engine.checked_rows(p_batch public.import_batches, p_map jsonb,
                                                      p_rows bigint[])
returns setof import_engine.checked_row
language sql stable
as $$
  with specs as materialized (
    select f.ord, f.field, f.kind, f.target, f.refers_to
      from import_engine.field_specs f
     where f.entity = p_batch.entity_type
  ),
  step as (
    select ir.id, ir.row_number, c.mapped, c.texts
      from unnest(p_rows) k (id)
      join public.import_rows ir on ir.id = k.id
     cross join lateral (
       select coalesce(jsonb_object_agg(m.key, coalesce(ir.raw ->> m.value, '')), '{}') as mapped,
              coalesce(jsonb_object_agg(f.target, m.v)
                         filter (where f.kind = 'text' and f.target is not null and m.v <> ''),
                       '{}') as texts
         from (select e.key, e.value,
                      btrim(coalesce(ir.raw ->> e.value, ''), E' \t\r\n\u00a0') as v
                 from jsonb_each_text(p_map) e) m
         left join specs f on f.field = m.key
     ) c
     where ir.batch_id = p_batch.id
  ),
  -- Text needs no reading; only numbers, dates, yes/no values and old ids are read and checked.
  cells as (
    select s.id, f.ord, f.field, f.kind, f.target, f.refers_to,
           btrim(coalesce(s.mapped ->> f.field, ''), E' \t\r\n\u00a0') as v
      from step s
      join specs f on f.kind <> 'text'
  ),
  readings as (
    select c.*,
           case when c.kind = 'ref' and c.v <> '' then
             (select l.record_id from public.import_links l
               where l.organization_id = p_batch.organization_id and l.entity_type = c.refers_to
                 and l.external_id = c.v) end as linked,
           case when c.kind in ('number', 'integer') then import_engine.number(c.v) end as num,
           case when c.kind = 'date' and c.v <> '' then import_engine.date(c.v) end as at,
           case when c.kind = 'boolean' then import_engine.boolean(c.v) end as yes
      from cells c
  ),
  judged as (
    select r.*,
           case
             when r.v = '' then
               case when r.kind = 'ref'
                         and p_batch.entity_type in ('estimate_items', 'invoice_items', 'payments')
                    then format('No %s to belong to.',
                                case r.refers_to when 'estimates' then 'quote' else 'invoice' end) end
             when r.kind = 'number' and r.num is null then
               format('"%s" is not a number (%s).', r.v, replace(r.field, '_', ' '))
             when r.kind = 'integer' and (r.num is null or abs(r.num) > 2147483647) then
               format('"%s" is not a whole number (%s).', r.v, replace(r.field, '_', ' '))
             when r.kind = 'date' and r.at is null then
               format('"%s" is not a date (%s).', r.v, replace(r.field, '_', ' '))
             when r.kind = 'boolean' and r.yes is null then
               format('"%s" is neither yes nor no (%s).', r.v, replace(r.field, '_', ' '))
             when r.kind = 'ref' and r.linked is null then
               format('No %s with the old ID "%s" has been imported yet.',
                      case r.refers_to when 'clients' then 'customer' when 'jobs' then 'job'
                                       when 'estimates' then 'quote' else 'invoice' end, r.v)
           end as problem,
           case r.kind
             when 'number' then to_jsonb(r.num)
             when 'integer' then case when abs(r.num) <= 2147483647
                                      then to_jsonb(round(r.num)::integer) end
             when 'date' then to_jsonb(r.at)
             when 'boolean' then to_jsonb(r.yes)
             else to_jsonb(r.linked)
           end as value
      from readings r
  ),
  per_row as (
    select j.id,
           coalesce(jsonb_agg(to_jsonb(j.problem) order by j.ord)
                      filter (where j.problem is not null), '[]') as field_problems,
           coalesce(jsonb_object_agg(j.target, j.value)
                      filter (where j.target is not null and j.v <> ''), '{}') as typed
      from judged j
     group by j.id
  ),
  valued as (
    select s.*, coalesce(p.field_problems, '[]') as field_problems,
           jsonb_build_object('organization_id', p_batch.organization_id)
             || s.texts || coalesce(p.typed, '{}') as vals
      from step s
      left join per_row p on p.id = s.id
  )
  select s.id, s.row_number, nullif(btrim(s.mapped ->> 'external_id'), '')::text,
         case when n.problem is null then s.field_problems
              else jsonb_build_array(n.problem) || s.field_problems end,
         (select l.record_id from public.import_links l
           where l.organization_id = p_batch.organization_id and l.entity_type = p_batch.entity_type
             and l.external_id = nullif(btrim(s.mapped ->> 'external_id'), '')),
         case
           when p_batch.entity_type = 'clients'
                and not (s.vals ? 'company_name' or s.vals ? 'first_name' or s.vals ? 'last_name') then
             -- A single name column: its first word is the first name, the rest the last.
             s.vals || jsonb_build_object('first_name', split_part(btrim(s.mapped ->> 'full_name'), ' ', 1))
               || case when position(' ' in btrim(s.mapped ->> 'full_name')) > 0
                       then jsonb_build_object('last_name', btrim(substr(btrim(s.mapped ->> 'full_name'),
                              position(' ' in btrim(s.mapped ->> 'full_name')) + 1)))
                       else '{}'::jsonb end
           when p_batch.entity_type = 'technicians' and not s.vals ? 'full_name' then
             s.vals || jsonb_build_object('full_name',
               btrim(coalesce(s.mapped ->> 'first_name', '') || ' ' || coalesce(s.mapped ->> 'last_name', '')))
           else s.vals
         end
    from valued s
   cross join lateral (
     select case p_batch.entity_type
       when 'clients' then
         case when import_engine.blank(s.mapped ->> 'company_name') and import_engine.blank(s.mapped ->> 'first_name')
                   and import_engine.blank(s.mapped ->> 'last_name') and import_engine.blank(s.mapped ->> 'full_name')
              then 'No name: needs a company, first or last name.' end
       when 'technicians' then
         case when import_engine.blank(s.mapped ->> 'full_name') and import_engine.blank(s.mapped ->> 'first_name')
                   and import_engine.blank(s.mapped ->> 'last_name') then 'No name.' end
       when 'parts' then
         case when import_engine.blank(s.mapped ->> 'part_number') and import_engine.blank(s.mapped ->> 'mfg_part_number')
                   and import_engine.blank(s.mapped ->> 'description') then 'No part number or description.' end
       when 'jobs' then
         case when import_engine.blank(s.mapped ->> 'title') then 'No title.' end
       when 'estimate_items' then
         case when import_engine.blank(s.mapped ->> 'description') then 'No description.' end
       when 'invoice_items' then
         case when import_engine.blank(s.mapped ->> 'description') then 'No description.' end
       when 'payments' then
         case when import_engine.blank(s.mapped ->> 'amount') then 'No amount.' end
     end as problem
   ) n
   order by s.row_number
$$;

create or replace function public.import_batch_preview(p_batch uuid, p_limit integer default 25)
returns jsonb
language plpgsql
as $$
declare
  b public.import_batches;
  cols text[];
  map jsonb;
  problem_count integer;
  preview_rows jsonb;
  shown bigint[];
begin
  b := import_engine.batch_for(p_batch, false);
  if b.id is null then
    return jsonb_build_object('ok', false, 'error', 'That import was not found.');
  end if;
  cols := import_engine.columns(b.id);
  map := import_engine.effective_map(b.entity_type, b.field_map, cols);

  select (select count(*) from public.import_rows r where r.batch_id = b.id and r.status = 'failed')
       + (select count(*) from import_engine.checked_rows(b, map,
            array(select r.id from public.import_rows r
                   where r.batch_id = b.id and r.status = 'pending')) c
           where jsonb_array_length(c.problems) > 0)
    into problem_count;

  shown := array(select r.id from public.import_rows r where r.batch_id = b.id
                  order by r.row_number
                  limit greatest(1, least(coalesce(p_limit, 25), 500)));
  select coalesce(jsonb_agg(jsonb_build_object(
           'row_number', r.row_number,
           'mapped', (select coalesce(jsonb_object_agg(m.key, coalesce(r.raw ->> m.value, '')), '{}')
                        from jsonb_each_text(map) m),
           'external_id', coalesce(r.external_id, c.external_id),
           'status', r.status,
           'problems', case when r.status = 'pending' then c.problems else r.problems end)
           order by r.row_number), '[]')
    into preview_rows
    from public.import_rows r
    join import_engine.checked_rows(b, map, shown) c on c.row_id = r.id;

  return jsonb_build_object(
    'ok', true, 'batch_id', b.id, 'entity_type', b.entity_type, 'source', b.source,
    'total_rows', b.total_rows, 'problem_rows', problem_count, 'columns', to_jsonb(cols),
    'fields', (select coalesce(jsonb_agg(f.field), '[]') from import_engine.fields(b.entity_type) f),
    'rows', preview_rows, 'field_map', map);
end
$$;

-- Rows whose records were written (those of the given records among them): each old id now
-- names its record, and each row the record it became. Gives how many rows that was.
create or replace function import_engine.mark_applied(p_batch public.import_batches, p_rows bigint[],
                                                      p_exts text[], p_records bigint[],
                                                      p_written bigint[], p_created boolean)
returns integer
language plpgsql
as $$
declare
  marked integer;
begin
  insert into public.import_links (organization_id, entity_type, external_id, record_id, batch_id)
  select p_batch.organization_id, p_batch.entity_type, u.e, u.id, p_batch.id
    from unnest(p_exts, p_records) as u (e, id)
   where u.e is not null and u.id = any (p_written)
  on conflict (organization_id, entity_type, external_id)
  do update set record_id = excluded.record_id, batch_id = excluded.batch_id, updated_at = now();
  update public.import_rows ir
     set status = 'applied', problems = '[]', external_id = u.e, record_id = u.id,
         created_record = p_created
    from unnest(p_rows, p_exts, p_records) as u (row_id, e, id)
   where ir.id = u.row_id and u.id = any (p_written);
  get diagnostics marked = row_count;
  return marked;
end
$$;

-- One step of an apply: up to p_limit pending rows, in row order. Rows with problems fail
-- together; rows whose old id already became a record update it together; the others make new
-- records together, each with an id taken for it beforehand so that its row and link can name
-- it. When the database refuses one of those writes, each of its rows is written on its own, so
-- that only the refused ones fail. An old id met a second time in the step waits for the next
-- step, so that the rows of one id are written in file order. The batch is locked for the step, so
-- two applies of one batch never take the same row.
create or replace function public.apply_import_batch(p_batch uuid, p_limit integer default 250)
returns jsonb
language plpgsql
as $$
declare
  b public.import_batches;
  map jsonb;
  tbl text;
  seq text;
  step import_engine.checked_row[];
  cutoff integer;
  cols text;
  names text;
  updated bigint[] := '{}';
  upd_rows bigint[];
  upd_ids bigint[];
  upd_exts text[];
  upd_vals jsonb[];
  new_rows bigint[];
  new_ids bigint[];
  new_exts text[];
  new_vals jsonb;
  step_failed integer;
  applied_count integer := 0;
  failed_count integer := 0;
  remaining integer;
  i integer;
begin
  b := import_engine.batch_for(p_batch, true);
  if b.id is null then
    return jsonb_build_object('ok', false, 'error', 'That import was not found.');
  end if;
  tbl := import_engine.table(b.entity_type);
  seq := pg_get_serial_sequence('public.' || tbl, 'id');
  map := import_engine.effective_map(b.entity_type, b.field_map, import_engine.columns(b.id));

  step := array(select c from import_engine.checked_rows(b, map,
                  array(select ir.id from public.import_rows ir
                         where ir.batch_id = b.id and ir.status = 'pending'
                         order by ir.row_number
                         limit greatest(1, least(coalesce(p_limit, 250), 1000)))) c);

  -- The first row whose old id an earlier writable row of the step has: it and the rows after it
  -- wait for the next step.
  select min(x.row_number) into cutoff
    from (select s.row_number,
                 row_number() over (partition by s.external_id order by s.row_number) as nth
            from unnest(step) s
           where s.external_id is not null and jsonb_array_length(s.problems) = 0) x
   where x.nth > 1;
  if cutoff is not null then
    step := array(select s from unnest(step) s where s.row_number < cutoff);
  end if;

  update public.import_rows ir
     set status = 'failed', problems = s.problems, external_id = s.external_id
    from unnest(step) s
   where ir.id = s.row_id and jsonb_array_length(s.problems) > 0;
  get diagnostics step_failed = row_count;
  failed_count := failed_count + step_failed;

  select array_agg(s.row_id order by s.row_number), array_agg(s.existing order by s.row_number),
         array_agg(s.external_id order by s.row_number), array_agg(s.vals order by s.row_number)
    into upd_rows, upd_ids, upd_exts, upd_vals
    from unnest(step) s
   where s.existing is not null and jsonb_array_length(s.problems) = 0;
  if upd_rows is not null then
    begin
      select string_agg(format('case when u.v ? %L then p.%I else t.%I end', k, k, k), ', '),
             string_agg(quote_ident(k), ', ')
        into cols, names
        from (select distinct jsonb_object_keys(v - 'organization_id' - 'id') as k
                from unnest(upd_vals) v) x;
      if cols is null then
        -- Nothing to change: the records only need to be there still.
        execute format('select array_agg(t.id) from public.%I t where t.id = any ($1) '
                       'and t.organization_id = $2', tbl)
           into updated using upd_ids, b.organization_id;
      else
        execute format('with changed as (update public.%I t set (%s) = (select %s from '
                       'jsonb_populate_record(null::public.%I, u.v) p) '
                       'from unnest($1::bigint[], $2::jsonb[]) u (id, v) '
                       'where t.id = u.id and t.organization_id = $3 returning t.id) '
                       'select array_agg(id) from changed',
                       tbl, names, cols, tbl)
           into updated using upd_ids, upd_vals, b.organization_id;
      end if;
      updated := coalesce(updated, '{}');
      applied_count := applied_count
        + import_engine.mark_applied(b, upd_rows, upd_exts, upd_ids, updated, false);
    exception when others then
      updated := '{}';
      for i in 1 .. cardinality(upd_rows) loop
        if import_engine.apply_row(b, upd_rows[i], upd_vals[i], upd_exts[i], upd_ids[i]) then
          applied_count := applied_count + 1;
        else
          failed_count := failed_count + 1;
        end if;
        updated := updated || upd_ids[i];
      end loop;
    end;
  end if;

  -- New records: rows without an old id seen before, and those whose record has gone since.
  select array_agg(s.row_id order by s.row_number), array_agg(s.external_id order by s.row_number),
         coalesce(jsonb_agg(import_engine.new_record_defaults(b.entity_type, s.vals)
                            order by s.row_number), '[]')
    into new_rows, new_exts, new_vals
    from unnest(step) s
   where jsonb_array_length(s.problems) = 0
     and (s.existing is null or not s.existing = any (updated));
  if new_rows is not null then
    new_ids := array(select nextval(seq) from generate_series(1, cardinality(new_rows)));
    new_vals := (select jsonb_agg(v.value || jsonb_build_object('id', new_ids[v.n]) order by v.n)
                   from jsonb_array_elements(new_vals) with ordinality v (value, n));
    begin
      select string_agg(quote_ident(k), ', ') into cols
        from (select distinct jsonb_object_keys(v) as k from jsonb_array_elements(new_vals) v) x;
      execute format('insert into public.%I (%s) select %s from jsonb_populate_recordset(null::public.%I, $1)',
                     tbl, cols, cols, tbl)
        using new_vals;
      applied_count := applied_count
        + import_engine.mark_applied(b, new_rows, new_exts, new_ids, new_ids, true);
    exception when others then
      for i in 1 .. cardinality(new_rows) loop
        if import_engine.apply_row(b, new_rows[i], new_vals -> (i - 1), new_exts[i], null) then
          applied_count := applied_count + 1;
        else
          failed_count := failed_count + 1;
        end if;
      end loop;
    end;
  end if;

  select count(*) into remaining from public.import_rows
   where batch_id = b.id and status = 'pending';
  update public.import_batches
     set applied_rows = applied_rows + applied_count, failed_rows = failed_rows + failed_count,
         status = case when remaining = 0 then 'applied' else 'applying' end,
         applied_at = case when remaining = 0 then now() else applied_at end
   where id = b.id;
  return jsonb_build_object('ok', true, 'applied', applied_count, 'failed', failed_count,
                            'remaining', remaining, 'error', null);
end
$$;

grant execute on function import_engine.checked_rows(public.import_batches, jsonb, bigint[])
  to authenticated;
grant execute on function import_engine.mark_applied(public.import_batches, bigint[], text[], bigint[],
                                                     bigint[], boolean)
  to authenticated;
