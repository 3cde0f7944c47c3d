-- File storage: buckets and object metadata. The bytes live on disk under the server's storage
-- folder, one file per object version; row-level security on storage.objects decides who may list,
-- read, write and delete, exactly as for tables.

create schema if not exists storage;

create table storage.buckets (
  id text primary key check (id ~ '^[A-Za-z0-9_.-]+$'),
  name text not null unique,
  owner uuid,
  public boolean not null default false,
  file_size_limit bigint check (file_size_limit is null or file_size_limit > 0),
  allowed_mime_types text[],
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table storage.objects (
  id uuid primary key default gen_random_uuid(),
  bucket_id text not null references storage.buckets (id),
  name text not null check (name <> '' and name !~ '(^|/)\.\.?(/|$)' and name !~ '^/' and name !~ '//'),
  owner uuid,
  -- The file on disk for the current content; a new upload writes a new version.
  version uuid not null default gen_random_uuid(),
  -- size, mimetype, cacheControl, eTag, lastModified, contentLength, httpStatusCode
  metadata jsonb not null default '{}'::jsonb,
  user_metadata jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  last_accessed_at timestamptz not null default now(),
  path_tokens text[] generated always as (string_to_array(name, '/')) stored,
  unique (bucket_id, name)
);
create index objects_bucket_name_pattern on storage.objects (bucket_id, name text_pattern_ops);

-- Helpers for policies: the folders of an object's path, its file name and extension.
create function storage.foldername(name text) returns text[]
language sql immutable as $$
  select (string_to_array(name, '/'))[1:greatest(cardinality(string_to_array(name, '/')) - 1, 0)]
$$;

create function storage.filename(name text) returns text
language sql immutable as $$
  select (string_to_array(name, '/'))[cardinality(string_to_array(name, '/'))]
$$;

create function storage.extension(name text) returns text
language sql immutable as $$
  select case when storage.filename(name) like '%.%'
              then reverse(split_part(reverse(storage.filename(name)), '.', 1)) else '' end
$$;

alter table storage.buckets enable row level security;
alter table storage.objects enable row level security;

grant usage on schema storage to anon, authenticated, service_role;
grant select on storage.buckets to anon, authenticated;
grant all on storage.buckets to service_role;
grant select, insert, update, delete on storage.objects to authenticated;
grant select on storage.objects to anon;
grant all on storage.objects to service_role;

-- Everyone may see which buckets exist and whether they are public.
create policy buckets_readable on storage.buckets for select to anon, authenticated using (true);

insert into storage.buckets (id, name, public) values
  ('org-assets', 'org-assets', true),
  ('job-attachments', 'job-attachments', true),
  ('expense-receipts', 'expense-receipts', false);
