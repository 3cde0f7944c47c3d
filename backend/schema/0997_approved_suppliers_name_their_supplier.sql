-- The organization's approved suppliers name the supplier they approve, once each; a supplier of
-- another organization cannot be approved.
alter table public.approved_suppliers
  add column if not exists supplier_id bigint references public.supplier (id) on delete cascade;
alter table public.approved_suppliers
  add constraint approved_suppliers_organization_id_supplier_id_key
  unique (organization_id, supplier_id);
create index if not exists approved_suppliers_supplier_id_idx
  on public.approved_suppliers (supplier_id);
do $$
begin
  perform app_private.keep_reference_in_organization('public.approved_suppliers', 'supplier_id');
end
$$;
