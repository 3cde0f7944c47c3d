import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  anonKey, backendUrl, client, codeIn, jwtPayload, latestMail, locationOf, signedIn, sql, totp, uniqueEmail,
} from './helpers.mjs';

describe('auth: health and keys', () => {
  test('health answers 200 with the key and 401 without a valid one', async () => {
    const cases = [
      [{ apikey: anonKey }, 200],
      [{}, 401],
      [{ apikey: anonKey.slice(0, -2) + 'xx' }, 401],
    ];
    for (const [headers, status] of cases) {
      const res = await fetch(`${backendUrl}/auth/v1/health`, { headers });
      assert.equal(res.status, status, JSON.stringify(headers));
    }
  });
});

describe('auth: passwords and sessions', () => {
  test('sign-up gives a session and stores only a bcrypt hash', async () => {
    const { user, session, email, password } = await signedIn('signup');
    assert.ok(session.access_token && session.refresh_token);
    assert.equal(user.email, email);
    const claims = jwtPayload(session.access_token);
    assert.equal(claims.role, 'authenticated');
    assert.equal(claims.sub, user.id);
    assert.equal(claims.aal, 'aal1');
    assert.equal(claims.amr[0].method, 'password');
    const stored = sql("select encrypted_password from auth.users where id = :'id'", { id: user.id });
    assert.match(stored, /^\$2b\$/);
    assert.ok(!stored.includes(password));
  });

  test('sign-up and sign-in errors carry the server message and code', async () => {
    const { email, password } = await signedIn('errors');
    const c = client();
    const cases = [
      [() => c.auth.signInWithPassword({ email, password: 'not-it-at-all' }), 400, 'invalid_credentials',
        'Invalid login credentials'],
      [() => c.auth.signInWithPassword({ email: uniqueEmail('nobody'), password }), 400, 'invalid_credentials',
        'Invalid login credentials'],
      [() => c.auth.signUp({ email, password }), 422, 'user_already_exists', 'User already registered'],
      [() => c.auth.signUp({ email: uniqueEmail('weak'), password: '123' }), 422, 'weak_password',
        'Password should be at least 6 characters.'],
      [() => c.auth.signUp({ email: 'not an address', password }), 400, 'validation_failed',
        'Unable to validate email address: invalid format'],
    ];
    for (const [call, status, code, message] of cases) {
      const { error } = await call();
      assert.ok(error, message);
      assert.equal(error.status, status, message);
      assert.equal(error.code, code, message);
      assert.equal(error.message, message);
    }
    const { error } = await c.auth.signUp({ email: uniqueEmail('weak'), password: '123' });
    assert.deepEqual(error.reasons, ['length']);
  });

  test('password sign-in, refresh with rotation, events and sign-out', async () => {
    const { email, password } = await signedIn('sessions');
    const c = client();
    const events = [];
    c.auth.onAuthStateChange((event) => events.push(event));
    const { data, error } = await c.auth.signInWithPassword({ email, password });
    assert.equal(error, null);
    const first = data.session;

    const refreshed = await c.auth.refreshSession();
    assert.equal(refreshed.error, null);
    assert.notEqual(refreshed.data.session.refresh_token, first.refresh_token);
    assert.equal(jwtPayload(refreshed.data.session.access_token).session_id,
      jwtPayload(first.access_token).session_id);

    const { data: userData } = await c.auth.getUser();
    assert.equal(userData.user.email, email);

    const oldAccess = refreshed.data.session.access_token;
    const oldRefresh = refreshed.data.session.refresh_token;
    assert.equal((await c.auth.signOut()).error, null);
    const after = await client().auth.getUser(oldAccess);
    assert.ok(after.error, 'a signed-out token no longer reads the user');
    const reuse = await client().auth.refreshSession({ refresh_token: oldRefresh });
    assert.ok(reuse.error);
    assert.equal(reuse.error.code, 'refresh_token_not_found');
    await new Promise((r) => setTimeout(r, 50));
    for (const e of ['SIGNED_IN', 'TOKEN_REFRESHED', 'SIGNED_OUT']) assert.ok(events.includes(e), e);
  });

  test('user update: metadata merge and removal, password change', async () => {
    const { c, email, password } = await signedIn('update');
    const events = [];
    c.auth.onAuthStateChange((event) => events.push(event));
    let res = await c.auth.updateUser({ data: { full_name: 'Ann Lee', avatar_url: 'https://x/a.png' } });
    assert.equal(res.error, null);
    res = await c.auth.updateUser({ data: { phone_number: '555', avatar_url: null } });
    assert.deepEqual(res.data.user.user_metadata, { full_name: 'Ann Lee', phone_number: '555' });

    const same = await c.auth.updateUser({ password });
    assert.equal(same.error.code, 'same_password');
    assert.equal((await c.auth.updateUser({ password: 'second-pass-2' })).error, null);
    const other = client();
    assert.ok((await other.auth.signInWithPassword({ email, password })).error);
    assert.equal((await other.auth.signInWithPassword({ email, password: 'second-pass-2' })).error, null);
    await new Promise((r) => setTimeout(r, 50));
    assert.ok(events.includes('USER_UPDATED'));
  });
});

