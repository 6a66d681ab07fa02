// The time the web build takes per frame on a frozen cloud, in headless
// Chromium's software WebGL (SwiftShader), for one or more builds of the
// page measured in turn, round after round (the order reversed every other
// round), so that a busy machine weighs on all of them alike. Two figures
// per frame: the time it takes, and the processor time that Chromium's
// processes spend on it (the drawing itself, in its GPU process, included),
// which a machine busy with other work disturbs far less.
//
//   node frame_bench.mjs [--rounds N] [--seconds S] PAGE.html [PAGE.html ...]
//
// The cloud is frozen with a frame clock of the benchmark's own
// (frame_clock.mjs): each frame lasts 0.1 s of the program's time until
// FROZEN_AT_FRAME frames have been shown, and none at all from then on. The
// program draws on, but the particles and the camera stand still, at the
// very same state in every build and every run: the start-up view, 2 s of
// flow in. The page itself is the one users get, unchanged. Each build's
// picture of it is written next to this file (frame_bench_N.png) and
// compared with the first build's.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';
import puppeteer from 'puppeteer-core';

import {installFrameClock} from './frame_clock.mjs';
import {captureDrawingBuffer, readPng} from './picture.mjs';

const FRAME_STEP_MS = 100;
const FROZEN_AT_FRAME = 21;  // 20 frames of 0.1 s: 2 s of flow
const SETTLING_FRAMES = 5;   // drawn frozen before the measuring starts
const [VIEW_WIDTH, VIEW_HEIGHT] = [800, 500];
const CAPTION_HEIGHT = 26;   // the page's caption line, in CSS pixels

const here = path.dirname(fileURLToPath(import.meta.url));
const options = {rounds: 5, seconds: 15};
const flows = [];  // where the cloud stood still, in seconds of flow, in each build
const pages = [];
for (let i = 2; i < process.argv.length; ++i) {
  const argument = process.argv[i];
  if (argument === '--rounds' || argument === '--seconds') options[argument.slice(2)] = Number(process.argv[++i]);
  else pages.push(path.resolve(argument));
}
if (pages.length === 0 || !(options.rounds > 0) || !(options.seconds > 0)) {
  console.error('usage: node frame_bench.mjs [--rounds N] [--seconds S] PAGE.html [PAGE.html ...]');
  process.exit(2);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const CLOCK_TICKS_PER_SECOND = Number(execFileSync('getconf', ['CLK_TCK']).toString());

// The processor time in milliseconds of a process and all its descendants,
// and of the one among them that is Chromium's GPU process.
function processorTime(rootPid) {
  const children = new Map();
  const used = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;  // ended meanwhile
    }
    // pid (name) state ppid ... utime stime: the fields after the name.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const parent = Number(fields[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
    used.set(Number(entry), Number(fields[11]) + Number(fields[12]));
  }
  const time = {all: 0, gpu: 0};
  const pending = [rootPid];
  while (pending.length) {
    const pid = pending.pop();
    const ticks = used.get(pid) || 0;
    time.all += ticks;
    try {
      if (fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=gpu-process')) time.gpu += ticks;
    } catch {
      // ended meanwhile
    }
    pending.push(...(children.get(pid) || []));
  }
  return {all: time.all * 1000 / CLOCK_TICKS_PER_SECOND, gpu: time.gpu * 1000 / CLOCK_TICKS_PER_SECOND};
}

async function framesAndTime(page) {
  return page.evaluate(() => [window.frameClock.frames, Date.now()]);
}

async function waitForFrame(page, frame) {
  while ((await framesAndTime(page))[0] < frame) await sleep(100);
}


// Milliseconds per frame over the measuring time, in a fresh page: the
// time, and Chromium's processor time (all of it, and its GPU process's).
async function measure(browser, file, shot) {
  const page = await browser.newPage();
  try {
    // A view of the native window's 800 x 500 pixels below the caption
    // line, as scripts/compare-frame-rates measures; should the caption
    // line differ from its usual height, the page's resize path takes the
    // view there before the cloud is frozen.
    await page.setViewport({width: VIEW_WIDTH, height: VIEW_HEIGHT + CAPTION_HEIGHT});
    await installFrameClock(page, {step: FRAME_STEP_MS, stopAfterFrames: FROZEN_AT_FRAME});
    await page.goto(pathToFileURL(file).href);
    const captionHeight = await page.$eval('#caption', (line) => line.offsetHeight);
    if (captionHeight !== CAPTION_HEIGHT) {
      await page.setViewport({width: VIEW_WIDTH, height: VIEW_HEIGHT + captionHeight});
    }
    await waitForFrame(page, FROZEN_AT_FRAME + SETTLING_FRAMES);
    if (shot) flows.push(await captureDrawingBuffer(page, 0, shot));
    const firstProcessorTime = processorTime(browser.process().pid);
    const [firstFrame, firstTime] = await framesAndTime(page);
    await sleep(options.seconds * 1000);
    const [lastFrame, lastTime] = await framesAndTime(page);
    const lastProcessorTime = processorTime(browser.process().pid);
    const frames = lastFrame - firstFrame;
    return {time: (lastTime - firstTime) / frames,
            processor: (lastProcessorTime.all - firstProcessorTime.all) / frames,
            gpu: (lastProcessorTime.gpu - firstProcessorTime.gpu) / frames};
  } finally {
    await page.close();
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  protocolTimeout: 600000});
try {
  const results = pages.map(() => []);
  const shots = pages.map((_, i) => path.join(here, `frame_bench_${i + 1}.png`));
  for (let round = 0; round < options.rounds; ++round) {
    const order = pages.map((_, i) => i);
    if (round % 2) order.reverse();
    for (const i of order) {
      const result = await measure(browser, pages[i], round === 0 ? shots[i] : null);
      results[i].push(result);
      console.log(`round ${round + 1}, page ${i + 1}: ${result.time.toFixed(1)} ms per frame, ` +
                  `${result.processor.toFixed(1)} ms of processor time (GPU process ${result.gpu.toFixed(1)} ms)`);
    }
  }
  const first = readPng(shots[0]);
  console.log(`\n${options.rounds} rounds of ${options.seconds} s, the cloud frozen at ` +
              `${flows.map((f) => f.toFixed(3)).join(', ')} s of flow, ${first.width} x ${first.height}; ` +
              'medians per frame:');
  const medianOf = (i, key) => median(results[i].map((result) => result[key]));
  const against = (i, key) => (i ? ` (${(100 * (medianOf(i, key) / medianOf(0, key) - 1)).toFixed(1)}%)` : '');
  pages.forEach((file, i) => {
    const picture = readPng(shots[i]);
    let changed = 0;
    for (let j = 0; j < first.rgb.length; ++j) changed += picture.rgb[j] !== first.rgb[j] ? 1 : 0;
    console.log(`page ${i + 1}: ${medianOf(i, 'time').toFixed(1)} ms${against(i, 'time')}, ` +
                `processor ${medianOf(i, 'processor').toFixed(1)} ms${against(i, 'processor')}, ` +
                `GPU process ${medianOf(i, 'gpu').toFixed(1)} ms${against(i, 'gpu')}; ` +
                `picture: ${changed} colour values differ from page 1's  [${file}]`);
  });
} finally {
  await browser.close();
}
