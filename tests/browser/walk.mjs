// Walks the account-recovery page in Chromium: the reset road of a panel
// account and of a sub-account (each code read from the notification spool),
// the same pages for unknown names, and a first password set through the
// invitation link that the sub-account store queued.
import { chromium } from 'playwright-core';
import { readdirSync, readFileSync } from 'node:fs';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';

const url = process.env.ORVANE_URL;
const root = process.env.ORVANE_ROOT_DIR;
const spool = `${root}/var/orvane/notifications`;

// The named value `key` of the last spooled notice for `user` ('' when none).
function latest(user, key) {
  let value = '';
  let files = [];
  try { files = readdirSync(spool).sort(); } catch { return ''; }
  for (const f of files) {
    const a = JSON.parse(readFileSync(`${spool}/${f}`, 'utf8')).constructor_args || {};
    if (a.user === user && a[key]) value = a[key];
  }
  return value;
}

const shadowHash = (user) => (readFileSync(`${root}/etc/shadow`, 'utf8').match(new RegExp(`^${user}:([^:]*):`, 'm')) || [])[1];
const mailHash = (local) => (readFileSync(`${root}/home/alice/etc/alice.test/shadow`, 'utf8').match(new RegExp(`^${local}:([^:]*):`, 'm')) || [])[1];
const rowHash = (user) => execFileSync('sqlite3', [`${root}/home/alice/.subaccounts/store.sqlite`,
  `select password_hash from users where username = '${user}'`], { encoding: 'utf8' }).trim();

const pageName = (page) => page.locator('main').getAttribute('data-page');
const noticeId = async (page) => (await page.locator('.notice').count()) ? page.locator('.notice').first().getAttribute('id') : '';

async function start(page, user) {
  await page.goto(`${url}/acctrevive`);
  assert.equal(await pageName(page), 'start');
  await page.getByLabel('Account name').fill(user);
  await page.locator('#reset_submit').click();
}

async function setPassword(page, pageName_, password) {
  assert.equal(await pageName(page), pageName_);
  await page.getByLabel('New password', { exact: true }).fill(password);
  await page.getByLabel('Confirm the new password').fill(password);
  await page.locator('#password_submit').click();
}

// The whole reset road for `user`, whose contact address is `contact`.
async function reset(browser, user, contact, password) {
  const ctx = await browser.newContext();
  const page = await ctx.newPage();
  await start(page, user);
  assert.equal(await pageName(page), 'puzzle');
  assert.equal(await page.locator('#puzzle_user').innerText(), user);
  await page.getByLabel('Complete contact address').fill(contact);
  await page.locator('#puzzle_submit').click();
  assert.equal(await pageName(page), 'confirm');
  const code = latest(user, 'seccode');
  assert.match(code, /^[0-9]{10}$/, `a code is spooled for ${user}`);
  await page.getByLabel('Security code').fill(code);
  await page.locator('#seccode_submit').click();
  await setPassword(page, 'acctrevive_password', password);
  assert.equal(await pageName(page), 'acctrevive_success');
  const services = await page.locator('#services li').allInnerTexts();
  await ctx.close();
  return services;
}

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  // A panel account: the shadow file gets a new hash.
  const aliceBefore = shadowHash('alice');
  await reset(browser, 'alice', 'alice@example.net', 'Sunny-Orchard-42');
  assert.match(shadowHash('alice'), /^\$6\$/, 'the shadow file holds a new hash');
  assert.notEqual(shadowHash('alice'), aliceBefore);

  // A sub-account with mail and FTP: its row in the owner's store and its
  // mail password change, and the page lists its services.
  const bobBefore = rowHash('bob');
  const bobMailBefore = mailHash('bob');
  const bobServices = await reset(browser, 'bob@alice.test', 'bob.owner@example.org', 'Quiet-Meadow-57');
  assert.notEqual(rowHash('bob'), bobBefore, 'the sub-account store holds a new hash');
  assert.match(mailHash('bob'), /^\$6\$/);
  assert.notEqual(mailHash('bob'), bobMailBefore, 'the mail account has the new password');
  assert.deepEqual(bobServices, ['Sub-account', 'Email', 'FTP']);
  assert.equal(latest('bob@alice.test', 'services').length, 3, 'the owner is told of the change');

  // Unknown names walk the same pages as a known one, and nothing is sent.
  const walk = async (user) => {
    const ctx = await browser.newContext();
    const page = await ctx.newPage();
    const seen = [];
    await start(page, user);
    seen.push(`${await pageName(page)}/${await noticeId(page)}`);
    await page.getByLabel('Complete contact address').fill('nobody@example.invalid');
    await page.locator('#puzzle_submit').click();
    seen.push(`${await pageName(page)}/${await noticeId(page)}`);
    await page.getByLabel('Complete contact address').fill('');
    await page.locator('#answer').evaluate((e) => e.removeAttribute('required'));
    await page.locator('#puzzle_submit').click();
    seen.push(`${await pageName(page)}/${await noticeId(page)}`);
    await ctx.close();
    return seen;
  };
  const spooled = readdirSync(spool).length;
  const known = await walk('alice');
  assert.deepEqual(known, ['puzzle/puzzle', 'puzzle/puzzle_wrong', 'puzzle/puzzle_empty']);
  for (const name of ['nosuchuser', 'nosuch@alice.test', 'someone@unhosted.test'])
    assert.deepEqual(await walk(name), known, name);
  assert.equal(readdirSync(spool).length, spooled, 'wrong answers send nothing');

  // The invitation link that create_user queued for dora: a first password.
  const link = latest('dora@alice.test', 'link');
  assert.match(link, /^\/invitation\?user=dora%40alice\.test&cookie=\w+$/);
  const doraBefore = rowHash('dora');
  const ctx = await browser.newContext();
  const page = await ctx.newPage();
  await page.goto(`${url}${link}`);
  assert.match(await page.locator('#strength_hint').innerText(), /strength/);
  await setPassword(page, 'invitation_password', 'Bright-Harbour-63');
  assert.equal(await pageName(page), 'invitation_success');
  assert.notEqual(rowHash('dora'), doraBefore, 'the invited sub-account has its first password');
  await page.goto(`${url}${link}`);
  assert.equal(await pageName(page), 'invitation_failure', 'the link works once');
  await ctx.close();
} finally {
  await browser.close();
}
console.log('walk: reset road of a panel account and a sub-account, unknown names and an invitation passed');
