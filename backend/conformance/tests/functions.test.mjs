import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { FunctionsHttpError } from '@supabase/supabase-js';
import { anonKey, backendUrl, client, signedIn, sql } from './helpers.mjs';

describe('functions', () => {
  test('create-github-issue records the report in the outbox and answers with the issue address', async () => {
    const { c, user } = await signedIn('fn');
    const report = { level: 'error', tag: 'ChecklistTest', message: `boom ${Date.now()}` };
    const { data, error } = await c.functions.invoke('create-github-issue', { body: report });
    assert.equal(error, null);
    assert.equal(data.action, 'created');
    const id = /\/issues\/([0-9]+)$/.exec(data.url)[1];
    const row = JSON.parse(sql(
      "select json_build_object('name', function_name, 'body', body, 'caller', caller) from public.function_outbox " +
        "where id = :'id'", { id }));
    assert.deepEqual(row, { name: 'create-github-issue', body: report, caller: user.id });
  });

  test('raw POST with bearer and apikey, as the logger sends it', async () => {
    const { session } = await signedIn('fn-raw');
    const res = await fetch(`${backendUrl}/functions/v1/create-github-issue`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${session.access_token}`, apikey: anonKey },
      body: JSON.stringify({ message: 'raw' }),
    });
    assert.equal(res.status, 200);
    assert.match((await res.json()).url, /^https:\/\/github\.com\/.+\/issues\/[0-9]+$/);
  });

  test('unknown functions answer 404; the anonymous key cannot file issues', async () => {
    const { error } = await client().functions.invoke('no-such-function', { body: {} });
    assert.ok(error instanceof FunctionsHttpError);
    assert.equal(error.context.status, 404);
    const anon = await client().functions.invoke('create-github-issue', { body: { message: 'x' } });
    assert.equal(anon.error.context.status, 401);
  });
});
