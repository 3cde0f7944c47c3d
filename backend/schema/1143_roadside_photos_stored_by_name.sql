-- A customer's photo is recorded by its bucket and object name, not by an address: the address
-- came from the host the upload happened to reach. Readers build the address they need; rows
-- holding an older address are read as the object it names.
create or replace function app_private.roadside_photo_upload(p_token text, p_body jsonb)
returns jsonb
language plpgsql set search_path = ''
as $$
declare
  who record;
  call record;
  image jsonb := p_body -> 'image';
  kind text;
  object_name text;
  stored record;
  photo text;
begin
  who := app_private.portal_token_client(p_token);
  if jsonb_typeof(p_body -> 'call_id') is distinct from 'number' then
    return app_private.roadside_refusal('That request was not found.');
  end if;
  select r.id, r.organization_id, r.customer_photo_urls into call
    from public.roadside_calls r
   where r.id = (p_body ->> 'call_id')::numeric and r.organization_id = who.organization_id
     and r.client_id = who.client_id
     for update;
  if not found then
    return app_private.roadside_refusal('That request was not found.');
  end if;
  if jsonb_typeof(image) is distinct from 'object' then
    return app_private.roadside_refusal('The photo could not be read.');
  end if;
  kind := image ->> 'content_type';
  if kind is null then
    return app_private.roadside_refusal('Send a JPEG, PNG or WebP photo.');
  end if;
  if (image ->> 'size')::bigint > 5242880 then
    return app_private.roadside_refusal('That photo is larger than 5 MB.');
  end if;
  if jsonb_array_length(call.customer_photo_urls) >= 10 then
    return app_private.roadside_refusal('A request holds at most 10 photos.');
  end if;

  object_name := call.organization_id::text || '/' || call.id::text || '/' ||
                 gen_random_uuid()::text || case kind when 'image/png' then '.png'
                                                      when 'image/webp' then '.webp'
                                                      else '.jpg' end;
  insert into storage.objects (bucket_id, name, metadata)
  values ('roadside-photos', object_name,
          jsonb_build_object('size', (image ->> 'size')::bigint, 'mimetype', kind,
                             'cacheControl', 'max-age=3600',
                             'contentLength', (image ->> 'size')::bigint, 'httpStatusCode', 200))
  returning version into stored;
  photo := 'roadside-photos/' || object_name;
  update public.roadside_calls
     set customer_photo_urls = customer_photo_urls || jsonb_build_array(photo),
         updated_at = now()
   where id = call.id;
  return jsonb_build_object('ok', true, 'stored_version', stored.version);
end
$$;
revoke all on function app_private.roadside_photo_upload(text, jsonb) from public;
