// Flying the page by touch, on an emulated phone in landscape: real touch
// input through Chromium's own touch events (page.touchscreen, and CDP
// Input.dispatchTouchEvent for several fingers at once), each button's
// effect seen through the pose that "Print position" prints. Chromium only:
// Firefox's driver has neither device emulation nor, here, touch input (its
// touch actions fail).
//
//   LORENZ_WEB_PAGE=build-web/lorenz-flight.html node --test tests/web/touch.test.mjs
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {CASE_TIMEOUT, FLIGHT_BUTTONS, Fingers, PHONE_LANDSCAPE, START_POSE, WAIT, button, centreOf, distance,
        launch, openProgram, poses, sleep, waitForCaption, waitForExitStatus, waitUntil} from './harness.mjs';

// Quaternions as printed: w, x, y, z.
function normalized(v) {
  const length = Math.hypot(...v);
  return v.map((value) => value / length);
}
function multiply([aw, ax, ay, az], [bw, bx, by, bz]) {
  return [aw * bw - ax * bx - ay * by - az * bz, aw * bx + ax * bw + ay * bz - az * by,
          aw * by - ax * bz + ay * bw + az * bx, aw * bz + ax * by - ay * bx + az * bw];
}
const dot = (a, b) => a.reduce((sum, value, i) => sum + value * b[i], 0);

// The axis, in the camera's own frame, about which orientation a turned to
// orientation b, pointing the way of a positive turn.
function turnAxis(a, b) {
  const [w, x, y, z] = multiply(normalized([a[0], -a[1], -a[2], -a[3]]), normalized(b));
  return normalized(w < 0 ? [-x, -y, -z] : [x, y, z]);
}

// The view direction of an orientation: minus the third column of its matrix.
function viewDirection(q) {
  const [w, x, y, z] = normalized(q);
  return [-2 * (x * z + w * y), -2 * (y * z - w * x), -(1 - 2 * (x * x + y * y))];
}

// The direction the flow carries a point of the world (the field is a tenth
// of world units; sigma 7, rho 30, beta 1).
function flowDirection([x, y, z]) {
  const [u, v, w] = [x / 10, y / 10, z / 10];
  return normalized([7 * (v - u), 30 * u - v - u * w, u * v - w]);
}

// What each continuous binding does to the pose printed while it is held,
// in this order (each brake stops the thrust before it).
const BINDINGS = [
  {label: 'Pitch down', turn: [-1, 0, 0]},
  {label: 'Pitch up', turn: [1, 0, 0]},
  {label: 'Turn left', turn: [0, 1, 0]},
  {label: 'Turn right', turn: [0, -1, 0]},
  {label: 'Roll left', turn: [0, 0, 1]},
  {label: 'Roll right', turn: [0, 0, -1]},
  // From rest: the camera moves along the view, or against it.
  {label: 'Thrust forward', move: (first) => viewDirection(first.orientation), within: 0.999},
  {label: 'Brake', stops: true},
  {label: 'Thrust backward', move: (first) => viewDirection(first.orientation).map((value) => -value),
   within: 0.999},
  {label: 'Brake', stops: true},
  // At rest: the camera drifts with the flow (which bends a little over a
  // few frames).
  {label: 'Ride the flow', move: (first) => flowDirection(first.position), within: 0.95},
];

// Holds the binding (through `hold`, which returns what lets it go) with
// "Print position" held too, until its effect shows; the poses printed
// meanwhile.
async function posesWhileHeld(lines, binding, hold) {
  const count = poses(lines).length;
  const during = () => poses(lines).slice(count);
  const shown = () => {
    const all = during();
    if (all.length < 2) return false;
    const [first, last] = [all[0], all.at(-1)];
    if (binding.turn) return distance(normalized(first.orientation), normalized(last.orientation)) > 0.05;
    if (binding.stops) return all.at(-1).text === all.at(-2).text;
    return distance(first.position, last.position) > 0.05;
  };
  const letGo = await hold();
  try {
    await waitUntil(shown, WAIT, `the effect of ${binding.label}`);
  } finally {
    await letGo();
  }
  return during();
}

function checkEffect(binding, held, by) {
  const [first, last] = [held[0], held.at(-1)];
  const what = `${binding.label} (${by}): ${JSON.stringify(held.map((pose) => pose.text))}`;
  if (binding.turn) {
    assert.ok(dot(turnAxis(first.orientation, last.orientation), binding.turn) > 0.999, `turn axis of ${what}`);
    assert.deepEqual(last.position, first.position, `a turn leaves the camera in place: ${what}`);
  } else if (binding.stops) {
    // (The thrust before it left the camera moving.)
    assert.deepEqual(last.position, held.at(-2).position, `at rest: ${what}`);
  } else {
    const moved = last.position.map((value, i) => value - first.position[i]);
    assert.ok(dot(normalized(moved), binding.move(first)) > binding.within, `direction of ${what}`);
    assert.deepEqual(last.orientation, first.orientation, `no turn: ${what}`);
  }
}

