import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import net from 'node:net';
import { anonKey, backendUrl, client, organizationOf, service, serviceKey, signedIn, sql } from './helpers.mjs';

// Waits for `status` of a channel's subscribe callback; any error status rejects.
function subscribed(channel) {
  return new Promise((resolve, reject) => {
    channel.subscribe((status, err) => {
      if (status === 'SUBSCRIBED') resolve();
      else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') reject(err ?? new Error(status));
    });
  });
}

// Collects what a listener receives; `next(pred)` resolves with the first event that passes.
function inbox() {
  const events = [];
  const waiters = [];
  return {
    events,
    push(e) {
      events.push(e);
      for (const w of [...waiters]) {
        if (w.pred(e)) {
          waiters.splice(waiters.indexOf(w), 1);
          w.resolve(e);
        }
      }
    },
    next(pred) {
      const seen = events.find(pred);
      if (seen) return Promise.resolve(seen);
      return new Promise((resolve) => waiters.push({ pred, resolve }));
    },
  };
}

function changes(c, name, binding) {
  const box = inbox();
  const channel = c.channel(name).on('postgres_changes', binding, (p) => box.push(p));
  return { box, channel };
}

async function ok(query) {
  const { data, error } = await query;
  assert.equal(error, null, JSON.stringify(error));
  return data;
}

function notification(org, userId, title) {
  return { organization_id: org, user_id: userId, title, body: 'b', notification_type: 'test' };
}

