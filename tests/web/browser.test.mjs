// The web build in a real browser: the one-file page opened through file://
// in headless Chromium with its software WebGL (SwiftShader), or in Firefox
// in a window, driven through puppeteer-core. Every case starts the program
// afresh in a page of its own. All of them run in both browsers.
//
//   LORENZ_WEB_PAGE=build-web/lorenz-flight.html node --test tests/web/browser.test.mjs
//   LORENZ_WEB_BROWSER=firefox LORENZ_WEB_PAGE=... scripts/with-xvfb node --test tests/web/browser.test.mjs
//
// (harness.mjs has the other settings.)
import assert from 'node:assert/strict';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {BROWSER_NAME, CAPTION, CASE_TIMEOUT, DESKTOP, START_POSE, WAIT, captureAtFlow, caption, distance,
        exitStatus, focusView, here, holdKeysUntil, launch, openProgram, poses, sleep, viewAtNativeSize,
        waitForCaption, waitForExitStatus, waitUntil} from './harness.mjs';
import {framesShown, installFrameClock, setClockStep} from './frame_clock.mjs';
import {measure, readPng, summariseRegion} from './picture.mjs';

// Where a world point appears in a view of width x height pixels from a
// printed pose: the view transform (the orientation's inverse rotation,
// about the camera's place) and the projection, whose 90 degree field of
// view spans the view's diagonal.
function project({position, orientation}, point, width, height) {
  const [w, x, y, z] = orientation;
  const v = -w;  // negating w alone gives the inverse rotation
  const m = [v * v + x * x - y * y - z * z, 2 * (x * y - v * z), 2 * (x * z + v * y),
             2 * (x * y + v * z), v * v - x * x + y * y - z * z, 2 * (y * z - v * x),
             2 * (x * z - v * y), 2 * (y * z + v * x), v * v - x * x - y * y + z * z];
  const d = point.map((value, i) => value - position[i]);
  const eye = [0, 1, 2].map((row) => m[3 * row] * d[0] + m[3 * row + 1] * d[1] + m[3 * row + 2] * d[2]);
  const half = Math.sin(Math.PI / 4) / Math.hypot(width, height);
  return {inFront: eye[2] < 0, x: (1 + eye[0] / -eye[2] / (width * half)) * width / 2,
          y: (1 - eye[1] / -eye[2] / (height * half)) * height / 2};
}

// The view's WebGL context taken away, as a browser does, and given back.
const CANVAS_CONTEXT = 'document.getElementById("canvas").getContext("webgl")';
const isContextLost = (page) => page.evaluate(`${CANVAS_CONTEXT}.isContextLost()`);

async function loseContext(page) {
  await page.evaluate(`window.contextLoss = ${CANVAS_CONTEXT}.getExtension("WEBGL_lose_context");
                       contextLoss.loseContext()`);
  await waitUntil(() => isContextLost(page), WAIT, 'the context to be lost');
}

async function restoreContext(page) {
  await page.evaluate('contextLoss.restoreContext()');
  await waitUntil(async () => !(await isContextLost(page)), WAIT, 'the context to come back');
}

const FATAL_LINE = 'No GL_ARB_point_parameters extension ! Exiting.';

// A graphics driver that builds no shaders, from the start or from when
// `window.refuseShaders` is set: the fault that ends the program on its
// fatal path in a browser that has WebGL (the GL layer then names no
// extension). Put in before the page's scripts run.
function refuseShaders(fromTheStart) {
  return (page) => page.evaluateOnNewDocument((now) => {
    window.refuseShaders = now;
    const compileStatus = WebGLRenderingContext.prototype.getShaderParameter;
    WebGLRenderingContext.prototype.getShaderParameter = function(shader, name) {
      return window.refuseShaders && name === this.COMPILE_STATUS ? false : compileStatus.call(this, shader, name);
    };
  }, fromTheStart);
}

// What the page shows once the program has ended.
async function ending(page) {
  const status = await waitForExitStatus(page);
  return {status, ...await page.evaluate(() => ({
    state: document.getElementById('state').textContent,
    output: document.getElementById('output').textContent,
    noWebGL: document.getElementById('no-webgl').checkVisibility() ?
      document.getElementById('no-webgl').textContent.replace(/\s+/g, ' ') : null,
  }))};
}

// After the end, what a user may still do on the page (a key, a click, a
// resize) does nothing, and the caption stays as it was.
async function pokeAfterTheEnd(page) {
  const last = await caption(page);
  await page.keyboard.press('c');
  await page.click('#canvas');
  await page.keyboard.press('ArrowLeft');
  await page.setViewport({width: 700, height: 600});
  await sleep(1000);
  assert.equal(await caption(page), last, 'the caption stopped');
}

