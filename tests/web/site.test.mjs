// The installable site (build-web/site/) on a static host, under a path of
// its own as on any host: Chromium finds it installable on a phone; after one
// visit its service worker keeps it, so that it flies with no network; a new
// build put in its place is what the next visit shows, and the old cache is
// gone. And the one-file page registers no worker and links no manifest,
// from disk or from a host. Every case but the installability runs in
// Chromium and in Firefox.
//
//   LORENZ_WEB_PAGE=build-web/lorenz-flight.html LORENZ_WEB_SITE=build-web/site \
//   LORENZ_WEB_MAKE_SITE=web/site/make-site.cmake LORENZ_WEB_ICONS=packaging/icons \
//     node --test tests/web/site.test.mjs
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {BROWSER_NAME, CASE_TIMEOUT, DESKTOP, IN_FIREFOX, PHONE_LANDSCAPE, START_POSE, WAIT, chromiumOnly, focusView,
        holdKeysUntil, launch, openProgram, pageFile, pageUrl, poses, shots, waitForCaption,
        waitUntil} from './harness.mjs';
import {StaticHost} from './static_host.mjs';

const site = process.env.LORENZ_WEB_SITE;
assert.ok(site && fs.existsSync(path.join(site, 'index.html')), 'LORENZ_WEB_SITE names the built site folder');
const WORKER = 'service-worker.js';
// Any path of a host will do; not its root.
const PREFIX = '/some/path/lorenz-flight/';

// The site's files but the worker, which the browser keeps itself.
const siteFiles = (folder) => fs.readdirSync(folder).filter((name) => name !== WORKER).sort();
const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

// The program flies: its caption comes, and C prints the start pose.
async function flies({page, lines, errors}) {
  await waitForCaption(page);
  await focusView(page);
  await holdKeysUntil(page, ['c'], () => poses(lines).length > 0, 'a printed pose');
  assert.equal(poses(lines)[0].text, START_POSE);
  assert.deepEqual(errors, []);
}

function controlled(page) {
  return waitUntil(() => page.evaluate(() => navigator.serviceWorker.controller !== null), WAIT,
                   'a service worker to control the page');
}

const cacheNames = (page) => page.evaluate(() => caches.keys());

// What the worker's cache holds: address -> SHA-256 of the content.
function cachedFiles(page) {
  return page.evaluate(async () => {
    const [name, ...others] = await caches.keys();
    if (others.length) throw new Error(`more than one cache: ${[name, ...others]}`);
    const cache = await caches.open(name);
    const found = {};
    for (const request of await cache.keys()) {
      const digest = await crypto.subtle.digest('SHA-256', await (await cache.match(request)).arrayBuffer());
      found[request.url] = [...new Uint8Array(digest)].map((byte) => byte.toString(16).padStart(2, '0')).join('');
    }
    return found;
  });
}

// A PNG's width and height, from its header.
function pngSize(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10], 'a PNG file');
  return `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`;
}

// The network is gone: the host, and in Chromium the page's own network too.
// Chromium's offline mode alone would not do: the worker's own requests
// still reach the host through it.
async function goOffline(page, host) {
  await host.stop();
  if (!IN_FIREFOX) await page.setOfflineMode(true);
}

// A second build of the site, with one file changed: the page says so in
// its help. Made by the site's own build step (web/site/make-site.cmake)
// into a scratch folder.
function makeSite(pageText, folder) {
  fs.mkdirSync(folder);
  const page = path.join(folder, 'lorenz-flight.html');
  fs.writeFileSync(page, pageText);
  const output = path.join(folder, 'site');
  execFileSync(process.env.CMAKE || 'cmake', [`-DPAGE=${page}`, `-DICONS=${process.env.LORENZ_WEB_ICONS}`,
                                               `-DOUTPUT=${output}`, '-P', process.env.LORENZ_WEB_MAKE_SITE]);
  return output;
}
const HELP_LINE = '<div>? shows this again.</div>';
const SECOND_BUILD = '(The second build.)';
const helpText = (page) => page.$eval('#hint', (hint) => hint.textContent);