describe('realtime', () => {
  let alice; // org A, filtered by organization
  let amy; // org A, no filter
  let bob; // org B, no filter
  let orgA;
  let orgB;
  const clients = [];

  before(async () => {
    alice = await signedIn('rt-alice');
    amy = await signedIn('rt-amy');
    bob = await signedIn('rt-bob');
    orgA = organizationOf(alice.user.id, 'Realtime A');
    orgB = organizationOf(bob.user.id, 'Realtime B');
    sql("insert into public.organization_members (organization_id, user_id, role) values (:'org', :'uid', 'member')",
      { org: orgA, uid: amy.user.id });
    clients.push(alice.c, amy.c, bob.c);
  });

  after(async () => {
    for (const c of clients) await c.removeAllChannels();
  });

  test('changes reach the entitled subscribers only, filtered or not', async () => {
    const filtered = changes(alice.c, `rt-filtered-${orgA}`, {
      event: '*', schema: 'public', table: 'in_app_notifications', filter: `organization_id=eq.${orgA}`,
    });
    const member = changes(amy.c, 'rt-member', { event: '*', schema: 'public', table: 'in_app_notifications' });
    const outsider = changes(bob.c, 'rt-outsider', { event: '*', schema: 'public', table: 'in_app_notifications' });
    await Promise.all([subscribed(filtered.channel), subscribed(member.channel), subscribed(outsider.channel)]);

    // Feed rows are the backend's to write and each recipient's own to see: the writes go
    // through the service role, and a member of the same organization sees only their own rows.
    // Each change is awaited before the next: a change is checked against the row as it is
    // when it is delivered, so a row already gone reaches nobody but with its delete.
    const svc = service();
    const row = (await ok(svc.from('in_app_notifications').insert(notification(orgA, alice.user.id, 'first')).select()))[0];
    const ins = await filtered.box.next((e) => e.eventType === 'INSERT' && e.new.id === row.id);
    assert.equal(ins.new.title, 'first');
    assert.equal(ins.new.user_id, alice.user.id);
    assert.equal(ins.schema, 'public');
    assert.equal(ins.table, 'in_app_notifications');
    assert.ok(!Number.isNaN(Date.parse(ins.commit_timestamp)));
    const amys = (await ok(svc.from('in_app_notifications').insert(notification(orgA, amy.user.id, 'amy')).select()))[0];
    await member.box.next((e) => e.eventType === 'INSERT' && e.new.id === amys.id);
    assert.ok(!member.box.events.some((e) => e.new?.id === row.id));
    await ok(svc.from('in_app_notifications').update({ title: 'second' }).eq('id', row.id));
    const upd = await filtered.box.next((e) => e.eventType === 'UPDATE' && e.new.id === row.id);
    assert.equal(upd.new.title, 'second');
    assert.equal(upd.old.id, row.id);
    await ok(svc.from('in_app_notifications').delete().eq('id', row.id));
    for (const box of [filtered.box, member.box]) {
      const del = await box.next((e) => e.eventType === 'DELETE' && e.old.id === row.id);
      // A delete carries the key and the organization, nothing of the row's content.
      assert.deepEqual(del.old, { id: row.id, organization_id: orgA });
    }
    assert.ok(!filtered.box.events.some((e) => e.new?.id === amys.id));

    // The outsider's own change comes after A's in the same stream: by then A's would have come.
    const own = (await ok(svc.from('in_app_notifications').insert(notification(orgB, bob.user.id, 'bob')).select()))[0];
    await outsider.box.next((e) => e.eventType === 'INSERT' && e.new.id === own.id);
    assert.deepEqual(outsider.box.events.map((e) => e.new?.id ?? e.old?.id), [own.id]);
    // A filter on another organization does not let B's row through either.
    const late = (await ok(svc.from('in_app_notifications').insert(notification(orgA, alice.user.id, 'late')).select()))[0];
    await filtered.box.next((e) => e.new?.id === late.id);
    assert.ok(!filtered.box.events.some((e) => e.new?.id === own.id));

    for (const { channel } of [filtered, member, outsider]) await channel.unsubscribe();
  });

  test('insert listener with an eq filter on the recipient, as the notification feed uses it', async () => {
    const feed = changes(alice.c, `in_app_notifications_${alice.user.id}`, {
      event: 'INSERT', schema: 'public', table: 'in_app_notifications', filter: `user_id=eq.${alice.user.id}`,
    });
    await subscribed(feed.channel);
    const forAmy = (await ok(service().from('in_app_notifications').insert(notification(orgA, amy.user.id, 'amy')).select()))[0];
    const mine = (await ok(service().from('in_app_notifications').insert(notification(orgA, alice.user.id, 'mine')).select()))[0];
    const got = await feed.box.next((e) => e.new.id === mine.id);
    await ok(alice.c.from('in_app_notifications').update({ read_at: new Date().toISOString() }).eq('id', mine.id));
    assert.equal(got.eventType, 'INSERT');
    assert.equal(got.new.title, 'mine');
    // The row of another recipient and the update were not sent; a later insert comes after.
    const last = (await ok(service().from('in_app_notifications').insert(notification(orgA, alice.user.id, 'last')).select()))[0];
    await feed.box.next((e) => e.new.id === last.id);
    assert.deepEqual(feed.box.events.map((e) => e.new.id), [mine.id, last.id]);
    assert.ok(!feed.box.events.some((e) => e.new.id === forAmy.id));
    await feed.channel.unsubscribe();
  });

  test('broadcast reaches the other members, and the sender when self is set', async () => {
    const one = client();
    const two = client();
    clients.push(one, two);
    const topic = `rt-room-${crypto.randomUUID()}`;
    const boxOne = inbox();
    const boxTwo = inbox();
    const chOne = one.channel(topic, { config: { broadcast: { self: true } } })
      .on('broadcast', { event: 'cursor' }, (m) => boxOne.push(m));
    const chTwo = two.channel(topic).on('broadcast', { event: 'cursor' }, (m) => boxTwo.push(m));
    await Promise.all([subscribed(chOne), subscribed(chTwo)]);

    assert.equal(await chTwo.send({ type: 'broadcast', event: 'cursor', payload: { from: 'two' } }), 'ok');
    assert.equal(await chOne.send({ type: 'broadcast', event: 'cursor', payload: { from: 'one', n: [1, 2] } }), 'ok');
    const atTwo = await boxTwo.next((m) => m.payload.from === 'one');
    assert.deepEqual(atTwo.payload, { from: 'one', n: [1, 2] });
    await boxOne.next((m) => m.payload.from === 'two');
    await boxOne.next((m) => m.payload.from === 'one'); // self
    // Two has no self: one's message came after two's own, and two never saw its own.
    assert.deepEqual(boxTwo.events.map((m) => m.payload.from), ['one']);
  });

  test('a refreshed access token keeps the subscription', async () => {
    const { c, user } = await signedIn('rt-refresh');
    clients.push(c);
    const org = organizationOf(user.id, 'Realtime R');
    const feed = changes(c, `rt-refresh-${user.id}`, {
      event: 'INSERT', schema: 'public', table: 'in_app_notifications', filter: `user_id=eq.${user.id}`,
    });
    await subscribed(feed.channel);
    const { data, error } = await c.auth.refreshSession();
    assert.equal(error, null);
    await c.realtime.setAuth(data.session.access_token);
    const row = (await ok(service().from('in_app_notifications').insert(notification(org, user.id, 'after refresh')).select()))[0];
    const got = await feed.box.next((e) => e.new.id === row.id);
    assert.equal(got.new.title, 'after refresh');
    assert.equal(feed.channel.state, 'joined');
  });
});

