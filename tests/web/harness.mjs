// What the browser tests share: the built page in a real browser, driven
// through puppeteer-core, and the program's own outputs read from it
// (standard output lines, the caption, the picture of a frame).
//
// The browser is headless Chromium with its software WebGL (SwiftShader),
// over the DevTools protocol; or, with LORENZ_WEB_BROWSER=firefox, Firefox
// ESR over WebDriver BiDi, in a window on the X display that DISPLAY names
// (headless Firefox has no WebGL here; a window on Xvfb draws with Mesa's
// llvmpipe). Some cases need what only Chromium and its protocol have:
// device emulation (phones, tablets, touch screens) and touch input through
// CDP. They are skipped in Firefox, with the reason (chromiumOnly).
//
// LORENZ_WEB_PAGE names the built lorenz-flight.html; LORENZ_WEB_SHOTS the
// folder the pictures are written to (default: shots/ beside the page);
// CHROMIUM and FIREFOX the browsers (default /usr/bin/chromium and
// /usr/bin/firefox-esr).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import puppeteer from 'puppeteer-core';

import {captureDrawingBuffer, readPng} from './picture.mjs';

export const here = path.dirname(fileURLToPath(import.meta.url));
export const pageFile = process.env.LORENZ_WEB_PAGE;
assert.ok(pageFile && fs.existsSync(pageFile), 'LORENZ_WEB_PAGE names the built lorenz-flight.html');
export const pageUrl = pathToFileURL(pageFile).href;
export const shots = process.env.LORENZ_WEB_SHOTS || path.join(path.dirname(pageFile), 'shots');
fs.mkdirSync(shots, {recursive: true});

export const BROWSER = process.env.LORENZ_WEB_BROWSER || 'chromium';
assert.ok(['chromium', 'firefox'].includes(BROWSER), `LORENZ_WEB_BROWSER is chromium or firefox, not ${BROWSER}`);
export const IN_FIREFOX = BROWSER === 'firefox';
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const firefox = process.env.FIREFOX || '/usr/bin/firefox-esr';
// Root has no sandbox; SwiftShader is Chromium's software WebGL.
const CHROMIUM_ARGUMENTS = ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];

export const CASE_TIMEOUT = 120000;
export const WAIT = 60000;  // for anything the program should do within seconds

// The pose C prints at the start, as the native program prints it.
export const START_POSE = 'vector:\n[19.5203,\t16.5588,\t268.969]\nquaternion:\n[0.297366,\t0.25144,\t0.208243,\t0.89721]';
export const START_POSITION = [19.5203, 16.5588, 268.969];
export const CAPTION = /^Lorenz particle flight\. Program info : average fps=[0-9.e+-]+\t; maximal fps=([0-9.e+-]+|inf)\t; minimal fps=[0-9.e+-]+;$/;

// Screens the page is tried on, as Chromium's device emulation has them.
export const DESKTOP = {width: 1000, height: 800};
export const PHONE_LANDSCAPE = {width: 851, height: 393, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true,
                                isLandscape: true};
export const PHONE_PORTRAIT = {width: 393, height: 851, deviceScaleFactor: 2.75, isMobile: true, hasTouch: true,
                               isLandscape: false};
export const TABLET = {width: 1024, height: 768, deviceScaleFactor: 2, isMobile: true, hasTouch: true,
                       isLandscape: true};

// The labels of the flight buttons, with the key each stands for.
export const FLIGHT_BUTTONS = {
  'Pitch down': 'ArrowUp', 'Pitch up': 'ArrowDown', 'Turn left': 'ArrowLeft', 'Turn right': 'ArrowRight',
  'Roll left': 'End', 'Roll right': 'PageDown', 'Thrust forward': 'a', 'Thrust backward': 's', 'Brake': ' ',
  'Ride the flow': 'Enter', 'Print position': 'c', 'End flight': 'Escape',
};

// The browser; with webgl false, one that offers pages no WebGL at all, as
// its user may have set it.
export function launch({webgl = true} = {}) {
  if (IN_FIREFOX) {
    assert.ok(process.env.DISPLAY, 'Firefox needs an X display (scripts/with-xvfb gives one)');
    return puppeteer.launch({browser: 'firefox', executablePath: firefox, headless: false,
                             extraPrefsFirefox: webgl ? {} : {'webgl.disabled': true}, protocolTimeout: CASE_TIMEOUT});
  }
  return puppeteer.launch({executablePath: chromium, headless: true,
                           args: [...CHROMIUM_ARGUMENTS, ...(webgl ? [] : ['--disable-webgl'])],
                           protocolTimeout: CASE_TIMEOUT});
}

// Options of a case that Firefox or its driver cannot run: skipped there,
// with the reason.
export function chromiumOnly(reason, options = {}) {
  return {...options, skip: IN_FIREFOX ? `Chromium only: ${reason}` : false};
}

// The browser's name in a suite's title.
export const BROWSER_NAME = IN_FIREFOX ? 'Firefox' : 'Chromium';

