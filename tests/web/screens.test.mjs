// The page on each kind of screen: a desktop without touch, a dense screen,
// and in Chromium's device emulation a phone in landscape and in portrait
// and a tablet (Firefox runs the desktop's and the dense screen's cases).
// The view takes the screen, the page never scrolls, the buttons are there
// to be touched (or not at all), and the canvas buffer follows the screen's
// density with the same picture, only sharper.
//
//   LORENZ_WEB_PAGE=build-web/lorenz-flight.html node --test tests/web/screens.test.mjs
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {BROWSER_NAME, CASE_TIMEOUT, DESKTOP, FLIGHT_BUTTONS, PHONE_LANDSCAPE, PHONE_PORTRAIT, START_POSE, TABLET,
        WAIT, button, captureAtFlow, caption, chromiumOnly, focusView, holdKeysUntil, launch, openProgram, pageUrl,
        poses, shots, waitForCaption, waitUntil} from './harness.mjs';
import {measure, readPng} from './picture.mjs';

const MAX_PIXEL_DENSITY = 2;

// Where things are on the page, in CSS pixels.
function layout(page) {
  return page.evaluate((labels) => {
    const box = (element) => {
      const {x, y, width, height} = element.getBoundingClientRect();
      return {x, y, width, height, shown: element.checkVisibility()};
    };
    const canvas = document.getElementById('canvas');
    return {
      window: {width: innerWidth, height: innerHeight},
      scroll: {width: document.scrollingElement.scrollWidth, height: document.scrollingElement.scrollHeight},
      view: box(canvas), buffer: {width: canvas.width, height: canvas.height},
      caption: box(document.getElementById('caption')), output: box(document.getElementById('output')),
      buttons: Object.fromEntries(labels.map((label) => [label, box(document.querySelector(`button[aria-label="${label}"]`))])),
      corner: [...document.querySelectorAll('#corner button')].map(box).filter((b) => b.shown),
      help: box(document.getElementById('hint')),
      keysHelp: box(document.querySelector('.keys-help')), buttonsHelp: box(document.querySelector('.buttons-help')),
    };
  }, Object.keys(FLIGHT_BUTTONS));
}

const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

// The buffer once the program has taken the view's size at the screen's
// density, up to 2.
async function waitForDenseBuffer(page, viewport) {
  const density = Math.min(viewport.deviceScaleFactor || 1, MAX_PIXEL_DENSITY);
  await waitUntil(async () => {
    const {view, buffer} = await layout(page);
    return buffer.width === Math.round(view.width * density) && buffer.height === Math.round(view.height * density);
  }, WAIT, 'the buffer at the screen\'s density');
}

// The layout a touch screen must have, whatever its size and orientation.
function checkTouchLayout(name, viewport, found) {
  const {window, view, buttons, corner} = found;
  const report = JSON.stringify(found);
  assert.ok(view.width >= 0.95 * window.width && view.height >= 0.8 * window.height, `${name}: view share ${report}`);
  assert.ok(found.scroll.width <= window.width && found.scroll.height <= window.height, `${name}: scrolls ${report}`);
  const boxes = Object.entries(buttons);
  for (const [label, b] of boxes) {
    assert.ok(b.shown, `${name}: ${label} shown`);
    assert.ok(b.width >= 44 && b.height >= 44, `${name}: ${label} at least 44 x 44: ${JSON.stringify(b)}`);
    assert.ok(b.x >= 0 && b.y >= view.y && b.x + b.width <= window.width && b.y + b.height <= window.height,
              `${name}: ${label} on the view: ${JSON.stringify(b)}`);
    for (const [other, o] of [...boxes, ...corner.map((c, i) => [`corner button ${i}`, c])]) {
      if (other !== label) assert.ok(!overlap(b, o), `${name}: ${label} clear of ${other}`);
    }
    // Two thumbs in landscape: every button near the left or right edge.
    if (viewport.isLandscape) {
      const centre = b.x + b.width / 2;
      assert.ok(centre <= 200 || centre >= window.width - 200, `${name}: ${label} within a thumb's reach`);
    }
  }
  assert.ok(corner.length >= 1 && corner.every((c) => c.width >= 44 && c.height >= 44), `${name}: corner buttons`);
}

