import { test, describe, before } from 'node:test';
import assert from 'node:assert/strict';
import { anonKey, backendUrl, client, service, serviceKey } from './helpers.mjs';

const db = service();

async function rows(query) {
  const { data, error } = await query;
  assert.equal(error, null, JSON.stringify(error));
  return data;
}

describe('rest dialect', () => {
  let org1;
  let org2;
  let items; // name -> row

  before(async () => {
    // The fixture was created just before the run: wait for the schema cache to see it.
    for (let i = 0; i < 50; i++) {
      const { error } = await db.from('conf_items').select('id').limit(1);
      if (!error) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    [org1, org2] = await rows(db.from('conf_orgs').insert([{ name: 'Alpha' }, { name: 'Beta' }]).select());
    const list = await rows(db.from('conf_items').insert([
      { org_id: org1.id, name: 'bolt', qty: 10, price: 1.5, tags: ['metal', 'small'], starts: '2026-01-01T00:00:00Z', status: 'open', sku: 'B-1' },
      { org_id: org1.id, name: 'Nut', qty: 5, price: 0.25, tags: ['metal'], starts: '2026-02-01T00:00:00Z', status: 'open', sku: 'N-1' },
      { org_id: org2.id, name: 'washer, flat (M8)', qty: null, starts: null, price: 0.1, tags: ['small'], status: 'open', sku: 'W-1' },
      { org_id: null, name: 'gear', qty: 20, price: 12, tags: [], starts: null, status: 'closed', sku: 'G-1' },
    ]).select());
    items = Object.fromEntries(list.map((r) => [r.name, r]));
    await rows(db.from('conf_item_parts').insert([
      { item_id: items.bolt.id, label: 'head' },
      { item_id: items.bolt.id, label: 'shank' },
      { item_id: items.Nut.id, label: 'thread' },
    ]));
  });

  test('select: column lists, embeds to-one and to-many, aliases, inner embeds with filters', async () => {
    const one = await rows(db.from('conf_items').select('name, conf_orgs(name)').eq('id', items.bolt.id).single());
    assert.deepEqual(one, { name: 'bolt', conf_orgs: { name: 'Alpha' } });

    const aliased = await rows(db.from('conf_items').select('name, org:org_id(name)').eq('id', items.gear.id).single());
    assert.deepEqual(aliased, { name: 'gear', org: null });

    const many = await rows(db.from('conf_orgs').select('name, conf_items(name, conf_item_parts(label))')
      .eq('id', org1.id).order('name', { referencedTable: 'conf_items' }).single());
    assert.deepEqual(many.conf_items.map((i) => i.name), ['Nut', 'bolt']);
    assert.equal(many.conf_items.find((i) => i.name === 'bolt').conf_item_parts.length, 2);

    const inner = await rows(db.from('conf_items').select('name, conf_orgs!inner(name)').eq('conf_orgs.name', 'Beta'));
    assert.deepEqual(inner.map((r) => r.name), ['washer, flat (M8)']);

    const filteredEmbed = await rows(db.from('conf_items').select('name, conf_item_parts(label)')
      .eq('conf_item_parts.label', 'head').eq('id', items.bolt.id).single());
    assert.deepEqual(filteredEmbed.conf_item_parts, [{ label: 'head' }]);

    const numbers = await rows(db.from('conf_items').select('qty, price').eq('id', items.bolt.id).single());
    assert.equal(numbers.qty, 10);
    assert.ok(Number.isInteger(numbers.qty));
  });

  test('filters', async () => {
    const names = async (q) => (await rows(q.order('id'))).map((r) => r.name);
    const base = () => db.from('conf_items').select('name').in('id', Object.values(items).map((r) => r.id));
    const cases = [
      ['eq', base().eq('qty', 10), ['bolt']],
      ['neq', base().neq('status', 'open'), ['gear']],
      ['gt', base().gt('qty', 5), ['bolt', 'gear']],
      ['gte', base().gte('qty', 10), ['bolt', 'gear']],
      ['lt', base().lt('qty', 10), ['Nut']],
      ['lte', base().lte('price', 0.25), ['Nut', 'washer, flat (M8)']],
      ['gt on timestamp text', base().gt('starts', '2026-01-15T00:00:00Z'), ['Nut']],
      ['like prefix', base().like('sku', 'B-%'), ['bolt']],
      ['ilike contains', base().ilike('name', '%NU%'), ['Nut']],
      ['is null', base().is('qty', null), ['washer, flat (M8)']],
      ['in', base().in('sku', ['B-1', 'G-1']), ['bolt', 'gear']],
      ['in with a comma inside a value', base().in('name', ['washer, flat (M8)', 'x']), ['washer, flat (M8)']],
      ['cs', base().contains('tags', ['metal']), ['bolt', 'Nut']],
      ['cd', base().containedBy('tags', ['metal']), ['Nut', 'gear']],
      ['ov', base().overlaps('tags', ['small', 'x']), ['bolt', 'washer, flat (M8)']],
      ['not.eq', base().not('status', 'eq', 'open'), ['gear']],
      ['not.in', base().not('sku', 'in', '("B-1","N-1")'), ['washer, flat (M8)', 'gear']],
      ['not.is', base().not('qty', 'is', null), ['bolt', 'Nut', 'gear']],
    ];
    for (const [what, q, expected] of cases) assert.deepEqual(await names(q), expected, what);
  });

  test('logical trees: or, nested and, quoted values that cannot regroup', async () => {
    const base = () => db.from('conf_items').select('name').in('id', Object.values(items).map((r) => r.id)).order('id');
    const names = async (q) => (await rows(q)).map((r) => r.name);
    assert.deepEqual(await names(base().or('qty.eq.5,qty.eq.20')), ['Nut', 'gear']);
    assert.deepEqual(await names(base().or('status.eq.closed,and(qty.gt.6,qty.lt.15)')), ['bolt', 'gear']);
    assert.deepEqual(await names(base().or('name.eq."washer, flat (M8)",sku.eq.G-1')), ['washer, flat (M8)', 'gear']);
    // Search text with the tree's own punctuation is matched literally.
    assert.deepEqual(await names(base().or('name.ilike."*sh*r, f*",sku.eq.none')), ['washer, flat (M8)']);
    assert.deepEqual(await names(base().or('name.eq."x),sku.eq.(G-1"')), []);
  });

  test('ordering, limits, offsets, ranges and exact counts', async () => {
    const ids = Object.values(items).map((r) => r.id);
    const ordered = await rows(db.from('conf_items').select('name').in('id', ids)
      .order('qty', { ascending: false, nullsFirst: false }));
    assert.deepEqual(ordered.map((r) => r.name), ['gear', 'bolt', 'Nut', 'washer, flat (M8)']);
    const nullsFirst = await rows(db.from('conf_items').select('name').in('id', ids).order('qty', { ascending: true, nullsFirst: true }));
    assert.deepEqual(nullsFirst.map((r) => r.name), ['washer, flat (M8)', 'Nut', 'bolt', 'gear']);
    const multi = await rows(db.from('conf_items').select('name').in('id', ids).order('status').order('price', { ascending: false }));
    assert.deepEqual(multi.map((r) => r.name), ['gear', 'bolt', 'Nut', 'washer, flat (M8)']);

    const page = await rows(db.from('conf_items').select('name').in('id', ids).order('id').range(1, 2));
    assert.deepEqual(page.map((r) => r.name), ['Nut', 'washer, flat (M8)']);
    const limited = await rows(db.from('conf_items').select('name').in('id', ids).order('id').limit(1));
    assert.deepEqual(limited.map((r) => r.name), ['bolt']);
    const offset = await fetch(`${backendUrl}/rest/v1/conf_items?select=name&order=id&limit=1&offset=1&id=in.(${ids})`,
      { headers: { apikey: serviceKey, Authorization: `Bearer ${serviceKey}` } });
    assert.deepEqual(await offset.json(), [{ name: 'Nut' }]);

    const { count, data, error } = await db.from('conf_items').select('*', { count: 'exact', head: true }).in('id', ids);
    assert.equal(error, null);
    assert.equal(count, 4);
    assert.equal(data, null);
    const counted = await db.from('conf_items').select('name', { count: 'exact' }).in('id', ids).range(0, 1);
    assert.deepEqual([counted.count, counted.data.length], [4, 2]);
  });

  test('single-object responses', async () => {
    const ids = Object.values(items).map((r) => r.id);
    const none = await db.from('conf_items').select('name').eq('id', -1).maybeSingle();
    assert.deepEqual([none.data, none.error], [null, null]);
    const cases = [
      ['single on none', db.from('conf_items').select('name').eq('id', -1).single()],
      ['single on many', db.from('conf_items').select('name').in('id', ids).single()],
      ['maybeSingle on many', db.from('conf_items').select('name').in('id', ids).maybeSingle()],
    ];
    for (const [what, q] of cases) {
      const { error } = await q;
      assert.equal(error?.code, 'PGRST116', what);
    }
  });

  test('insert, upsert with merge or ignore and a conflict target, update and delete', async () => {
    const minimal = await db.from('conf_pairs').insert({ a: 1, b: 1, v: 'one' });
    assert.deepEqual([minimal.error, minimal.data, minimal.status], [null, null, 201]);
    const rep = await rows(db.from('conf_pairs').insert([{ a: 1, b: 2, v: 'two' }, { a: 2, b: 1, v: 'three' }]).select());
    assert.equal(rep.length, 2);

    const merged = await rows(db.from('conf_pairs').upsert({ a: 1, b: 2, v: 'TWO' }, { onConflict: 'a,b' }).select());
    assert.deepEqual(merged, [{ a: 1, b: 2, v: 'TWO' }]);
    await rows(db.from('conf_pairs').upsert([{ a: 1, b: 1, v: 'ignored' }, { a: 3, b: 3, v: 'new' }],
      { onConflict: 'a,b', ignoreDuplicates: true }));
    const after = await rows(db.from('conf_pairs').select('a,b,v').order('a').order('b'));
    assert.deepEqual(after.map((r) => r.v), ['one', 'TWO', 'three', 'new']);

    const bySku = await rows(db.from('conf_items').upsert({ sku: 'B-1', name: 'bolt', qty: 11 }, { onConflict: 'sku' }).select('id, qty'));
    assert.deepEqual(bySku, [{ id: items.bolt.id, qty: 11 }]);

    const updated = await rows(db.from('conf_pairs').update({ v: 'changed' }).eq('a', 1).select('b').order('b'));
    assert.deepEqual(updated.map((r) => r.b), [1, 2]);
    const nothing = await rows(db.from('conf_pairs').update({ v: 'x' }).eq('a', 99).select());
    assert.deepEqual(nothing, []);
    const deleted = await rows(db.from('conf_pairs').delete().gte('a', 2).select('a'));
    assert.deepEqual(deleted.map((r) => r.a).sort(), [2, 3]);
    assert.deepEqual((await rows(db.from('conf_pairs').select('a'))).length, 2);
    await rows(db.from('conf_pairs').delete().gte('a', 0));
  });

  test('remote procedures with named arguments, also anonymously when granted', async () => {
    assert.equal(await rows(client().rpc('conf_add', { a: 2, b: 40 })), 42);
    const found = await rows(db.rpc('conf_search', { term: 'NUT' }));
    assert.deepEqual(found.map((r) => r.name), ['Nut']);
    const res = await fetch(`${backendUrl}/rest/v1/rpc/conf_add`, {
      method: 'POST', headers: { apikey: anonKey, 'content-type': 'application/json' }, body: '{"a":1,"b":2}',
    });
    assert.equal(await res.json(), 3);
  });

  test('errors carry the dialect codes and the database codes', async () => {
    const cases = [
      ['unknown column on write', db.from('conf_items').insert({ name: 'x', nope: 1 }), 'PGRST204',
        "Could not find the 'nope' column of 'conf_items' in the schema cache"],
      ['unknown relationship', db.from('conf_items').select('name, conf_pairs(v)'), 'PGRST200', null],
      ['unique violation', db.from('conf_items').insert({ name: 'dup', sku: 'N-1' }), '23505', /conf_items_sku_key/],
      ['check violation', db.from('conf_items').insert({ name: 'bad', status: 'lost' }), '23514', /conf_items_status_check/],
      ['no conflict target', db.from('conf_items').upsert({ name: 'x', note: 'y' }, { onConflict: 'note' }), '42P10', null],
      ['unknown column in a filter', db.from('conf_items').select('id').eq('nope', 1), '42703', null],
      ['bad integer', db.from('conf_items').select('id').eq('qty', 'ten'), '22P02', null],
    ];
    for (const [what, q, code, message] of cases) {
      const { error } = await q;
      assert.equal(error?.code, code, `${what}: ${JSON.stringify(error)}`);
      assert.ok('details' in error && 'hint' in error, what);
      if (typeof message === 'string') assert.equal(error.message, message, what);
      if (message instanceof RegExp) assert.match(error.message + ' ' + error.details, message, what);
    }
    // Nothing was written by the failed requests.
    assert.deepEqual(await rows(db.from('conf_items').select('id').in('name', ['x', 'dup', 'bad'])), []);
  });
});