// The program in a fresh page on the given screen: its standard output
// lines, and the errors of the page's script. prepare(page), if given, runs
// before the page is opened; url is the one-file page unless given.
export async function openProgram(browser, viewport = DESKTOP, {prepare, url = pageUrl} = {}) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  if (prepare) await prepare(page);
  const lines = [];
  const errors = [];
  page.on('console', (message) => { if (message.type() === 'log') lines.push(message.text()); });
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  return {page, lines, errors};
}

// Sets the window so that the view below the caption line is the native
// window's 800 x 500, and waits for the canvas to follow.
export async function viewAtNativeSize(page) {
  const captionHeight = await page.$eval('#caption', (line) => line.offsetHeight);
  await page.setViewport({width: 800, height: 500 + captionHeight});
  await waitUntil(() => page.$eval('#canvas', (c) => c.width === 800 && c.height === 500), WAIT,
                  'an 800 x 500 view');
}

export function sleep(ms) { return new Promise((resolve) => setTimeout(resolve, ms)); }

export async function waitUntil(condition, timeout = WAIT, what = 'condition') {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    if (await condition()) return;
    await sleep(50);
  }
  assert.fail(`timed out waiting for ${what}`);
}

// The title element's own text: document.title would fold the caption's tabs.
export function caption(page) {
  return page.evaluate(() => document.querySelector('title').textContent);
}

export async function waitForCaption(page) {
  await waitUntil(async () => CAPTION.test(await caption(page)), WAIT, 'the frame-rate caption');
}

export function exitStatus(page) {
  return page.evaluate(() => document.body.dataset.exitStatus);
}

// The program's exit status, once the page says it has ended.
export async function waitForExitStatus(page) {
  await waitUntil(async () => (await exitStatus(page)) !== undefined, WAIT, 'the end');
  return exitStatus(page);
}

// The poses printed so far: "vector:", its line, "quaternion:", its line.
export function poses(lines) {
  const found = [];
  for (let i = 0; i + 3 < lines.length; ++i) {
    if (lines[i] === 'vector:' && lines[i + 2] === 'quaternion:') {
      const numbers = (line) => line.replace(/^\[|\]$/g, '').split(',').map(Number);
      found.push({text: lines.slice(i, i + 4).join('\n'), position: numbers(lines[i + 1]),
                  orientation: numbers(lines[i + 3])});
      i += 3;
    }
  }
  return found;
}

export const distance = (a, b) => Math.hypot(...a.map((value, i) => value - b[i]));

// The picture of the first frame drawn at `flow` seconds of flow or later,
// read from the drawing buffer before the browser takes the frame; saved
// as shots/NAME.png.
export async function captureAtFlow(page, flow, name) {
  const file = path.join(shots, `${name}.png`);
  await captureDrawingBuffer(page, flow, file);
  return readPng(file);
}

// Holds the keys (puppeteer key names) while `condition` turns true.
export async function holdKeysUntil(page, keys, condition, what) {
  for (const key of keys) await page.keyboard.down(key);
  try {
    await waitUntil(condition, WAIT, what);
  } finally {
    for (const key of keys) await page.keyboard.up(key);
  }
}

export async function focusView(page) {
  await page.click('#canvas');
  await waitUntil(() => page.evaluate(() => document.activeElement.id === 'canvas'), WAIT, 'the focus');
}

// The centre of the element the selector names, in CSS pixels of the page.
export function centreOf(page, selector) {
  return page.$eval(selector, (element) => {
    const box = element.getBoundingClientRect();
    return {x: box.x + box.width / 2, y: box.y + box.height / 2};
  });
}

export const button = (label) => `button[aria-label="${label}"]`;

// Fingers on the touch screen, through Chromium's own touch input (CDP
// Input.dispatchTouchEvent: a touchStart or touchMove names every finger
// down, a touchEnd the fingers that lift).
export class Fingers {
  constructor(session) {
    this.session = session;
    this.down = new Map();
    this.nextId = 1;
  }

  send(type, ids = [...this.down.keys()]) {
    const touchPoints = ids.map((id) => ({...this.down.get(id), id}));
    return this.session.send('Input.dispatchTouchEvent', {type, touchPoints});
  }

  // Puts a finger down at {x, y}; the finger's id.
  async press(point) {
    const id = this.nextId++;
    this.down.set(id, point);
    await this.send('touchStart');
    return id;
  }

  // Moves fingers at once: {id: {x, y}, ...}.
  async move(moves) {
    for (const [id, point] of Object.entries(moves)) this.down.set(Number(id), point);
    await this.send('touchMove');
  }

  async lift(id) {
    await this.send('touchEnd', [id]);
    this.down.delete(id);
  }

  // A tap quicker than anything: the finger's press and lift are sent
  // together, so the page takes both before it draws again.
  async tap(point) {
    const id = this.nextId++;
    this.down.set(id, point);
    await Promise.all([this.send('touchStart'), this.send('touchEnd', [id])]);
    this.down.delete(id);
  }

  // The system takes every touch away (as for a call coming in).
  async cancelAll() {
    this.down.clear();
    await this.send('touchCancel', []);
  }

  static async on(page) {
    return new Fingers(await page.createCDPSession());
  }
}
