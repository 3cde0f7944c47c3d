// Shared set-up of the conformance suite: clients of the local backend, direct SQL for fixtures
// and outbox reads, and an independent TOTP generator.
import { createClient } from '@supabase/supabase-js';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';

function need(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (start the local backend first)`);
  return value;
}

export const backendUrl = need('BALTRUNE_BACKEND_URL');
export const anonKey = need('BALTRUNE_ANON_KEY');
export const serviceKey = need('BALTRUNE_SERVICE_KEY');
const databaseUrl = need('BALTRUNE_DATABASE_URL');

export function client(key = anonKey) {
  return createClient(backendUrl, key, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false, flowType: 'pkce' },
    global: { headers: { 'X-Client-Info': 'baltrune' } },
  });
}

export const service = () => client(serviceKey);

// Runs SQL with psql; `vars` become psql variables, used as :'name' (quoted) in the text.
export function sql(text, vars = {}) {
  const args = [databaseUrl, '-XAtq', '-v', 'ON_ERROR_STOP=1'];
  for (const [k, v] of Object.entries(vars)) args.push('-v', `${k}=${v}`);
  return execFileSync('psql', args, { input: text, encoding: 'utf8' }).trim();
}

export const uniqueEmail = (tag) => `${tag}-${crypto.randomUUID()}@example.com`;

// A signed-in client of a fresh account.
export async function signedIn(tag, password = 'first-pass-1') {
  const c = client();
  const email = uniqueEmail(tag);
  const { data, error } = await c.auth.signUp({ email, password });
  if (error) throw error;
  return { c, email, password, user: data.user, session: data.session };
}

export function latestMail(email) {
  const row = sql(
    "select json_build_object('link', link, 'body', body, 'kind', kind) from public.email_outbox " +
      "where to_email = :'email' order by id desc limit 1",
    { email },
  );
  return row ? JSON.parse(row) : null;
}

export function codeIn(mail) {
  return /code[^0-9]*([0-9]{6})/i.exec(mail.body)[1];
}

// Follows one redirect by hand and gives the Location header.
export async function locationOf(address) {
  const res = await fetch(address, { redirect: 'manual' });
  if (res.status < 300 || res.status >= 400) throw new Error(`${address}: status ${res.status}`);
  return res.headers.get('location');
}

function base32Decode(text) {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  let bits = 0;
  let value = 0;
  const out = [];
  for (const ch of text.replace(/=+$/, '').toUpperCase()) {
    value = (value << 5) | alphabet.indexOf(ch);
    bits += 5;
    if (bits >= 8) {
      out.push((value >>> (bits - 8)) & 0xff);
      bits -= 8;
    }
  }
  return Buffer.from(out);
}

export function totp(secret, stepOffset = 0) {
  const counter = Math.floor(Date.now() / 1000 / 30) + stepOffset;
  const msg = Buffer.alloc(8);
  msg.writeBigUInt64BE(BigInt(counter));
  const mac = crypto.createHmac('sha1', base32Decode(secret)).update(msg).digest();
  const offset = mac[mac.length - 1] & 0x0f;
  const bin = mac.readUInt32BE(offset) & 0x7fffffff;
  return String(bin % 1_000_000).padStart(6, '0');
}

export function jwtPayload(token) {
  return JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString('utf8'));
}

// A fresh organization with `userId` as its owner; gives its id.
export function organizationOf(userId, name = 'Conformance Co') {
  return sql(
    "with o as (insert into public.organizations (name, created_by) values (:'name', :'uid') returning id), " +
      "m as (insert into public.organization_members (organization_id, user_id, role) select id, :'uid', 'owner' " +
      'from o on conflict do nothing) select id from o',
    { name, uid: userId },
  );
}
