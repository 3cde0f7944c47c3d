-- The engagement customer search reads one text per client (company, full name, client id) through
-- a trigram index, so a search among thousands of clients touches only the rows that match.

create extension if not exists pg_trgm;

-- Lower case, the parts apart on lines of their own so that a query cannot match across them.
create or replace function public.engagement_customer_search_text(
  p_company text, p_first text, p_last text, p_client_id text)
returns text
language sql immutable parallel safe set search_path = ''
as $$
  select lower(coalesce(btrim(p_company), '') || E'\n' ||
               btrim(coalesce(btrim(p_first), '') || ' ' || coalesce(btrim(p_last), '')) ||
               E'\n' || coalesce(p_client_id, ''))
$$;

create index clients_engagement_search_idx on public.clients using gin (
  public.engagement_customer_search_text(company_name, first_name, last_name, client_id)
  gin_trgm_ops);

-- The list's own order, read from the front until enough rows match.
create index clients_organization_company_idx
  on public.clients (organization_id, company_name desc nulls last, id desc);

-- Queries of three characters or more go through the trigram index; shorter ones walk the list in
-- its order, which stops as soon as enough clients match. Row-level security would keep the
-- index out (the pattern match is no leakproof operator), so this runs as its owner and reads
-- only an organization the caller belongs to, which is all that the clients' policy allows.
create or replace function public.search_engagement_customers(
  p_organization_id uuid, p_query text, p_limit integer default 80)
returns table (id bigint, client_id text, first_name text, last_name text, company_name text)
language plpgsql stable security definer set search_path = ''
as $$
declare
  q text := lower(btrim(coalesce(p_query, '')));
  pattern text := '%' || replace(replace(replace(q, '\', '\\'), '%', '\%'), '_', '\_') || '%';
  n integer := greatest(coalesce(p_limit, 80), 0);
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
      select c.id, c.client_id, c.first_name, c.last_name, c.company_name
        from public.clients c
       where c.organization_id = p_organization_id and c.client_id <> ''
         and public.engagement_customer_search_text(c.company_name, c.first_name, c.last_name,
                                                    c.client_id) like pattern
       order by c.company_name desc nulls last, c.id desc
       limit n;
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
