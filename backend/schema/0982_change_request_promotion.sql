-- A change request becomes a change order in one transaction: the order is created and the
-- request linked to it together, so a failed link never leaves an order behind for a retry to
-- duplicate. Owners and admins only; a request no longer open is refused.

-- Answers the new order's id. With a BOM the order targets it; without one it targets the
-- request's part.
create or replace function public.promote_change_request(p_ecr_id bigint,
                                                         p_bom_id bigint default null)
returns bigint
language plpgsql security invoker set search_path = ''
as $$
declare
  ecr public.engineering_change_requests;
  new_eco_id bigint;
begin
  select * into ecr from public.engineering_change_requests where id = p_ecr_id for update;
  if not found then
    raise exception 'Change request not found.' using errcode = 'P0002';
  end if;
  if not public.can_decide_engineering_changes(ecr.organization_id) then
    raise exception 'Only owners and admins can close, reject or convert a change request.'
      using errcode = '42501';
  end if;
  if coalesce(ecr.status, 'open') not in ('open', 'under_review') then
    raise exception 'This change request is no longer open.' using errcode = '55000';
  end if;
  insert into public.engineering_change_orders
    (organization_id, title, description, bom_id, target_type, target_part_id, target_label,
     ecr_id, created_by, status)
  values (ecr.organization_id, ecr.title, ecr.description, p_bom_id,
          case when p_bom_id is null then 'part' else 'bom' end,
          case when p_bom_id is null then ecr.part_id end,
          case when p_bom_id is null then ecr.part_number end,
          ecr.id, auth.uid(), 'draft')
  returning id into new_eco_id;
  update public.engineering_change_requests
     set eco_id = new_eco_id, status = 'converted', reviewed_by = auth.uid(),
         reviewed_at = now(), updated_at = now()
   where id = ecr.id;
  return new_eco_id;
end
$$;
revoke execute on function public.promote_change_request(bigint, bigint) from anon;
grant execute on function public.promote_change_request(bigint, bigint) to authenticated;