// One browser for all the cases, each on a host of its own: an origin of
// its own, with its own worker and caches.
let browser;
const hosts = [];
async function host(folder = site) {
  hosts.push(await StaticHost.start(folder, PREFIX));
  return hosts.at(-1);
}
before(async () => { browser = await launch(); });
after(async () => {
  await browser?.close();
  await Promise.all(hosts.map((each) => each.stop()));
});

describe(`the installable site in ${BROWSER_NAME}`, {timeout: 4 * CASE_TIMEOUT}, () => {
  test('the site weighs no more than the one-file page, its icons and 10 KB', () => {
    const size = (folder, names) => names.reduce((sum, name) => sum + fs.statSync(path.join(folder, name)).size, 0);
    const names = fs.readdirSync(site);
    const icons = size(site, names.filter((name) => name.endsWith('.png')));
    const limit = fs.statSync(pageFile).size + icons + 10 * 1024;
    assert.ok(size(site, names) <= limit, `${size(site, names)} bytes, more than ${limit}`);
  });

  test('a phone finds it installable: full screen, landscape, black, with its icons, under any path of a host',
       chromiumOnly('the DevTools protocol\'s installability check', {timeout: CASE_TIMEOUT}), async () => {
    const served = await host();
    const {page, errors} = await openProgram(browser, PHONE_LANDSCAPE, {url: served.url});
    const session = await page.createCDPSession();
    assert.deepEqual((await session.send('Page.getInstallabilityErrors')).installabilityErrors, []);

    const manifestUrl = new URL('manifest.webmanifest', served.url).href;
    assert.equal(await page.$eval('link[rel="manifest"]', (link) => link.href), manifestUrl);
    const manifest = await (await fetch(manifestUrl)).json();
    assert.equal(manifest.name, 'Lorenz Flight');
    assert.ok(manifest.short_name && manifest.short_name.length <= 12, `a short name: ${manifest.short_name}`);
    assert.equal(manifest.display, 'fullscreen');
    assert.equal(manifest.orientation, 'landscape');
    assert.equal(manifest.background_color, '#000000');
    assert.equal(manifest.theme_color, '#000000');
    for (const field of ['start_url', 'scope']) {
      assert.equal(new URL(manifest[field], manifestUrl).href, served.url, `${field} is the site's folder`);
    }
    // Every icon is there, a PNG of the size the manifest gives: 192 and
    // 512 pixels, and a maskable one.
    const icons = [];
    for (const icon of manifest.icons) {
      const response = await fetch(new URL(icon.src, manifestUrl));
      assert.equal(response.status, 200, `${icon.src} is served`);
      assert.equal(response.headers.get('content-type'), icon.type);
      assert.equal(pngSize(Buffer.from(await response.arrayBuffer())), icon.sizes, icon.src);
      icons.push(`${icon.sizes} ${icon.purpose || 'any'}`);
    }
    assert.deepEqual(icons.sort(), ['192x192 any', '512x512 any', '512x512 maskable']);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('after one visit a worker keeps every file of the site; with the network gone a reload flies',
       {timeout: CASE_TIMEOUT}, async () => {
    const served = await host();
    const {page, lines, errors} = await openProgram(browser, DESKTOP, {url: served.url});
    await controlled(page);
    // The very files of the build and the icons its manifest names, the page
    // also under the folder's own address, which the installed app opens.
    const manifest = JSON.parse(fs.readFileSync(path.join(site, 'manifest.webmanifest')));
    const content = (name) => {
      const file = path.join(site, name);
      return fs.existsSync(file) ? sha256(fs.readFileSync(file)) : `${name} is missing from the site`;
    };
    const expected = {[served.url]: content('index.html')};
    for (const name of [...siteFiles(site), ...manifest.icons.map((icon) => icon.src)]) {
      expected[served.url + name] = content(name);
    }
    assert.deepEqual(await cachedFiles(page), expected);
    // Nothing but the site's own files was asked for.
    const ownPaths = new Set([PREFIX, PREFIX + WORKER, ...siteFiles(site).map((name) => PREFIX + name)]);
    assert.deepEqual(served.requests.filter((asked) => !ownPaths.has(asked)), []);

    await goOffline(page, served);
    for (const [url, shot] of [[served.url, 'site_offline'], [served.url + 'index.html', 'site_offline_index']]) {
      lines.length = 0;
      await page.goto(url);
      await flies({page, lines, errors});
      await page.screenshot({path: path.join(shots, `${shot}.png`)});
    }
    await page.close();
  });

  test('a new build put in place of the old is what the next visit shows, and the old cache is gone',
       {timeout: CASE_TIMEOUT}, async () => {
    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'lorenz-site-'));
    try {
      const onePage = fs.readFileSync(pageFile, 'utf8');
      assert.ok(onePage.includes(HELP_LINE));
      // A build of the same page is the same site: its visitors fetch nothing anew.
      const same = makeSite(onePage, path.join(scratch, 'same'));
      assert.equal(fs.readFileSync(path.join(same, WORKER), 'utf8'), fs.readFileSync(path.join(site, WORKER), 'utf8'));
      const secondPage = onePage.replace(HELP_LINE, HELP_LINE.replace('</div>', ` ${SECOND_BUILD}</div>`));
      const second = makeSite(secondPage, path.join(scratch, 'second'));
      assert.deepEqual(siteFiles(second).filter((name) => !fs.readFileSync(path.join(second, name))
        .equals(fs.readFileSync(path.join(site, name)))), ['index.html'], 'one file changed');

      const served = await host(site);
      const {page, lines, errors} = await openProgram(browser, DESKTOP, {url: served.url});
      await controlled(page);
      const [firstCache] = await cacheNames(page);
      served.folder = second;
      // The visit after the update still shows the build it keeps, and
      // meanwhile the worker of the new build takes over.
      await page.reload();
      assert.ok(!(await helpText(page)).includes(SECOND_BUILD), 'the kept build is shown first');
      let newCache = null;
      await waitUntil(async () => {
        const names = await cacheNames(page);
        newCache = names.length === 1 && names[0] !== firstCache ? names[0] : null;
        return newCache !== null;
      }, WAIT, `the new build's cache alone, in place of ${firstCache}`);
      // The next visit shows the new build, and it flies.
      lines.length = 0;
      await page.reload();
      assert.ok((await helpText(page)).includes(SECOND_BUILD), 'the new build is shown');
      await flies({page, lines, errors});
      await page.screenshot({path: path.join(shots, 'site_second_build.png')});
      assert.deepEqual(await cacheNames(page), [newCache]);
      await page.close();
    } finally {
      fs.rmSync(scratch, {recursive: true, force: true});
    }
  });
});