// A websocket of our own, to send what the official client never would.
function wsUrl(params = {}) {
  const u = new URL('/realtime/v1/websocket', backendUrl.replace(/^http/, 'ws'));
  u.searchParams.set('apikey', anonKey);
  u.searchParams.set('vsn', '2.0.0');
  for (const [k, v] of Object.entries(params)) u.searchParams.set(k, v);
  return u.toString();
}

function openSocket(url = wsUrl()) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(url);
    ws.binaryType = 'arraybuffer';
    const box = inbox();
    ws.onmessage = (e) => box.push(typeof e.data === 'string' ? JSON.parse(e.data) : e.data);
    ws.closed = new Promise((r) => { ws.onclose = (e) => r(e); });
    ws.onopen = () => resolve({ ws, box });
    ws.onerror = (e) => reject(e);
  });
}

let refCounter = 0;
async function call({ ws, box }, topic, event, payload, joinRef = null) {
  const ref = String(++refCounter);
  ws.send(JSON.stringify([joinRef, ref, topic, event, payload]));
  const [, , , , reply] = await box.next((m) => Array.isArray(m) && m[1] === ref && m[3] === 'phx_reply');
  return reply;
}

function token(claims, secret) {
  const enc = (o) => Buffer.from(JSON.stringify(o)).toString('base64url');
  const head = enc({ alg: 'HS256', typ: 'JWT' });
  const body = enc(claims);
  const sig = crypto.createHmac('sha256', secret).update(`${head}.${body}`).digest('base64url');
  return `${head}.${body}.${sig}`;
}

// The handshake by hand, so that frames can be written byte by byte.
function rawSocket() {
  const url = new URL(backendUrl);
  return new Promise((resolve, reject) => {
    const s = net.connect(Number(url.port), url.hostname, () => {
      const key = crypto.randomBytes(16).toString('base64');
      s.write(`GET /realtime/v1/websocket?apikey=${anonKey}&vsn=2.0.0 HTTP/1.1\r\nHost: ${url.host}\r\n` +
        `Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n\r\n`);
    });
    let buf = Buffer.alloc(0);
    let opened = false;
    s.ended = new Promise((r) => s.on('close', () => r(buf)));
    s.on('data', (d) => {
      buf = Buffer.concat([buf, d]);
      if (!opened && buf.includes('\r\n\r\n')) {
        opened = true;
        const head = buf.subarray(0, buf.indexOf('\r\n\r\n')).toString();
        buf = buf.subarray(buf.indexOf('\r\n\r\n') + 4);
        if (!head.startsWith('HTTP/1.1 101')) reject(new Error(head));
        else resolve(s);
      }
    });
    s.on('error', reject);
  });
}

