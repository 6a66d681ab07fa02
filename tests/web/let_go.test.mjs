// No key left held: keys and buttons held when the keys can no longer be
// let go on the page (the view loses the keyboard focus, the window loses
// the focus, the page is hidden) are let go, as the desktop program's keys
// are when its window loses the focus. Seen through the pose that C
// prints: it stops changing.
//
//   LORENZ_WEB_PAGE=build-web/lorenz-flight.html node --test tests/web/let_go.test.mjs
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {CASE_TIMEOUT, DESKTOP, Fingers, PHONE_LANDSCAPE, WAIT, button, centreOf, distance, focusView, holdKeysUntil,
        launch, openProgram, poses, sleep, waitForCaption, waitUntil} from './harness.mjs';

// Waits until the orientation printed changes while `count` poses came
// before.
function turning(lines, count) {
  return () => {
    const all = poses(lines).slice(count);
    return all.length >= 2 && distance(all[0].orientation, all.at(-1).orientation) > 0.02;
  };
}

// Prints the pose with C twice, a second apart, and says whether the
// orientation stayed the same: no turn is held.
async function standsStill(page, lines) {
  await focusView(page);
  const printed = async () => {
    const count = poses(lines).length;
    await holdKeysUntil(page, ['c'], () => poses(lines).length > count, 'a print');
    return poses(lines).at(-1);
  };
  const first = await printed();
  await sleep(1000);
  const second = await printed();
  return first.text === second.text;
}

// Moves the window's focus away from the page, into a frame of its own on
// it: the page sees a real window blur, and stays visible.
async function blurWindow(page) {
  await page.evaluate(() => {
    if (document.getElementById('elsewhere')) return;
    const frame = document.createElement('iframe');
    frame.srcdoc = '<input id="field">';
    frame.id = 'elsewhere';
    frame.style.cssText = 'position: absolute; width: 10px; height: 10px; left: 0; top: 0;';
    document.body.appendChild(frame);
    window.blurs = 0;
    window.addEventListener('blur', () => ++window.blurs);
  });
  const blurs = await page.evaluate(() => window.blurs);
  const frame = await (await page.$('#elsewhere')).contentFrame();
  await frame.waitForSelector('#field');
  await frame.focus('#field');
  await waitUntil(() => page.evaluate((before) => window.blurs > before, blurs), WAIT, 'the window to lose the focus');
  assert.equal(await page.evaluate(() => document.visibilityState), 'visible');
}

describe('no key left held', {timeout: 5 * CASE_TIMEOUT}, () => {
  let browser;
  before(async () => { browser = await launch(); });
  after(async () => { await browser?.close(); });

  test('a key held when a click outside the view takes its focus is let go, though its key-up never comes',
       {timeout: CASE_TIMEOUT}, async () => {
    const {page, lines, errors} = await openProgram(browser, DESKTOP);
    await waitForCaption(page);
    await focusView(page);
    await page.keyboard.down('ArrowLeft');
    await page.keyboard.down('c');
    await waitUntil(turning(lines, 0), WAIT, 'the turn');
    // A click on the caption line; the keys are let go there.
    await page.click('#caption');
    await page.keyboard.up('c');
    await page.keyboard.up('ArrowLeft');
    assert.ok(await standsStill(page, lines), 'the view goes on turning');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a key and a button held when the window loses the focus are let go', {timeout: CASE_TIMEOUT}, async () => {
    const {page, lines, errors} = await openProgram(browser, PHONE_LANDSCAPE);
    await waitForCaption(page);
    const fingers = await Fingers.on(page);
    await focusView(page);
    await page.keyboard.down('ArrowLeft');
    await page.keyboard.down('c');
    await waitUntil(turning(lines, 0), WAIT, 'the turn by the key');
    await blurWindow(page);
    await page.keyboard.up('c');
    await page.keyboard.up('ArrowLeft');  // (where the focus now is)
    assert.ok(await standsStill(page, lines), 'the key still turns the view');

    // A finger on "Turn left" (and one on "Print position"), held on through
    // the blur; the view has no keyboard focus to lose by then.
    await page.click('#caption');
    const count = poses(lines).length;
    const printing = await fingers.press(await centreOf(page, button('Print position')));
    await fingers.press(await centreOf(page, button('Turn left')));
    await waitUntil(turning(lines, count), WAIT, 'the turn by the button');
    await blurWindow(page);
    await sleep(500);
    const after = poses(lines).length;
    await sleep(1500);
    assert.equal(poses(lines).length, after, '"Print position" still prints');
    await fingers.lift(printing);
    assert.ok(await standsStill(page, lines), 'the button still turns the view');
    assert.equal(await page.$$eval('#controls .held', (held) => held.length), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a key and a button held when the page is hidden are let go', {timeout: CASE_TIMEOUT}, async () => {
    const {page, lines, errors} = await openProgram(browser, PHONE_LANDSCAPE);
    await waitForCaption(page);
    const fingers = await Fingers.on(page);
    const hideAndShow = async () => {
      const other = await browser.newPage();
      await other.bringToFront();
      await waitUntil(() => page.evaluate(() => document.hidden), WAIT, 'the page to be hidden');
      await other.close();
      await page.bringToFront();
      await waitUntil(() => page.evaluate(() => !document.hidden), WAIT, 'the page to be shown again');
    };
    await focusView(page);
    await page.keyboard.down('ArrowLeft');
    await page.keyboard.down('c');
    await waitUntil(turning(lines, 0), WAIT, 'the turn by the key');
    // The keys are let go elsewhere: their key-ups never come.
    await hideAndShow();
    assert.ok(await standsStill(page, lines), 'the key still turns the view');

    // The window's focus is elsewhere already, so that hiding the page is
    // all that lets the button go: no blur comes with it.
    await blurWindow(page);
    const blurs = await page.evaluate(() => window.blurs);
    const count = poses(lines).length;
    const turningFinger = await fingers.press(await centreOf(page, button('Turn left')));
    const printing = await fingers.press(await centreOf(page, button('Print position')));
    await waitUntil(turning(lines, count), WAIT, 'the turn by the button');
    await hideAndShow();
    assert.equal(await page.evaluate(() => window.blurs), blurs, 'no blur came with the hiding');
    await fingers.lift(printing);
    assert.ok(await standsStill(page, lines), 'the button still turns the view');
    await fingers.lift(turningFinger);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
