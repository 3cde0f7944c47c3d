-- A customer search of one or two characters, which no trigram can serve, reads the clients that
-- hold it from an index of each client's single characters and pairs of characters, instead of
-- walking every client of the organization.

-- The same text as before. Without a search_path setting (every name qualified instead) the
-- planner can inline it, so that a walk through the list tests a client without a function call.
create or replace function public.engagement_customer_search_text(
  p_company text, p_first text, p_last text, p_client_id text)
returns text
language sql immutable parallel safe
as $$
  select pg_catalog.lower(
           coalesce(pg_catalog.btrim(p_company), '') operator(pg_catalog.||) E'\n'
           operator(pg_catalog.||) pg_catalog.btrim(
             coalesce(pg_catalog.btrim(p_first), '') operator(pg_catalog.||) ' '
             operator(pg_catalog.||) coalesce(pg_catalog.btrim(p_last), ''))
           operator(pg_catalog.||) E'\n' operator(pg_catalog.||) coalesce(p_client_id, ''))
$$;

-- Every character of the text and every pair of neighbouring characters; a text holds a query of
-- one or two characters exactly when the query is among them. No search_path setting, so that a
-- client's write does not pay for one.
create or replace function public.engagement_customer_short_keys(p_text text)
returns text[]
language sql immutable parallel safe
as $$
  select pg_catalog.string_to_array(p_text, null) operator(pg_catalog.||) array(
           select pg_catalog.substr(p_text, i, 2)
             from pg_catalog.generate_series(1, pg_catalog.length(p_text) operator(pg_catalog.-) 1) i)
$$;

create index clients_engagement_short_search_idx on public.clients using gin (
  public.engagement_customer_short_keys(
    public.engagement_customer_search_text(company_name, first_name, last_name, client_id)));

-- The organization's clients holding a short query, in the list's order, through the index alone:
-- for a common letter the planner would rather walk the clients and build each one's keys, which
-- costs far more than reading the index.
create or replace function app_private.engagement_customers_holding(
  p_organization_id uuid, p_key text, p_offset integer, p_limit integer)
returns table (id bigint, client_id text, first_name text, last_name text, company_name text)
language sql stable set search_path = '' set enable_seqscan = off set enable_indexscan = off
as $$
  select s.id, s.client_id, s.first_name, s.last_name, s.company_name
    from (select c.id, c.client_id, c.first_name, c.last_name, c.company_name
            from public.clients c
           where c.organization_id = p_organization_id and c.client_id <> ''
             and public.engagement_customer_short_keys(
                   public.engagement_customer_search_text(c.company_name, c.first_name,
                                                          c.last_name, c.client_id))
                 @> array[p_key]
           offset 0) s
   order by s.company_name desc nulls last, s.id desc
   offset p_offset
   limit p_limit
$$;

-- A short query first tests the first clients of the list in its order: a common letter fills the
-- page there. When those hold fewer than the limit, the index gives the rest of the matches.
create or replace function public.search_engagement_customers(
  p_organization_id uuid, p_query text, p_limit integer default 80)
returns table (id bigint, client_id text, first_name text, last_name text, company_name text)
language plpgsql stable security definer set search_path = ''
as $$
declare
  q text := lower(btrim(coalesce(p_query, '')));
  pattern text := '%' || replace(replace(replace(q, '\', '\\'), '%', '\%'), '_', '\_') || '%';
  n integer := greatest(coalesce(p_limit, 80), 0);
  found_first integer;
begin
  if not exists (select 1 from public.user_org_ids() o where o = p_organization_id) then
    return;
  end if;
  if q = '' then
    return query
      select c.id, c.client_id, c.first_name, c.last_name, c.company_name
        from public.clients c
       where c.organization_id = p_organization_id and c.client_id <> ''
       order by c.company_name desc nulls last, c.id desc
       limit n;
  elsif length(q) < 3 then
    return query
      select w.id, w.client_id, w.first_name, w.last_name, w.company_name
        from (select c.id, c.client_id, c.first_name, c.last_name, c.company_name
                from public.clients c
               where c.organization_id = p_organization_id and c.client_id <> ''
               order by c.company_name desc nulls last, c.id desc
               limit 300) w
       where public.engagement_customer_search_text(w.company_name, w.first_name, w.last_name,
                                                    w.client_id) like pattern
       order by w.company_name desc nulls last, w.id desc
       limit n;
    get diagnostics found_first = row_count;
    -- Short of the limit, the first rows held every match among them: the rest follow them.
    if found_first < n then
      return query
        select * from app_private.engagement_customers_holding(p_organization_id, q, found_first,
                                                               n - found_first);
    end if;
  else
    return query
      select s.id, s.client_id, s.first_name, s.last_name, s.company_name
        from (select c.id, c.client_id, c.first_name, c.last_name, c.company_name
                from public.clients c
               where c.organization_id = p_organization_id and c.client_id <> ''
                 and public.engagement_customer_search_text(c.company_name, c.first_name,
                                                            c.last_name, c.client_id) like pattern
               offset 0) s
       order by s.company_name desc nulls last, s.id desc
       limit n;
  end if;
end
$$;
