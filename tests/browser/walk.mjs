// Walks the account-recovery page in Chromium: the reset road of a panel
// account (the code read from the notification spool), the same pages for
// an unknown name, and the first page of a team user's invitation.
import { chromium } from 'playwright-core';
import { readdirSync, readFileSync } from 'node:fs';
import assert from 'node:assert/strict';

const url = process.env.ORVANE_URL;
const root = process.env.ORVANE_ROOT_DIR;
const spool = `${root}/var/orvane/notifications`;

function latestCode(user) {
  let code = '';
  let files = [];
  try { files = readdirSync(spool).sort(); } catch { return ''; }
  for (const f of files) {
    const n = JSON.parse(readFileSync(`${spool}/${f}`, 'utf8'));
    const a = n.constructor_args || {};
    if (a.user === user && a.seccode) code = a.seccode;
  }
  return code;
}

const pageName = (page) => page.locator('main').getAttribute('data-page');
const noticeId = async (page) => (await page.locator('.notice').count()) ? page.locator('.notice').first().getAttribute('id') : '';

async function start(page, user) {
  await page.goto(`${url}/acctrevive`);
  assert.equal(await pageName(page), 'start');
  await page.getByLabel('Account name').fill(user);
  await page.locator('#reset_submit').click();
}

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  // The reset road of a panel account.
  let ctx = await browser.newContext();
  let page = await ctx.newPage();
  await start(page, 'alice');
  assert.equal(await pageName(page), 'puzzle');
  assert.match(await page.locator('#puzzle_address').innerText(), /^a.*@.*\.net$/);
  await page.getByLabel('Complete contact address').fill('alice@example.net');
  await page.locator('#puzzle_submit').click();
  assert.equal(await pageName(page), 'confirm');
  const code = latestCode('alice');
  assert.match(code, /^[0-9]{10}$/, 'a code is spooled for alice');
  await page.getByLabel('Security code').fill(code);
  await page.locator('#seccode_submit').click();
  assert.equal(await pageName(page), 'acctrevive_password');
  await page.getByLabel('New password', { exact: true }).fill('Sunny-Orchard-42');
  await page.getByLabel('Confirm the new password').fill('Sunny-Orchard-42');
  await page.locator('#password_submit').click();
  assert.equal(await pageName(page), 'acctrevive_success');
  assert.match(readFileSync(`${root}/etc/shadow`, 'utf8'), /^alice:\$6\$/m, 'the shadow file holds a new hash');
  await ctx.close();

  // An unknown name walks the same pages, and nothing is sent.
  const walk = async (user) => {
    ctx = await browser.newContext();
    page = await ctx.newPage();
    const seen = [];
    await start(page, user);
    seen.push(`${await pageName(page)}/${await noticeId(page)}`);
    await page.getByLabel('Complete contact address').fill('nobody@example.invalid');
    await page.locator('#puzzle_submit').click();
    seen.push(`${await pageName(page)}/${await noticeId(page)}`);
    await ctx.close();
    return seen;
  };
  const spooled = readdirSync(spool).length;
  assert.deepEqual(await walk('nosuchuser'), await walk('alice'));
  assert.deepEqual(await walk('nosuch@alice.test'), ['puzzle/puzzle', 'puzzle/puzzle_wrong']);
  assert.equal(readdirSync(spool).length, spooled, 'wrong answers send nothing');

  // The invitation link of a team user opens the set-password page.
  ctx = await browser.newContext();
  page = await ctx.newPage();
  await page.goto(`${url}/invitation?user=carol%40alice.test&cookie=${process.env.ORVANE_INVITE_TOKEN}&account_type=team_user`);
  assert.equal(await pageName(page), 'invitation_password');
  assert.match(await page.locator('#strength_hint').innerText(), /strength/);
  await ctx.close();
} finally {
  await browser.close();
}
console.log('walk: reset road, unknown names and invitation link passed');