describe('auth: e-mailed links and codes', () => {
  test('password recovery by link with PKCE raises the recovery event', async () => {
    const { email } = await signedIn('recover');
    const c = client();
    const events = [];
    c.auth.onAuthStateChange((event) => events.push(event));
    const { error } = await c.auth.resetPasswordForEmail(email, { redirectTo: 'baltrune://auth/callback' });
    assert.equal(error, null);
    const mail = latestMail(email);
    assert.equal(mail.kind, 'recovery');
    const back = new URL(await locationOf(mail.link));
    assert.equal(`${back.protocol}//${back.host}${back.pathname}`, 'baltrune://auth/callback');
    const code = back.searchParams.get('code');
    const exchanged = await c.auth.exchangeCodeForSession(code);
    assert.equal(exchanged.error, null);
    assert.equal(exchanged.data.user.email, email);
    await new Promise((r) => setTimeout(r, 50));
    assert.ok(events.includes('PASSWORD_RECOVERY'), events.join());
    assert.equal((await c.auth.updateUser({ password: 'recovered-3' })).error, null);
    assert.equal((await client().auth.signInWithPassword({ email, password: 'recovered-3' })).error, null);

    // The link is good once.
    const again = await locationOf(mail.link);
    assert.match(again, /error_code=otp_expired/);
  });

  test('recovery for an unknown address answers the same and sends nothing', async () => {
    const email = uniqueEmail('unknown');
    assert.equal((await client().auth.resetPasswordForEmail(email)).error, null);
    assert.equal(latestMail(email), null);
  });

  test('one-time code by e-mail signs in; a wrong code does not', async () => {
    const { email } = await signedIn('otp');
    const c = client();
    assert.equal((await c.auth.signInWithOtp({ email, options: { shouldCreateUser: false } })).error, null);
    const code = codeIn(latestMail(email));
    const wrong = await c.auth.verifyOtp({ email, token: code === '000000' ? '111111' : '000000', type: 'email' });
    assert.equal(wrong.error.message, 'Token has expired or is invalid');
    const ok = await c.auth.verifyOtp({ email, token: code, type: 'email' });
    assert.equal(ok.error, null);
    assert.equal(ok.data.user.email, email);
    assert.equal(jwtPayload(ok.data.session.access_token).amr[0].method, 'otp');
  });
});