describe('flying the page by touch', {timeout: 8 * CASE_TIMEOUT}, () => {
  let browser;
  before(async () => { browser = await launch(); });
  after(async () => { await browser?.close(); });

  test('each button acts as its key: turns, thrust, brake, ride, print and end', {timeout: 4 * CASE_TIMEOUT},
       async () => {
    const {page, lines, errors} = await openProgram(browser, PHONE_LANDSCAPE);
    await waitForCaption(page);
    const fingers = await Fingers.on(page);
    const print = await centreOf(page, button('Print position'));
    const holds = {
      // A finger on the binding's button, another on "Print position".
      button: (binding) => async () => {
        const printing = await fingers.press(print);
        const holding = await fingers.press(await centreOf(page, button(binding.label)));
        return async () => { await fingers.lift(holding); await fingers.lift(printing); };
      },
      // The binding's key with C, the view having the keys' focus.
      key: (binding) => async () => {
        await page.focus('#canvas');
        await page.keyboard.down(FLIGHT_BUTTONS[binding.label]);
        await page.keyboard.down('c');
        return async () => { await page.keyboard.up(FLIGHT_BUTTONS[binding.label]); await page.keyboard.up('c'); };
      },
    };
    for (const by of ['button', 'key']) {
      for (const binding of BINDINGS) checkEffect(binding, await posesWhileHeld(lines, binding, holds[by](binding)), by);
    }
    const end = await centreOf(page, button('End flight'));
    await page.touchscreen.tap(end.x, end.y);
    assert.equal(await waitForExitStatus(page), '0');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('several fingers act at once, each followed on its own; one that slides off or is cancelled lets go',
       {timeout: CASE_TIMEOUT}, async () => {
    const {page, lines, errors} = await openProgram(browser, PHONE_LANDSCAPE);
    await waitForCaption(page);
    const fingers = await Fingers.on(page);
    const at = async (label) => centreOf(page, button(label));
    const lastPoses = (count) => poses(lines).slice(-count);
    const printing = await fingers.press(await at('Print position'));
    const turning = await fingers.press(await at('Turn left'));
    const thrusting = await fingers.press(await at('Thrust forward'));
    // Turning and moving in the same frames.
    await waitUntil(() => {
      const [a, b] = lastPoses(2);
      return b && distance(a.orientation, b.orientation) > 0 && distance(a.position, b.position) > 0;
    }, WAIT, 'a turn and a move between two prints');
    // The turning finger lifts: the camera moves on, no longer turning.
    await fingers.lift(turning);
    let count = poses(lines).length;
    await waitUntil(() => poses(lines).length >= count + 3, WAIT, 'prints after the lift');
    let [a, b] = lastPoses(2);
    assert.deepEqual(b.orientation, a.orientation, 'the lifted finger let go');
    assert.ok(distance(a.position, b.position) > 0, 'the other finger goes on thrusting');
    // A finger that slides off its button lets go where it leaves it.
    const rolling = await fingers.press(await at('Roll left'));
    await waitUntil(() => {
      const [c, d] = lastPoses(2);
      return distance(c.orientation, d.orientation) > 0;
    }, WAIT, 'the roll');
    await fingers.move({[rolling]: {x: PHONE_LANDSCAPE.width / 2, y: PHONE_LANDSCAPE.height / 2}});
    count = poses(lines).length;
    await waitUntil(() => poses(lines).length >= count + 3, WAIT, 'prints after the slide');
    [a, b] = lastPoses(2);
    assert.deepEqual(b.orientation, a.orientation, 'the finger that slid off let go');
    assert.equal(await page.$$eval('#controls .held', (held) => held.length), 2);
    // Every touch cancelled: everything lets go, printing included.
    await fingers.cancelAll();
    await sleep(500);
    count = poses(lines).length;
    await sleep(2000);
    assert.equal(poses(lines).length, count, 'nothing prints after the cancel');
    assert.equal(await page.$$eval('#controls .held', (held) => held.length), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a tap shorter than a frame acts for one frame, even with slow frames', {timeout: 2 * CASE_TIMEOUT},
       async () => {
    const {page, lines, errors} = await openProgram(browser, PHONE_LANDSCAPE);
    await waitForCaption(page);
    const session = await page.createCDPSession();
    // Frames made slow: the page's processor a sixth as fast.
    await session.send('Emulation.setCPUThrottlingRate', {rate: 6});
    // The frames drawn when each finger came down and lifted.
    await page.evaluate(() => {
      window.framesDrawn = 0;
      window.taps = [];
      Module.onFrameDrawn = () => { ++window.framesDrawn; };
      window.addEventListener('pointerdown', () => window.taps.push({down: window.framesDrawn}), true);
      window.addEventListener('pointerup', () => { window.taps.at(-1).up = window.framesDrawn; }, true);
    });
    const fingers = await Fingers.on(page);
    const print = await centreOf(page, button('Print position'));
    // Whether a tap falls within one frame is up to the machine's timing:
    // taps go on until three have, and only those count.
    const within = [];
    let taps = 0;
    for (; taps < 12 && within.length < 3; ++taps) {
      const count = poses(lines).length;
      await fingers.tap(print);
      // Two frames later, any print of this tap is in.
      const frames = await page.evaluate(() => window.framesDrawn);
      await waitUntil(async () => (await page.evaluate(() => window.framesDrawn)) >= frames + 2, WAIT, 'frames');
      const {down, up} = await page.evaluate(() => window.taps.at(-1));
      if (down === up) within.push(poses(lines).length - count);
    }
    assert.equal(within.length, 3, `taps within one frame: ${within.length} of ${taps}`);
    assert.deepEqual(within, within.map(() => 1), 'each such tap printed the pose once');
    for (const pose of poses(lines)) assert.equal(pose.text, START_POSE);

    const end = await centreOf(page, button('End flight'));
    await page.evaluate(() => { window.taps = []; });
    await fingers.tap(end);
    assert.equal(await waitForExitStatus(page), '0');
    const {down, up} = await page.evaluate(() => window.taps[0]);
    assert.equal(up, down, 'the tap on End flight was shorter than a frame');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('no touch scrolls, zooms, selects or opens a menu, and a long press moves nothing',
       {timeout: CASE_TIMEOUT}, async () => {
    const {page, lines, errors} = await openProgram(browser, PHONE_LANDSCAPE);
    await waitForCaption(page);
    const fingers = await Fingers.on(page);
    await page.evaluate(() => {
      window.menus = [];
      window.addEventListener('contextmenu', (event) => window.menus.push(event.defaultPrevented));
    });
    const moved = () => page.evaluate(() => ({
      scroll: [window.scrollX, window.scrollY, visualViewport.offsetLeft, visualViewport.offsetTop],
      scale: visualViewport.scale, selection: getSelection().toString(),
      menusOpened: window.menus.filter((prevented) => !prevented).length,
    }));
    const still = {scroll: [0, 0, 0, 0], scale: 1, selection: '', menusOpened: 0};
    // Where a touch may begin: the caption line, the help, the view, a button.
    const places = {
      help: await centreOf(page, '#hint'), caption: await centreOf(page, '#caption'),
      view: {x: PHONE_LANDSCAPE.width / 2, y: PHONE_LANDSCAPE.height - 40},
      button: await centreOf(page, button('Brake')),
    };
    for (const [name, start] of Object.entries(places)) {
      // A swipe (toward the middle, staying on the screen), then a spread of
      // two fingers (a pinch zoom), from there.
      const swiping = await fingers.press(start);
      const way = start.y < PHONE_LANDSCAPE.height / 2 ? 1 : -1;
      for (let step = 1; step <= 2; ++step) await fingers.move({[swiping]: {x: start.x, y: start.y + way * 60 * step}});
      await fingers.lift(swiping);
      const left = await fingers.press({x: start.x - 10, y: start.y});
      const right = await fingers.press({x: start.x + 10, y: start.y});
      for (let step = 1; step <= 2; ++step) {
        await fingers.move({[left]: {x: start.x - 10 - 60 * step, y: start.y},
                            [right]: {x: start.x + 10 + 60 * step, y: start.y}});
      }
      await fingers.cancelAll();
      await sleep(300);
      assert.deepEqual(await moved(), still, `touches from the ${name}`);
    }
    // A long press on the view, the caption and the help: nothing moves and
    // no pose changes. (Headless Chromium makes no selection or menu of a
    // long press by itself: a mouse drag across the text and a right click
    // stand in for them.)
    for (const name of ['view', 'caption', 'help']) {
      const finger = await fingers.press(places[name]);
      await sleep(1000);
      await fingers.lift(finger);
    }
    await page.mouse.move(2, places.caption.y);
    await page.mouse.down();
    await page.mouse.move(PHONE_LANDSCAPE.width - 2, places.view.y, {steps: 8});
    await page.mouse.up();
    await page.mouse.click(places.caption.x, places.caption.y, {button: 'right'});
    await page.mouse.click(places.view.x, places.view.y, {button: 'right'});
    assert.deepEqual(await moved(), still, 'after the long presses');
    assert.equal(await page.evaluate(() => window.menus.length), 2, 'the right clicks asked for menus');
    const print = await centreOf(page, button('Print position'));
    await page.touchscreen.tap(print.x, print.y);
    await waitUntil(() => poses(lines).length > 0, WAIT, 'a print');
    for (const pose of poses(lines)) assert.equal(pose.text, START_POSE);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