// The status line and headers the server answers a handshake with.
function handshakeAnswer(query) {
  const url = new URL(backendUrl);
  return new Promise((resolve, reject) => {
    const s = net.connect(Number(url.port), url.hostname, () => {
      s.write(`GET /realtime/v1/websocket${query} HTTP/1.1\r\nHost: ${url.host}\r\nUpgrade: websocket\r\n` +
        'Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n');
    });
    let buf = '';
    s.on('data', (d) => { buf += d.toString('latin1'); });
    s.on('close', () => resolve(buf));
    s.on('error', reject);
  });
}

// The code of the close frame the server sent last.
function closeCode(bytes) {
  for (let i = 0; i + 1 < bytes.length;) {
    const op = bytes[i] & 0x0f;
    let len = bytes[i + 1] & 0x7f;
    let at = i + 2;
    if (len === 126) { len = bytes.readUInt16BE(at); at += 2; }
    if (op === 8) return bytes.readUInt16BE(at);
    i = at + len;
  }
  return null;
}

describe('realtime refusals', () => {
  // Tokens of our own making need the server's secret (scripts/test exports it).
  const secret = process.env.BALTRUNE_JWT_SECRET;
  const needsSecret = { skip: secret ? false : 'BALTRUNE_JWT_SECRET is not set' };

  test('a bad or missing API key is refused before the upgrade', async () => {
    for (const query of ['', '?apikey=not-a-token', `?apikey=${anonKey}x`]) {
      const head = await handshakeAnswer(query);
      assert.match(head, /^HTTP\/1\.1 401 /, query);
    }
    await assert.rejects(openSocket(wsUrl({ apikey: 'not-a-token' })));
  });

  test('unknown topics and events, bad and expired tokens get an error reply', needsSecret, async () => {
    const sock = await openSocket();
    const cases = [
      { name: 'topic outside the namespace', topic: 'lobby', event: 'phx_join', payload: { config: {} }, reason: 'Unknown topic' },
      { name: 'event on a topic not joined', topic: 'realtime:nowhere', event: 'broadcast', payload: { event: 'x', payload: {} }, reason: 'unmatched topic' },
      { name: 'unknown socket event', topic: 'phoenix', event: 'dance', payload: {}, reason: 'unknown event' },
      { name: 'bad token', topic: 'realtime:t1', event: 'phx_join', payload: { config: {}, access_token: 'x.y.z' } },
      { name: 'expired token', topic: 'realtime:t2', event: 'phx_join', payload: { config: {}, access_token: token({ role: 'authenticated', sub: crypto.randomUUID(), exp: 1 }, secret) }, reason: 'Token has expired' },
      { name: 'token of a role no request may take', topic: 'realtime:t3', event: 'phx_join', payload: { config: {}, access_token: token({ role: 'postgres', exp: 9999999999 }, secret) } },
      { name: 'unknown change event', topic: 'realtime:t4', event: 'phx_join', payload: { config: { postgres_changes: [{ event: 'TRUNCATE', schema: 'public', table: 'in_app_notifications' }] } } },
      { name: 'table not enabled', topic: 'realtime:t5', event: 'phx_join', payload: { config: { postgres_changes: [{ event: '*', schema: 'public', table: 'organizations' }] } } },
      { name: 'malformed filter', topic: 'realtime:t6', event: 'phx_join', payload: { config: { postgres_changes: [{ event: '*', schema: 'public', table: 'in_app_notifications', filter: 'user_id=like.x' }] } } },
      { name: 'filter on an unknown column', topic: 'realtime:t7', event: 'phx_join', payload: { config: { postgres_changes: [{ event: '*', schema: 'public', table: 'in_app_notifications', filter: 'nope=eq.1' }] } } },
    ];
    for (const c of cases) {
      const reply = await call(sock, c.topic, c.event, c.payload, '1');
      assert.equal(reply.status, 'error', c.name);
      assert.equal(typeof reply.response.reason, 'string', c.name);
      if (c.reason) assert.equal(reply.response.reason, c.reason, c.name);
    }
    // Still serving: the heartbeat and a good join answer.
    assert.equal((await call(sock, 'phoenix', 'heartbeat', {})).status, 'ok');
    assert.equal((await call(sock, 'realtime:fine', 'phx_join', { config: {} }, '9')).status, 'ok');
    sock.ws.close();
  });

  test('a token that expires while joined ends the channel', needsSecret, async () => {
    const sock = await openSocket();
    const exp = Math.floor(Date.now() / 1000) + 2;
    const reply = await call(sock, 'realtime:short', 'phx_join', { config: {}, access_token: token({ role: 'anon', exp }, secret) }, '3');
    assert.equal(reply.status, 'ok');
    const sys = await sock.box.next((m) => Array.isArray(m) && m[3] === 'system');
    assert.equal(sys[4].status, 'error');
    assert.equal(sys[4].message, 'Token has expired');
    await sock.box.next((m) => Array.isArray(m) && m[3] === 'phx_close' && m[0] === '3');
    // So does an expired token sent on a joined channel.
    assert.equal((await call(sock, 'realtime:again', 'phx_join', { config: {} }, '4')).status, 'ok');
    sock.ws.send(JSON.stringify(['4', '5', 'realtime:again', 'access_token', { access_token: token({ role: 'anon', exp: 1 }, secret) }]));
    await sock.box.next((m) => Array.isArray(m) && m[3] === 'phx_close' && m[0] === '4');
    sock.ws.close();
  });

  test('malformed, oversized and unmasked frames close the socket; others are still served', async () => {
    const healthy = await openSocket();
    const frameCases = [
      { name: 'message that is not the protocol', send: (s) => s.ws.send('{"not":"an array"}'), code: 1007 },
      { name: 'binary message of no known kind', send: (s) => s.ws.send(new Uint8Array([9, 9, 9])), code: 1007 },
      { name: 'message over the size cap', send: (s) => s.ws.send('x'.repeat(2 * 1024 * 1024)), code: 1009 },
    ];
    for (const c of frameCases) {
      const sock = await openSocket();
      c.send(sock);
      const closed = await sock.ws.closed;
      assert.equal(closed.code, c.code, c.name);
    }
    const rawCases = [
      { name: 'unmasked frame', bytes: Buffer.from([0x81, 0x02, 0x68, 0x69]), code: 1002 },
      { name: 'reserved bits', bytes: Buffer.from([0xf1, 0x80, 1, 2, 3, 4]), code: 1002 },
      { name: 'text that is not UTF-8', bytes: Buffer.from([0x81, 0x82, 0, 0, 0, 0, 0xc3, 0x28]), code: 1007 },
    ];
    for (const c of rawCases) {
      const s = await rawSocket();
      s.write(c.bytes);
      assert.equal(closeCode(await s.ended), c.code, c.name);
    }
    assert.equal((await call(healthy, 'phoenix', 'heartbeat', {})).status, 'ok');
    healthy.ws.close();
  });

  test('a change reaches a service-role subscriber, and anonymous callers see nothing', async () => {
    const { c, user } = await signedIn('rt-anon');
    const org = organizationOf(user.id, 'Realtime N');
    const svc = client(serviceKey);
    const anon = client();
    const s = changes(svc, `rt-svc-${org}`, { event: 'INSERT', schema: 'public', table: 'in_app_notifications', filter: `organization_id=eq.${org}` });
    const a = changes(anon, `rt-anon-${org}`, { event: 'INSERT', schema: 'public', table: 'in_app_notifications', filter: `organization_id=eq.${org}` });
    await Promise.all([subscribed(s.channel), subscribed(a.channel)]);
    const row = (await ok(svc.from('in_app_notifications').insert(notification(org, user.id, 'svc')).select()))[0];
    await s.box.next((e) => e.new.id === row.id);
    // Anonymous gets nothing; its own broadcast, which comes after, shows the stream went on.
    const marker = inbox();
    const room = anon.channel(`rt-anon-room-${org}`, { config: { broadcast: { self: true } } }).on('broadcast', { event: 'm' }, (m) => marker.push(m));
    await subscribed(room);
    await room.send({ type: 'broadcast', event: 'm', payload: {} });
    await marker.next(() => true);
    assert.deepEqual(a.box.events, []);
    await svc.removeAllChannels();
    await anon.removeAllChannels();
  });
});