describe('auth: sign-in through a provider with PKCE', () => {
  async function providerCode(c, email) {
    const { data, error } = await c.auth.signInWithOAuth({
      provider: 'google',
      options: { redirectTo: 'baltrune://auth/callback', skipBrowserRedirect: true },
    });
    assert.equal(error, null);
    const toProvider = new URL(await locationOf(data.url));
    toProvider.searchParams.set('login_hint', email);
    const toCallback = await locationOf(toProvider.toString());
    const toApp = new URL(await locationOf(toCallback));
    assert.equal(toApp.protocol, 'baltrune:');
    return toApp.searchParams.get('code');
  }

  test('authorize answers a redirect and the code is exchanged once, with the right verifier only', async () => {
    const email = uniqueEmail('oauth');
    const c = client();
    const code = await providerCode(c, email);

    // A wrong verifier is refused, and the code is spent by the attempt.
    const exchange = (verifier) => fetch(`${backendUrl}/auth/v1/token?grant_type=pkce`, {
      method: 'POST',
      headers: { apikey: anonKey, 'content-type': 'application/json' },
      body: JSON.stringify({ auth_code: code, code_verifier: verifier }),
    });
    const wrong = await exchange('x'.repeat(43));
    assert.equal(wrong.status, 403);
    assert.equal((await wrong.json()).code, 'bad_code_verifier');
    const late = await c.auth.exchangeCodeForSession(code);
    assert.equal(late.error.code, 'flow_state_not_found');

    const code2 = await providerCode(c, email);
    const ok = await c.auth.exchangeCodeForSession(code2);
    assert.equal(ok.error, null);
    assert.equal(ok.data.user.email, email);
    assert.equal(ok.data.user.app_metadata.provider, 'google');
    assert.equal(jwtPayload(ok.data.session.access_token).amr[0].method, 'oauth');
  });

  test('an unknown provider is refused', async () => {
    const res = await fetch(`${backendUrl}/auth/v1/authorize?provider=myspace&code_challenge=x&code_challenge_method=s256`,
      { redirect: 'manual' });
    assert.equal(res.status, 400);
    assert.equal((await res.json()).code, 'validation_failed');
  });
});

describe('auth: TOTP second factor', () => {
  test('enrol, challenge, verify to aal2, levels, replay refused, unenrol', async () => {
    const { c, email, password } = await signedIn('mfa');
    const enrolled = await c.auth.mfa.enroll({ factorType: 'totp', friendlyName: 'Authenticator app', issuer: 'Baltrune' });
    assert.equal(enrolled.error, null);
    const { id: factorId, totp: { secret, uri } } = enrolled.data;
    assert.match(uri, /^otpauth:\/\/totp\/Baltrune:/);
    assert.match(uri, /[?&]issuer=Baltrune(&|$)/);
    assert.ok(uri.includes(`secret=${secret}`));

    const conflict = await c.auth.mfa.enroll({ factorType: 'totp', friendlyName: 'Authenticator app' });
    assert.equal(conflict.error.code, 'mfa_factor_name_conflict');

    let listed = await c.auth.mfa.listFactors();
    assert.equal(listed.data.all.find((f) => f.id === factorId).status, 'unverified');

    const ch = await c.auth.mfa.challenge({ factorId });
    assert.equal(ch.error, null);
    const bad = await c.auth.mfa.verify({ factorId, challengeId: ch.data.id, code: totp(secret, 5) });
    assert.equal(bad.error.code, 'mfa_verification_failed');
    const code = totp(secret);
    const ok = await c.auth.mfa.verify({ factorId, challengeId: ch.data.id, code });
    assert.equal(ok.error, null);
    assert.equal(jwtPayload(ok.data.access_token).aal, 'aal2');
    assert.deepEqual(jwtPayload(ok.data.access_token).amr.map((m) => m.method), ['password', 'totp']);
    let level = await c.auth.mfa.getAuthenticatorAssuranceLevel();
    assert.equal(level.data.currentLevel, 'aal2');
    listed = await c.auth.mfa.listFactors();
    assert.deepEqual(listed.data.totp.map((f) => f.id), [factorId]);

    // A fresh password sign-in is aal1 and needs the second factor next.
    const second = client();
    await second.auth.signInWithPassword({ email, password });
    level = await second.auth.mfa.getAuthenticatorAssuranceLevel();
    assert.deepEqual([level.data.currentLevel, level.data.nextLevel], ['aal1', 'aal2']);
    const early = await second.auth.mfa.unenroll({ factorId });
    assert.equal(early.error.code, 'insufficient_aal');
    const ch2 = await second.auth.mfa.challenge({ factorId });
    const replay = await second.auth.mfa.verify({ factorId, challengeId: ch2.data.id, code });
    assert.equal(replay.error.code, 'mfa_verification_failed', 'a code is good once');
    const ok2 = await second.auth.mfa.verify({ factorId, challengeId: ch2.data.id, code: totp(secret, 1) });
    assert.equal(ok2.error, null);
    assert.equal((await second.auth.mfa.unenroll({ factorId })).error, null);
    listed = await second.auth.mfa.listFactors();
    assert.equal(listed.data.all.length, 0);
  });
});