describe(`the one-file page in ${BROWSER_NAME}`, {timeout: 3 * CASE_TIMEOUT}, () => {
  let served;
  before(async () => { served = await host(path.dirname(pageFile)); });

  // Counts the worker registrations the page asks for, where the browser
  // offers service workers at all.
  const countRegistrations = (page) => page.evaluateOnNewDocument(() => {
    window.registrations = 0;
    if (!window.ServiceWorkerContainer) return;
    const register = ServiceWorkerContainer.prototype.register;
    ServiceWorkerContainer.prototype.register = function(...options) {
      window.registrations += 1;
      return register.apply(this, options);
    };
  });

  const PLACES = [{from: 'from disk', url: () => pageUrl},
                  {from: 'from a host', url: () => served.url + path.basename(pageFile), served: true}];
  for (const {from, url, served: fromHost} of PLACES) {
    test(`${from}, it flies with no page error, registering no worker and linking no manifest`,
         {timeout: CASE_TIMEOUT}, async () => {
      const program = await openProgram(browser, DESKTOP, {url: url(), prepare: countRegistrations});
      await flies(program);
      const {page} = program;
      assert.equal(await page.evaluate(() => window.registrations), 0);
      assert.equal(await page.evaluate(() => document.querySelector('link[rel="manifest"]')?.href ?? null), null);
      if (fromHost) {
        assert.equal(await page.evaluate(async () => (await navigator.serviceWorker.getRegistrations()).length), 0);
      }
      await program.page.close();
    });
  }
});
