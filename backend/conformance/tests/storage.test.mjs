import http from 'node:http';
import { test, describe, before } from 'node:test';
import assert from 'node:assert/strict';
import { backendUrl, organizationOf, service, serviceKey, signedIn } from './helpers.mjs';

const png = (text) => new Blob([Buffer.from(text)], { type: 'image/png' });
const textOf = async (blob) => Buffer.from(await blob.arrayBuffer()).toString('utf8');

describe('storage', () => {
  let a; // member of orgA
  let b; // member of orgB
  let orgA;
  let orgB;
  before(async () => {
    a = await signedIn('store-a');
    b = await signedIn('store-b');
    orgA = organizationOf(a.user.id);
    orgB = organizationOf(b.user.id);
  });

  test('the three buckets exist with their visibility', async () => {
    const { data, error } = await a.c.storage.listBuckets();
    assert.equal(error, null);
    const pub = Object.fromEntries(data.map((x) => [x.id, x.public]));
    assert.deepEqual(
      [pub['org-assets'], pub['job-attachments'], pub['expense-receipts']],
      [true, true, false],
    );
  });

  test('bucket management is for the service only', async () => {
    const id = `conf-${Date.now()}`;
    assert.ok((await a.c.storage.createBucket(id, { public: false })).error, 'a user cannot create buckets');
    const s = service().storage;
    assert.equal((await s.createBucket(id, { public: false, fileSizeLimit: 10 })).error, null);
    assert.equal((await s.getBucket(id)).data.file_size_limit, 10);
    assert.equal((await s.updateBucket(id, { public: true })).error, null);
    assert.equal((await s.getBucket(id)).data.public, true);
    const big = await s.from(id).upload('x/too-big.txt', 'more than ten bytes', { contentType: 'text/plain' });
    assert.equal(big.error.statusCode, '413');
    await s.from(id).upload('x/small.txt', 'small', { contentType: 'text/plain' });
    const notEmpty = await s.deleteBucket(id);
    assert.match(notEmpty.error.message, /not empty/);
    assert.equal((await s.emptyBucket(id)).error, null);
    assert.equal((await s.deleteBucket(id)).error, null);
  });

  test('upload, duplicate, upsert, download and the public address', async () => {
    const bucket = a.c.storage.from('org-assets');
    const path = `${orgA}/parts/p1/photo.png`;
    const first = await bucket.upload(path, png('one'), { cacheControl: '3600', contentType: 'image/png', upsert: false });
    assert.equal(first.error, null);
    assert.equal(first.data.path, path);
    assert.equal(first.data.fullPath, `org-assets/${path}`);

    const dup = await bucket.upload(path, png('two'), { upsert: false });
    assert.equal(dup.error.message, 'The resource already exists');
    const up = await bucket.upload(path, png('two'), { cacheControl: '3600', contentType: 'image/png', upsert: true });
    assert.equal(up.error, null);

    const got = await bucket.download(path);
    assert.equal(await textOf(got.data), 'two');

    const { data: { publicUrl } } = bucket.getPublicUrl(path);
    assert.equal(publicUrl, `${backendUrl}/storage/v1/object/public/org-assets/${path}`);
    const res = await fetch(publicUrl);
    assert.equal(res.status, 200);
    assert.equal(res.headers.get('content-type'), 'image/png');
    assert.equal(res.headers.get('cache-control'), 'max-age=3600');
    assert.equal(await res.text(), 'two');

    // Raw bytes with headers, the form the desktop client sends.
    const raw = await bucket.upload(`${orgA}/logo.txt`, Buffer.from('logo'), { contentType: 'text/plain', upsert: true });
    assert.equal(raw.error, null);
    assert.equal(await (await fetch(bucket.getPublicUrl(`${orgA}/logo.txt`).data.publicUrl)).text(), 'logo');
  });

  test('organizations are kept apart by the object policies', async () => {
    const path = `${orgA}/secret/plan.png`;
    assert.equal((await a.c.storage.from('expense-receipts').upload(path, png('mine'))).error, null);
    const cases = [
      ['upload into another organization', () => b.c.storage.from('expense-receipts').upload(`${orgA}/x.png`, png('x'))],
      ['overwrite another organization\'s file',
        () => b.c.storage.from('expense-receipts').upload(path, png('x'), { upsert: true })],
      ['download another organization\'s file', () => b.c.storage.from('expense-receipts').download(path)],
      ['sign another organization\'s file', () => b.c.storage.from('expense-receipts').createSignedUrl(path, 60)],
      ['someone else\'s avatar folder',
        () => b.c.storage.from('org-assets').upload(`user-avatars/${a.user.id}/avatar.png`, png('x'))],
    ];
    for (const [what, call] of cases) {
      const { error } = await call();
      assert.ok(error, what);
    }
    const listed = await b.c.storage.from('expense-receipts').list(`${orgA}/secret`);
    assert.deepEqual(listed.data, []);
    const removed = await b.c.storage.from('expense-receipts').remove([path]);
    assert.deepEqual(removed.data, []);
    assert.equal(await textOf((await a.c.storage.from('expense-receipts').download(path)).data), 'mine');

    const own = await b.c.storage.from('org-assets').upload(`user-avatars/${b.user.id}/avatar.png`, png('me'));
    assert.equal(own.error, null);
    const jobs = await b.c.storage.from('job-attachments').upload(`process_updates/${orgB}/u1`, png('machine'));
    assert.equal(jobs.error, null);
  });

  test('a private bucket: no public read, signed links that expire and cannot be re-aimed', async () => {
    const bucket = a.c.storage.from('expense-receipts');
    const path = `${orgA}/pto-${Date.now()}`;
    await bucket.upload(path, png('proof'), { contentType: 'image/png' });
    const pub = await fetch(bucket.getPublicUrl(path).data.publicUrl);
    assert.equal(pub.status, 404);

    const { data, error } = await bucket.createSignedUrl(path, 1800);
    assert.equal(error, null);
    const ok = await fetch(data.signedUrl);
    assert.equal(ok.status, 200);
    assert.equal(await ok.text(), 'proof');

    const token = new URL(data.signedUrl).searchParams.get('token');
    const other = `${backendUrl}/storage/v1/object/sign/expense-receipts/${orgA}/other?token=${token}`;
    assert.equal((await fetch(other)).status, 400);
    const forged = data.signedUrl.slice(0, -3) + 'abc';
    assert.equal((await fetch(forged)).status, 400);

    const many = await bucket.createSignedUrls([path, `${orgA}/missing`], 60);
    assert.equal(many.data[0].error, null);
    assert.ok(many.data[1].error);
  });

  test('list shows folders and files under a prefix; remove deletes', async () => {
    const bucket = a.c.storage.from('job-attachments');
    for (const name of ['a.png', 'b.png', 'sub/c.png']) {
      await bucket.upload(`ecr/${orgA}/${name}`, png(name), { upsert: true });
    }
    const { data, error } = await bucket.list(`ecr/${orgA}`, { sortBy: { column: 'name', order: 'asc' } });
    assert.equal(error, null);
    assert.deepEqual(data.map((x) => [x.name, x.id === null]), [['a.png', false], ['b.png', false], ['sub', true]]);
    assert.equal(data[0].metadata.size, 5);

    const removed = await bucket.remove([`ecr/${orgA}/a.png`]);
    assert.deepEqual(removed.data.map((x) => x.name), [`ecr/${orgA}/a.png`]);
    assert.ok((await bucket.download(`ecr/${orgA}/a.png`)).error);
    const after = await bucket.list(`ecr/${orgA}`);
    assert.deepEqual(after.data.map((x) => x.name), ['b.png', 'sub']);
  });

  test('malformed object names are refused', async () => {
    // Sent raw (node:http keeps the path as written): the client and fetch tidy such names
    // themselves, a hand-made request need not. (Dot segments, even escaped, are resolved by the HTTP layer.)
    const post = (path) => new Promise((resolve, reject) => {
      const u = new URL(backendUrl);
      const req = http.request({
        host: u.hostname, port: u.port, method: 'POST', path,
        headers: { apikey: serviceKey, Authorization: `Bearer ${serviceKey}`, 'content-type': 'image/png' },
      }, (res) => {
        let text = '';
        res.on('data', (d) => { text += d; });
        res.on('end', () => resolve({ status: res.statusCode, body: text ? JSON.parse(text) : null }));
      });
      req.on('error', reject);
      req.end('x');
    });
    for (const name of [`${orgA}//x.png`, `${orgA}/x%00.png`, `${orgA}/x%0A.png`]) {
      const res = await post(`/storage/v1/object/org-assets/${name}`);
      assert.equal(res.status, 400, name);
      if (res.body) assert.match(res.body.message, /Invalid key/);  // a NUL is refused before routing
    }
  });
});
