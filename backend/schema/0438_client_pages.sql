-- An organization's clients are read page after page in id order (pickers that list every
-- client): with the organization and the id in one index each page starts where the last ended
-- instead of walking past other organizations' rows.
create index if not exists clients_organization_id_id_idx on public.clients (organization_id, id);
