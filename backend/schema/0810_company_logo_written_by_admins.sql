-- The company logo in org-assets ("<org>/logo.<ext>") prints on every document, like the
-- organization row it belongs to: only owners and admins write it. Members keep their other
-- writes in the bucket, and everyone in the organization still reads it.
create function storage.can_write_object(bucket text, name text) returns boolean
language sql stable as $$
  select storage.can_use_object(bucket, name)
     and (bucket <> 'org-assets'
          or name !~ '^[^/]+/logo\.[^/]*$'
          or coalesce(public.has_org_role(storage.object_org(bucket, name), array['owner', 'admin']), false))
$$;

grant execute on function storage.can_write_object(text, text) to anon, authenticated, service_role;

drop policy objects_member_insert on storage.objects;
drop policy objects_member_update on storage.objects;
drop policy objects_member_delete on storage.objects;
create policy objects_member_insert on storage.objects for insert to authenticated
  with check (storage.can_write_object(bucket_id, name));
create policy objects_member_update on storage.objects for update to authenticated
  using (storage.can_write_object(bucket_id, name)) with check (storage.can_write_object(bucket_id, name));
create policy objects_member_delete on storage.objects for delete to authenticated
  using (storage.can_write_object(bucket_id, name));
