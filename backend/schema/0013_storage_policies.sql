-- Who may touch which stored files. Paths name their organization: "<org>/..." in every bucket,
-- "process_updates/<org>/..." and "ecr/<org>/..." in job-attachments. A user's own avatar lives
-- under "user-avatars/<user id>/" in org-assets. Public buckets are read by address without these
-- policies; listing and writing always go through them.

create function storage.object_org(bucket text, name text) returns uuid
language sql immutable as $$
  select case when seg ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then seg::uuid end
  from (select case
                 when bucket = 'job-attachments' and (string_to_array(name, '/'))[1] in ('process_updates', 'ecr')
                   then (string_to_array(name, '/'))[2]
                 else (string_to_array(name, '/'))[1]
               end as seg) s
$$;

create function storage.can_use_object(bucket text, name text) returns boolean
language sql stable as $$
  select case
    when bucket = 'org-assets' and (string_to_array(name, '/'))[1] = 'user-avatars'
      then (string_to_array(name, '/'))[2] = auth.uid()::text
    else coalesce(public.is_org_member(storage.object_org(bucket, name)), false)
  end
$$;

grant execute on function storage.foldername(text), storage.filename(text), storage.extension(text),
  storage.object_org(text, text), storage.can_use_object(text, text) to anon, authenticated, service_role;

create policy objects_member_select on storage.objects for select to authenticated
  using (storage.can_use_object(bucket_id, name));
create policy objects_member_insert on storage.objects for insert to authenticated
  with check (storage.can_use_object(bucket_id, name));
create policy objects_member_update on storage.objects for update to authenticated
  using (storage.can_use_object(bucket_id, name)) with check (storage.can_use_object(bucket_id, name));
create policy objects_member_delete on storage.objects for delete to authenticated
  using (storage.can_use_object(bucket_id, name));