// Phones and tablets are Chromium's device emulation: a mobile viewport with
// a touch screen (pointer: coarse, touch points) and touch input. Firefox's
// driver sets the window's size and density only.
const EMULATION = 'phones and tablets come from Chromium\'s device emulation';

describe(`the page on each kind of screen, in ${BROWSER_NAME}`, {timeout: 10 * CASE_TIMEOUT}, () => {
  let browser;
  before(async () => { browser = await launch(); });
  after(async () => { await browser?.close(); });

  test('a desktop without touch: no buttons, the keys as before, the view filling the window from the start',
       {timeout: CASE_TIMEOUT}, async () => {
    const {page, lines, errors} = await openProgram(browser, DESKTOP);
    // The sizes of the frames the program draws, from the first it can be
    // seen drawing on.
    await page.evaluate(() => {
      window.frameSizes = [];
      Module.onFrameDrawn = () => window.frameSizes.push([canvas.width, canvas.height]);
    });
    let found = await layout(page);
    const room = {width: DESKTOP.width, height: DESKTOP.height - found.caption.height};
    assert.deepEqual([found.view.x, found.view.y, found.view.width, found.view.height],
                     [0, found.caption.height, room.width, room.height], 'the view takes the window below the caption');
    await waitUntil(() => page.evaluate(() => window.frameSizes.length >= 3), WAIT, 'three frames');
    const sizes = await page.evaluate(() => window.frameSizes);
    assert.deepEqual(sizes.slice(1), sizes.slice(1).map(() => [room.width, room.height]),
                     `every frame from the second on fills the view: ${JSON.stringify(sizes)}`);
    found = await layout(page);
    for (const [label, b] of Object.entries(found.buttons)) assert.ok(!b.shown, `no ${label} button`);
    assert.ok(found.help.shown && found.keysHelp.shown && !found.buttonsHelp.shown, 'the help names the keys');

    // The keys, once the view has the focus; the help goes.
    await focusView(page);
    assert.ok(!(await layout(page)).help.shown, 'the help went at the click');
    await holdKeysUntil(page, ['c'], () => poses(lines).length > 0, 'a print');
    const opacity = (value) => async () => (await page.$eval('#output', (o) => getComputedStyle(o).opacity)) === value;
    await waitUntil(opacity('1'), WAIT, 'the output to show');
    assert.equal(poses(lines)[0].text, START_POSE);
    // The output lies over the view and takes none of its room.
    found = await layout(page);
    assert.ok(found.output.shown && overlap(found.output, found.view), 'the output is shown over the view');
    assert.deepEqual([found.view.width, found.view.height], [room.width, room.height]);
    assert.deepEqual(found.buffer, room);
    // "?" brings the help back (the keys keep the focus); a key takes it away.
    await page.click('#help-button');
    assert.ok((await layout(page)).help.shown, 'the help is back');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'canvas');
    await page.keyboard.press('Shift');
    assert.ok(!(await layout(page)).help.shown, 'the help went at the key');
    // The output fades once the program falls silent.
    await waitUntil(opacity('0'), WAIT, 'the output to fade');
    assert.deepEqual(errors, []);
    await page.close();
  });

  for (const [name, viewport] of [['a phone in landscape', PHONE_LANDSCAPE], ['a phone in portrait', PHONE_PORTRAIT],
                                  ['a tablet', TABLET]]) {
    test(`${name}: the view takes the screen, the buttons are there to touch, the buffer is dense`,
         chromiumOnly(EMULATION, {timeout: CASE_TIMEOUT}), async () => {
      const {page, errors} = await openProgram(browser, viewport);
      await waitForCaption(page);
      await waitForDenseBuffer(page, viewport);
      const found = await layout(page);
      checkTouchLayout(name, viewport, found);
      assert.ok(found.help.shown && found.buttonsHelp.shown && !found.keysHelp.shown, 'the help names the buttons');
      // The help goes at the first touch, and comes back from "?".
      const brake = await page.$(button('Brake'));
      await brake.tap();
      assert.ok(!(await layout(page)).help.shown, 'the help went at the touch');
      await (await page.$('#help-button')).tap();
      assert.ok((await layout(page)).help.shown, 'the help is back');
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test('turning a phone: the buffer follows through the program\'s resize and the program draws on',
       chromiumOnly(EMULATION, {timeout: CASE_TIMEOUT}), async () => {
    const {page, errors} = await openProgram(browser, PHONE_LANDSCAPE);
    await waitForCaption(page);
    await waitForDenseBuffer(page, PHONE_LANDSCAPE);
    await page.setViewport(PHONE_PORTRAIT);
    await waitForDenseBuffer(page, PHONE_PORTRAIT);
    checkTouchLayout('turned to portrait', PHONE_PORTRAIT, await layout(page));
    const picture = measure(await captureAtFlow(page, 0, 'turned_to_portrait'));
    assert.equal(picture.pixels, 2 * 393 * 2 * (851 - (await layout(page)).caption.height));
    assert.ok(picture.lit >= picture.pixels / 200, `still drawing glows (${picture.lit})`);
    const before = await caption(page);
    await waitUntil(async () => (await caption(page)) !== before, WAIT, 'the caption to refresh');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('on a density-2 screen the buffer is twice the CSS size, and the picture scaled down is density 1\'s',
       {timeout: 2 * CASE_TIMEOUT}, async () => {
    const pictures = {};
    for (const density of [1, 2]) {
      const {page, errors} = await openProgram(browser, {width: 400, height: 300, deviceScaleFactor: density});
      const captionHeight = (await layout(page)).caption.height;
      await page.setViewport({width: 400, height: 250 + captionHeight, deviceScaleFactor: density});
      await waitForDenseBuffer(page, {deviceScaleFactor: density});
      assert.deepEqual((await layout(page)).buffer, {width: 400 * density, height: 250 * density});
      const name = `density_${density}`;
      await captureAtFlow(page, 1.5, name);
      assert.deepEqual(errors, []);
      await page.close();
      pictures[density] = path.join(shots, `${name}.png`);
    }
    const scaled = path.join(shots, 'density_2_scaled_down.png');
    execFileSync('/usr/bin/convert', [pictures[2], '-filter', 'box', '-resize', '50%', scaled]);
    const one = measure(readPng(pictures[1]));
    const two = measure(readPng(scaled));
    const report = JSON.stringify({one, two});
    assert.equal(two.pixels, one.pixels);
    // The same cloud, drawn from the same flow time give or take a frame: as
    // much of it lit, its glows as large and as soft, in the same place.
    assert.ok(Math.abs(two.litShare - one.litShare) <= 0.15 * one.litShare, `lit share: ${report}`);
    assert.ok(Math.abs(two.largestBlob.size - one.largestBlob.size) <= 0.25 * one.largestBlob.size,
              `largest glow: ${report}`);
    assert.ok(Math.abs(two.partlyLitShare - one.partlyLitShare) <= 0.1, `soft rims: ${report}`);
    assert.ok(Math.hypot(two.centroid.x - one.centroid.x, two.centroid.y - one.centroid.y) <= 8, `centre: ${report}`);
  });

  test('the full-screen button takes the page full screen and back, and is hidden without the Fullscreen API',
       {timeout: CASE_TIMEOUT}, async () => {
    const {page, errors} = await openProgram(browser, DESKTOP);
    await waitForCaption(page);
    assert.ok(await page.$eval('#fullscreen-button', (b) => b.checkVisibility()));
    await page.click('#fullscreen-button');
    await waitUntil(() => page.evaluate(() => document.fullscreenElement === document.documentElement), WAIT,
                    'full screen');
    await page.click('#fullscreen-button');
    await waitUntil(() => page.evaluate(() => document.fullscreenElement === null), WAIT, 'the window again');
    assert.deepEqual(errors, []);
    await page.close();

    const bare = await browser.newPage();
    await bare.evaluateOnNewDocument(() => {
      for (const name of ['requestFullscreen', 'webkitRequestFullscreen']) delete Element.prototype[name];
      for (const name of ['fullscreenEnabled', 'webkitFullscreenEnabled']) {
        Object.defineProperty(Document.prototype, name, {get: () => false});
      }
    });
    await bare.goto(pageUrl);
    assert.ok(!(await bare.$eval('#fullscreen-button', (b) => b.checkVisibility())), 'hidden without the API');
    assert.ok(await bare.$eval('#help-button', (b) => b.checkVisibility()));
    await bare.close();
  });
});
