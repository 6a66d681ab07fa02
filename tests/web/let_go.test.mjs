// No key left held: keys and buttons held when the keys can no longer be
// let go on the page (the view loses the keyboard focus, the window loses
// the focus, the page is hidden) are let go, as the desktop program's keys
// are when its window loses the focus. Seen through the pose that C
// prints: it stops changing. Every case runs in Chromium and in Firefox.
//
//   LORENZ_WEB_PAGE=build-web/lorenz-flight.html node --test tests/web/let_go.test.mjs
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {BROWSER_NAME, CASE_TIMEOUT, DESKTOP, Fingers, IN_FIREFOX, PHONE_LANDSCAPE, WAIT, button, centreOf, distance,
        focusView, holdKeysUntil, launch, openProgram, poses, sleep, waitForCaption, waitUntil} from './harness.mjs';

// Waits until the orientation printed changes while `count` poses came
// before.
function turning(lines, count) {
  return () => {
    const all = poses(lines).slice(count);
    return all.length >= 2 && distance(all[0].orientation, all.at(-1).orientation) > 0.02;
  };
}

// Prints the pose with C twice, a second apart, and says whether the
// orientation stayed the same: no turn is held. The view is given the keys'
// focus without a click, which would move a mouse that holds a button.
async function standsStill(page, lines) {
  await page.focus('#canvas');
  await waitUntil(() => page.evaluate(() => document.activeElement.id === 'canvas'), WAIT, 'the focus');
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

// Holds Left, and C to print the pose, with the view focused, until the
// view turns.
async function holdTurnByKey(page, lines) {
  await focusView(page);
  await page.keyboard.down('ArrowLeft');
  await page.keyboard.down('c');
  await waitUntil(turning(lines, 0), WAIT, 'the turn by the key');
}

// The program on a page with the flight buttons, and hold(label), which
// puts a pointer on a button and returns what lifts it. In Chromium the
// pointer is a finger on an emulated phone's touch screen (CDP touch input).
// Firefox's driver has no touch input here (its touch actions fail), so
// there the page is told that it has a touch screen, and shows its buttons,
// and the mouse holds one as a finger does.
async function openWithButtons(browser) {
  if (!IN_FIREFOX) {
    const opened = await openProgram(browser, PHONE_LANDSCAPE);
    const fingers = await Fingers.on(opened.page);
    const hold = async (label) => {
      const finger = await fingers.press(await centreOf(opened.page, button(label)));
      return () => fingers.lift(finger);
    };
    return {...opened, hold};
  }
  const toldTouch = (page) => page.evaluateOnNewDocument(() => {
    Object.defineProperty(Navigator.prototype, 'maxTouchPoints', {get: () => 5});
  });
  const opened = await openProgram(browser, DESKTOP, {prepare: toldTouch});
  const hold = async (label) => {
    const {x, y} = await centreOf(opened.page, button(label));
    await opened.page.mouse.move(x, y);
    await opened.page.mouse.down();
    return () => opened.page.mouse.up();
  };
  return {...opened, hold};
}

// Hides the page behind another one and shows it again.
async function hideAndShow(browser, page) {
  const other = await browser.newPage();
  await other.bringToFront();
  await waitUntil(() => page.evaluate(() => document.hidden), WAIT, 'the page to be hidden');
  await other.close();
  await page.bringToFront();
  await waitUntil(() => page.evaluate(() => !document.hidden), WAIT, 'the page to be shown again');
}

describe(`no key left held, in ${BROWSER_NAME}`, {timeout: 6 * CASE_TIMEOUT}, () => {
  let browser;
  before(async () => { browser = await launch(); });
  after(async () => { await browser?.close(); });

  // The ways a held key loses its key-up: the keys are let go elsewhere.
  const KEY_CASES = [
    {name: 'a click outside the view takes its focus',
     letGo: (page) => page.click('#caption')},  // (a click on the caption line)
    {name: 'the window loses the focus', letGo: (page) => blurWindow(page)},
    {name: 'the page is hidden', letGo: (page) => hideAndShow(browser, page)},
  ];
  for (const {name, letGo} of KEY_CASES) {
    test(`a key held when ${name} is let go, though its key-up never comes`, {timeout: CASE_TIMEOUT}, async () => {
      const {page, lines, errors} = await openProgram(browser, DESKTOP);
      await waitForCaption(page);
      await holdTurnByKey(page, lines);
      await letGo(page);
      await page.keyboard.up('c');
      await page.keyboard.up('ArrowLeft');  // (where the focus now is)
      assert.ok(await standsStill(page, lines), 'the key still turns the view');
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  // The ways a held button loses its let-go when nothing on the page has
  // the keys' focus, so that the window's blur or the page's hiding alone
  // can let it go.
  const BUTTON_CASES = [
    {name: 'the window loses the focus', letGo: (page) => blurWindow(page)},
    // The window's focus is elsewhere already: no blur comes with the hiding.
    // (In Firefox the mouse leaves the page as the other tab comes to the
    // front, which lets the button go first; a finger, in Chromium, stays.)
    {name: 'the page is hidden', before: (page) => blurWindow(page),
     async letGo(page) {
       const blurs = await page.evaluate(() => window.blurs);
       await hideAndShow(browser, page);
       assert.equal(await page.evaluate(() => window.blurs), blurs, 'no blur came with the hiding');
     }},
  ];
  for (const {name, before: beforeHold, letGo} of BUTTON_CASES) {
    test(`a button held when ${name} is let go`, {timeout: CASE_TIMEOUT}, async () => {
      const {page, lines, errors, hold} = await openWithButtons(browser);
      await waitForCaption(page);
      // Held, "Turn left" turns the view.
      let lift = await hold('Turn left');
      assert.ok(!(await standsStill(page, lines)), 'the button turns the view');
      await lift();
      await page.evaluate(() => document.activeElement.blur());
      if (beforeHold) await beforeHold(page);

      lift = await hold('Turn left');
      assert.equal(await page.$$eval('#controls .held', (held) => held.length), 1);
      await letGo(page);
      assert.equal(await page.$$eval('#controls .held', (held) => held.length), 0);
      assert.ok(await standsStill(page, lines), 'the button still turns the view');
      await lift();
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});