// Each way the program can end in a browser with WebGL. The ending is the
// program's own choice, so no uncaught error is left on the page, then or
// after; the page says how it ended.
const ENDINGS = [
  {name: 'Escape', status: '0', lines: [],
   async end(page) {
     await waitForCaption(page);
     await focusView(page);
     // Held, as the native program reads the key's state after each event.
     await holdKeysUntil(page, ['Escape'], async () => (await exitStatus(page)) !== undefined,
                         'the end');
   }},
  {name: 'the fatal path at start-up (no shaders build)', status: '2', lines: [FATAL_LINE],
   prepare: refuseShaders(true), async end() {}},
  // The program has given the thread back to the browser many times by then.
  {name: 'the fatal path in flight (no shaders build once a lost context comes back)', status: '2',
   lines: [FATAL_LINE], prepare: refuseShaders(false),
   async end(page) {
     await waitForCaption(page);
     await page.evaluate(() => { window.refuseShaders = true; });
     await loseContext(page);
     await restoreContext(page);
   }},
];

describe(`the web build in ${BROWSER_NAME}`, {timeout: 20 * CASE_TIMEOUT}, () => {
  let browser;
  before(async () => { browser = await launch(); });
  after(async () => { await browser?.close(); });

  test('the caption becomes the page title in the program\'s format, is shown on the page and keeps refreshing',
       {timeout: CASE_TIMEOUT}, async () => {
    const {page, errors} = await openProgram(browser);
    await waitForCaption(page);
    const seen = new Set();
    await waitUntil(async () => {
      const text = await caption(page);
      assert.match(text, CAPTION);
      seen.add(text);
      return seen.size >= 5;
    }, WAIT, 'five different captions');
    // Read together: the caption may refresh between two reads.
    const [title, shown] = await page.evaluate(
      () => [document.querySelector('title').textContent, document.getElementById('caption').textContent]);
    assert.equal(shown, title);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the start-up view shows soft light glows like the native program at the same flow time',
       {timeout: CASE_TIMEOUT}, async () => {
    const {page, errors} = await openProgram(browser);
    await viewAtNativeSize(page);
    const web = measure(await captureAtFlow(page, 2.0, 'start_up_view_2s'));
    const native = measure(readPng(path.join(here, 'native-start-up-2s.png')));
    assert.equal(web.pixels, 800 * 500, 'the view is 800 x 500');
    // The limits the native picture and exposure cases set.
    assert.ok(web.black >= web.pixels / 2, `the background is black (${web.black})`);
    assert.ok(web.lit >= web.pixels / 100, `many lit pixels (${web.lit})`);
    assert.ok(web.partlyLitShare >= 0.03, `glows fade out at their rims (${web.partlyLitShare})`);
    assert.ok(web.lightColourShare >= 0.9, `light colours (${web.lightColourShare})`);
    assert.ok(web.largestBlob.size > 9, `glows more than a few pixels (${web.largestBlob.size})`);
    assert.ok(web.largestBlob.rim < 0.75 * web.largestBlob.peak, 'glows brighter in the middle than at the rim');
    assert.ok(web.whiteShareOfLit <= 0.20, `not burnt out to white (${web.whiteShareOfLit})`);
    assert.ok(web.litShare >= 0.051, `the cloud is visible (${web.litShare})`);
    // Against a capture of the native program (tests/web/capture-native) at
    // about the same flow time: the native capture's flow is read off its
    // caption and may be off by a frame or two, and the two renderers round
    // differently, so the lit share may differ by a quarter, the white share
    // by 0.05 and the cloud's centre by 25 pixels.
    const report = JSON.stringify({web, native}, (key, value) => (key === 'largestBlob' ? undefined : value));
    assert.ok(Math.abs(web.litShare - native.litShare) <= 0.25 * native.litShare, `lit share: ${report}`);
    assert.ok(Math.abs(web.whiteShareOfLit - native.whiteShareOfLit) <= 0.05, `white share: ${report}`);
    assert.ok(Math.hypot(web.centroid.x - native.centroid.x, web.centroid.y - native.centroid.y) <= 25,
              `centre of the cloud: ${report}`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('until the view has the focus the page says how to fly and keys do nothing; C then prints the start-up pose',
       {timeout: CASE_TIMEOUT}, async () => {
    const {page, lines} = await openProgram(browser);
    await waitForCaption(page);
    assert.equal(await page.$eval('#hint', (hint) => getComputedStyle(hint).display), 'block');
    assert.match(await page.$eval('#hint', (hint) => hint.textContent), /Click the view/);
    await page.keyboard.down('c');
    await sleep(1000);
    await page.keyboard.up('c');
    assert.equal(poses(lines).length, 0, 'a key without the focus printed the pose');

    await focusView(page);
    assert.equal(await page.$eval('#hint', (hint) => getComputedStyle(hint).display), 'none');
    await holdKeysUntil(page, ['c'], () => poses(lines).length >= 3, 'printed poses');
    for (const pose of poses(lines)) assert.equal(pose.text, START_POSE);
    assert.match(await page.$eval('#output', (output) => output.textContent), /quaternion:\n\[0\.297366,\t0\.25144/);
    await page.close();
  });

  test('a held arrow turns the view and leaves the camera in place', {timeout: CASE_TIMEOUT}, async () => {
    const {page, lines} = await openProgram(browser);
    await waitForCaption(page);
    await focusView(page);
    const before = measure(await captureAtFlow(page, 0.5, 'before_turn'));
    await holdKeysUntil(page, ['ArrowLeft', 'c'], () => {
      const all = poses(lines);
      return all.length >= 2 && distance(all.at(-1).orientation, all[0].orientation) > 0.05;
    }, 'the orientation to change');
    const all = poses(lines);
    for (const pose of all) assert.deepEqual(pose.position, [19.5203, 16.5588, 268.969]);
    // Turning left carries the cloud to the right across the view.
    const turned = measure(await captureAtFlow(page, 0, 'after_turn'));
    assert.ok(turned.centroid === null || turned.centroid.x > before.centroid.x + 20,
              `the cloud moved right: ${JSON.stringify([before.centroid, turned.centroid])}`);
    await page.close();
  });

  test('thrust moves the camera, Space brings it to rest, Return lets it drift with the flow',
       {timeout: CASE_TIMEOUT}, async () => {
    const {page, lines} = await openProgram(browser);
    await waitForCaption(page);
    await focusView(page);
    const start = [19.5203, 16.5588, 268.969];
    // Forward is along the view: a short burst of thrust sets the camera going.
    await holdKeysUntil(page, ['a', 'c'], () => {
      const all = poses(lines);
      return all.length > 0 && distance(all.at(-1).position, start) > 1;
    }, 'the camera to move under thrust');
    // It keeps going with no key held: the position keeps changing.
    let count = poses(lines).length;
    await holdKeysUntil(page, ['c'], () => poses(lines).length >= count + 3, 'poses while coasting');
    let coasting = poses(lines).slice(count);
    assert.ok(distance(coasting.at(-1).position, coasting[0].position) > 0, 'the camera coasts on');
    // Space brakes until it stands: two prints in a row then agree.
    await holdKeysUntil(page, [' ', 'c'], () => {
      const all = poses(lines);
      return all.length >= 2 && all.at(-1).text === all.at(-2).text;
    }, 'the camera to come to rest');
    count = poses(lines).length;
    await holdKeysUntil(page, ['c'], () => poses(lines).length >= count + 3, 'poses at rest');
    const resting = poses(lines).slice(count);
    for (const pose of resting) assert.equal(pose.text, resting[0].text, 'at rest the camera stands');
    // Return: the camera rides the flow, so it moves though it is at rest.
    count = poses(lines).length;
    await holdKeysUntil(page, ['Enter', 'c'], () => {
      const riding = poses(lines).slice(count);
      return riding.length >= 2 && distance(riding.at(-1).position, resting[0].position) > 0.01;
    }, 'the camera to drift with the flow');
    const riding = poses(lines).slice(count);
    for (const pose of riding) assert.deepEqual(pose.orientation, resting[0].orientation);
    await page.close();
  });

  test('the canvas follows the window through the program\'s resize and goes on drawing',
       {timeout: CASE_TIMEOUT}, async () => {
    const {page, errors} = await openProgram(browser);
    await waitForCaption(page);
    const captionHeight = await page.$eval('#caption', (line) => line.offsetHeight);
    await waitUntil(async () => (await page.$eval('#canvas', (c) => c.height)) === 800 - captionHeight, WAIT,
                    'the canvas to fill the window below the caption');
    assert.equal(await page.$eval('#canvas', (c) => c.width), 1000);
    await page.setViewport({width: 640, height: 700});
    await waitUntil(async () => (await page.$eval('#canvas', (c) => c.width)) === 640, WAIT, 'the canvas to follow');
    const [width, height] = await page.$eval('#canvas', (c) => [c.width, c.height]);
    assert.equal(height, 700 - captionHeight);
    const picture = measure(await captureAtFlow(page, 0, 'resized'));
    assert.equal(picture.pixels, width * height);
    assert.ok(picture.lit >= picture.pixels / 100, 'still drawing glows after the resize');
    const before = await caption(page);
    await waitUntil(async () => (await caption(page)) !== before, WAIT, 'the caption to refresh after the resize');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a lost WebGL context comes back: the very same view is drawn again, and the flight goes on',
       {timeout: 2 * CASE_TIMEOUT}, async () => {
    // Every frame lasts 50 ms of the program's time, however slowly it is drawn.
    const {page, lines, errors} = await openProgram(browser, DESKTOP,
                                                    {prepare: (p) => installFrameClock(p, {step: 50})});
    await viewAtNativeSize(page);
    await waitForCaption(page);
    await focusView(page);
    const [width, height] = [800, 500];
    const start = [19.5203, 16.5588, 268.969];
    const origin = [0, 0, 0];
    const printPose = async () => {
      const count = poses(lines).length;
      await holdKeysUntil(page, ['c'], () => poses(lines).length > count, 'a printed pose');
      return poses(lines).at(-1);
    };
    // A little thrust sets the camera coasting; then it is turned (as the
    // native picture case does) until the teapot at the origin is well
    // inside the view, and the time stops there.
    await holdKeysUntil(page, ['a', 'c'], () => poses(lines).length > 0 &&
                        distance(poses(lines).at(-1).position, start) > 0, 'the camera to move');
    const steer = (key, there) => holdKeysUntil(page, [key, 'c'], () => {
      const all = poses(lines);
      return all.length > 0 && there(project(all.at(-1), origin, width, height));
    }, `the origin to come into view (${key})`);
    await steer('ArrowUp', (p) => p.inFront && p.y <= 0.6 * height);
    await steer('ArrowLeft', (p) => p.inFront && p.x >= 0.45 * width);
    await setClockStep(page, 0);
    const stopped = await printPose();
    const teapot = project(stopped, origin, width, height);
    const [cx, cy] = [Math.round(teapot.x), Math.round(teapot.y)];
    const RADIUS = 60;  // the teapot at this distance is some 70 pixels wide
    assert.ok(cx > 80 && cx < width - 80 && cy > 80 && cy < height - 80, `the teapot well inside the view at ${[cx, cy]}`);

    const before = await captureAtFlow(page, 0, 'context_before_loss');
    // Soft glows on black, as at the start-up.
    const glows = measure(before);
    assert.ok(glows.black >= glows.pixels / 2, `the background is black (${glows.black})`);
    assert.ok(glows.lit >= glows.pixels / 100, `many lit pixels (${glows.lit})`);
    assert.ok(glows.largestBlob.rim < 0.75 * glows.largestBlob.peak, 'glows brighter in the middle than at the rim');
    // The particles start in a cube around the origin; the teapot's white
    // lines show among them: far more white where it stands than in the
    // cloud above and below it.
    const white = (x, y) => summariseRegion(before, x, y, RADIUS).white;
    const cloudWhite = Math.max(white(cx, cy - 2 * RADIUS), white(cx, cy + 2 * RADIUS));
    assert.ok(white(cx, cy) >= 300 && white(cx, cy) >= 2 * cloudWhite,
              `the teapot's white (${white(cx, cy)}) against the cloud's (${cloudWhite})`);

    await loseContext(page);
    // The program runs on while the context is away.
    const framesAtLoss = await framesShown(page);
    await waitUntil(async () => (await framesShown(page)) >= framesAtLoss + 3, WAIT, 'frames without a context');
    await restoreContext(page);
    // A new context's first frame draws the sprites at the GL's initial
    // point size (as natively); the frames after it as before the loss.
    const framesAtRestore = await framesShown(page);
    await waitUntil(async () => (await framesShown(page)) >= framesAtRestore + 3, WAIT, 'frames in the new context');
    const after = await captureAtFlow(page, 0, 'context_after_restore');
    // The same particles, from the same place, with the sprite texture and
    // the teapot: the very same picture.
    let changed = 0;
    for (let i = 0; i < before.rgb.length; ++i) changed += before.rgb[i] !== after.rgb[i] ? 1 : 0;
    assert.equal(changed, 0, 'colour values changed after the context came back');
    assert.equal((await printPose()).text, stopped.text);

    // The time runs again. The caption follows the frames (10 a second at
    // 0.1 s each, then 20 at 50 ms), and the camera coasts on along the line
    // it took before.
    for (const [step, rate] of [[100, 10], [50, 20]]) {
      await setClockStep(page, step);
      await waitUntil(async () => (await caption(page)).includes(`average fps=${rate}\t`), WAIT,
                      `the caption at ${rate} frames a second`);
    }
    assert.match(await caption(page), CAPTION);
    const coasted = await printPose();
    assert.deepEqual(coasted.orientation, stopped.orientation);
    const earlier = stopped.position.map((value, i) => value - start[i]);
    const later = coasted.position.map((value, i) => value - stopped.position[i]);
    const cosine = earlier.reduce((sum, value, i) => sum + value * later[i], 0) /
                   (Math.hypot(...earlier) * Math.hypot(...later));
    assert.ok(cosine > 0.99, `on along the same line: ${JSON.stringify([start, stopped.position, coasted.position])}`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a resize while the WebGL context is away does not end the program; the view comes back at the new size',
       {timeout: CASE_TIMEOUT}, async () => {
    const {page, lines, errors} = await openProgram(browser);
    await waitForCaption(page);
    await loseContext(page);
    // Onto a dense screen as well: the buffer has twice the CSS size, and
    // keeps it when the context comes back.
    await page.setViewport({width: 640, height: 700, deviceScaleFactor: 2});
    const captionHeight = await page.$eval('#caption', (line) => line.offsetHeight);
    await waitUntil(async () => (await page.$eval('#canvas', (c) => c.width)) === 1280, WAIT, 'the canvas to follow');
    // The resize's graphics set-up runs without a context: it cannot make
    // the sprite texture then, and says so, but the program goes on.
    await waitUntil(() => lines.includes('can not load image.'), WAIT, 'the set-up without a context');
    await restoreContext(page);
    const before = await caption(page);
    await waitUntil(async () => (await caption(page)) !== before, WAIT, 'the caption to refresh');
    const [width, height] = await page.$eval('#canvas', (c) => [c.width, c.height]);
    assert.deepEqual([width, height], [1280, 2 * (700 - captionHeight)]);
    assert.deepEqual(await page.$eval('#canvas', (c) => [c.clientWidth, c.clientHeight]), [640, 700 - captionHeight],
                     'the canvas fills the view');
    const picture = measure(await captureAtFlow(page, 0, 'resized_without_context'));
    assert.equal(picture.pixels, width * height);
    assert.ok(picture.lit >= picture.pixels / 100, 'drawing glows again');
    assert.ok(picture.largestBlob.rim < 0.75 * picture.largestBlob.peak, 'soft glows: the sprite texture is back');
    assert.equal(await exitStatus(page), undefined);
    assert.deepEqual(errors, []);
    await page.close();
  });

  for (const {name, status, lines: expected, prepare, end} of ENDINGS) {
    test(`${name}: the page says so, with the program's own output and status, and no page error`,
         {timeout: CASE_TIMEOUT}, async () => {
      const {page, lines, errors} = await openProgram(browser, DESKTOP, {prepare});
      await end(page);
      const shown = await ending(page);
      assert.equal(shown.status, status);
      assert.match(shown.state, new RegExp(`has ended \\(exit status ${status}\\)`));
      assert.deepEqual(lines, expected);
      for (const line of expected) assert.ok(shown.output.includes(line), `the output shows "${line}"`);
      assert.equal(shown.noWebGL, null, 'this browser has WebGL');
      await pokeAfterTheEnd(page);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});

describe(`the web build in ${BROWSER_NAME} with WebGL turned off`, {timeout: 2 * CASE_TIMEOUT}, () => {
  let browser;
  before(async () => { browser = await launch({webgl: false}); });
  after(async () => { await browser?.close(); });

  test('the page says that the browser offers no WebGL and what to try, under the program\'s fatal line and status',
       {timeout: CASE_TIMEOUT}, async () => {
    const {page, lines, errors} = await openProgram(browser);
    const shown = await ending(page);
    assert.equal(shown.status, '2');
    assert.match(shown.state, /has ended \(exit status 2\)/);
    assert.deepEqual(lines, [FATAL_LINE]);
    assert.ok(shown.output.includes(FATAL_LINE));
    assert.ok(shown.noWebGL, 'the page says why');
    for (const words of [/^This browser offers no WebGL, which this page needs to draw/, /another browser/,
                         /turn WebGL \(or hardware acceleration\) on/]) {
      assert.match(shown.noWebGL, words);
    }
    await pokeAfterTheEnd(page);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
