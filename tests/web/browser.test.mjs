// The web build in a real browser: the one-file page opened through file://
// in headless Chromium with its software WebGL (SwiftShader), driven through
// puppeteer-core. Every case starts the program afresh in a page of its own.
//
//   LORENZ_WEB_PAGE=build-web/lorenz-flight.html node --test tests/web/browser.test.mjs
//
// (harness.mjs has the other settings.)
import assert from 'node:assert/strict';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {CAPTION, CASE_TIMEOUT, START_POSE, WAIT, captureAtFlow, caption, distance, focusView, here,
        holdKeysUntil, launch, openProgram, poses, sleep, waitForCaption, waitUntil} from './harness.mjs';
import {measure, readPng} from './picture.mjs';

describe('the web build in Chromium', {timeout: 15 * CASE_TIMEOUT}, () => {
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
    // A window whose view is the native window's 800 x 500.
    const captionHeight = await page.$eval('#caption', (line) => line.offsetHeight);
    await page.setViewport({width: 800, height: 500 + captionHeight});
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

  test('Escape ends the program and the page says so', {timeout: CASE_TIMEOUT}, async () => {
    const {page, errors} = await openProgram(browser);
    await waitForCaption(page);
    await focusView(page);
    // Held, as the native program reads the key's state after each event.
    await holdKeysUntil(page, ['Escape'], () => page.evaluate(() => document.body.dataset.exitStatus !== undefined),
                        'the end');
    assert.equal(await page.evaluate(() => document.body.dataset.exitStatus), '0');
    assert.match(await page.$eval('#state', (state) => state.textContent), /has ended \(exit status 0\)/);
    const last = await caption(page);
    await sleep(1000);
    assert.equal(await caption(page), last, 'the caption stopped');
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('the web build in a browser that refuses WebGL', {timeout: 2 * CASE_TIMEOUT}, () => {
  let browser;
  before(async () => { browser = await launch(['--disable-webgl', '--disable-3d-apis']); });
  after(async () => { await browser?.close(); });

  test('the page shows the program\'s fatal line and its status 2', {timeout: CASE_TIMEOUT}, async () => {
    const {page, lines} = await openProgram(browser);
    await waitUntil(() => page.evaluate(() => document.body.dataset.exitStatus !== undefined), WAIT, 'the end');
    assert.equal(await page.evaluate(() => document.body.dataset.exitStatus), '2');
    assert.deepEqual(lines, ['No GL_ARB_point_parameters extension ! Exiting.']);
    assert.match(await page.$eval('#output', (output) => output.textContent), /No GL_ARB_point_parameters extension ! Exiting\./);
    assert.match(await page.$eval('#state', (state) => state.textContent), /exit status 2/);
    await page.close();
  });
});
