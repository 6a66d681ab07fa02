// Measurements on a picture of the view, the same ones the native end-to-end
// cases make (tests/e2e/harness/image.h), on RGB pictures decoded from PNG
// files by ImageMagick.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';

export const LIT_THRESHOLD = 40;      // brightest channel: lit
export const BLACK_THRESHOLD = 16;    // brightest channel below: black
export const PARTLY_LIT_LEVEL = 200;  // grey level below: a glow's fading rim
export const GREY_LIT_LEVEL = 10;     // exposure: lit
export const PURE_WHITE_LEVEL = 248;  // exposure: burnt out to white

// {width, height, rgb} of a PNG file.
export function readPng(file) {
  const size = execFileSync('/usr/bin/convert', [file, '-format', '%w %h', 'info:']).toString().split(' ');
  const rgb = execFileSync('/usr/bin/convert', [file, '-depth', '8', 'rgb:-'], {maxBuffer: 1 << 28});
  return {width: Number(size[0]), height: Number(size[1]), rgb};
}

function maxChannel(rgb, i) { return Math.max(rgb[i], rgb[i + 1], rgb[i + 2]); }
function minChannel(rgb, i) { return Math.min(rgb[i], rgb[i + 1], rgb[i + 2]); }
function brightness(rgb, i) { return Math.floor((rgb[i] + rgb[i + 1] + rgb[i + 2]) / 3); }

export function measure(picture) {
  const {width, height, rgb} = picture;
  const pixels = width * height;
  let black = 0, lit = 0, partly = 0, light = 0, greyLit = 0, white = 0, sumX = 0, sumY = 0;
  for (let p = 0; p < pixels; ++p) {
    const i = 3 * p;
    const max = maxChannel(rgb, i);
    if (max < BLACK_THRESHOLD) ++black;
    if (max >= LIT_THRESHOLD) {
      ++lit;
      sumX += p % width;
      sumY += Math.floor(p / width);
      if (brightness(rgb, i) < PARTLY_LIT_LEVEL) ++partly;
      if (2 * minChannel(rgb, i) >= max) ++light;
    }
    if (brightness(rgb, i) >= GREY_LIT_LEVEL) {
      ++greyLit;
      if (minChannel(rgb, i) >= PURE_WHITE_LEVEL) ++white;
    }
  }
  return {
    pixels, black, lit,
    partlyLitShare: lit ? partly / lit : 0,
    lightColourShare: lit ? light / lit : 0,
    litShare: greyLit / pixels,
    whiteShareOfLit: greyLit ? white / greyLit : 0,
    centroid: lit ? {x: sumX / lit, y: sumY / lit} : null,
    largestBlob: largestBlob(picture),
  };
}

// The largest 4-connected region of lit pixels: its size, its brightest
// pixel's grey level and the mean grey level of its pixels next to unlit ones.
export function largestBlob({width, height, rgb}) {
  const seen = new Uint8Array(width * height);
  const isLit = (x, y) => x >= 0 && y >= 0 && x < width && y < height &&
                          maxChannel(rgb, 3 * (y * width + x)) >= LIT_THRESHOLD;
  let best = null;
  const stack = [];
  for (let start = 0; start < width * height; ++start) {
    if (seen[start] || !isLit(start % width, Math.floor(start / width))) continue;
    let size = 0, peak = 0, rimSum = 0, rimCount = 0;
    seen[start] = 1;
    stack.push(start);
    while (stack.length) {
      const index = stack.pop();
      const x = index % width, y = Math.floor(index / width);
      const level = brightness(rgb, 3 * index);
      ++size;
      peak = Math.max(peak, level);
      let onRim = false;
      for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
        if (!isLit(x + dx, y + dy)) { onRim = true; continue; }
        const next = (y + dy) * width + x + dx;
        if (!seen[next]) { seen[next] = 1; stack.push(next); }
      }
      if (onRim) { rimSum += level; ++rimCount; }
    }
    if (!best || size > best.size) best = {size, peak, rim: rimCount ? rimSum / rimCount : peak};
  }
  return best;
}

export const WHITE_LEVEL = 240;       // every channel at least: white

// The square of pixels within `radius` of (x, y): how many are white, black
// and lit, and how many white ones have a black 4-neighbour.
export function summariseRegion({width, height, rgb}, centreX, centreY, radius) {
  const isBlack = (x, y) => x >= 0 && y >= 0 && x < width && y < height &&
                            maxChannel(rgb, 3 * (y * width + x)) < BLACK_THRESHOLD;
  const summary = {pixels: 0, white: 0, black: 0, lit: 0, whiteNextToBlack: 0};
  for (let y = Math.max(0, centreY - radius); y <= Math.min(height - 1, centreY + radius); ++y) {
    for (let x = Math.max(0, centreX - radius); x <= Math.min(width - 1, centreX + radius); ++x) {
      const i = 3 * (y * width + x);
      ++summary.pixels;
      if (maxChannel(rgb, i) < BLACK_THRESHOLD) ++summary.black;
      if (maxChannel(rgb, i) >= LIT_THRESHOLD) ++summary.lit;
      if (minChannel(rgb, i) >= WHITE_LEVEL) {
        ++summary.white;
        if (isBlack(x + 1, y) || isBlack(x - 1, y) || isBlack(x, y + 1) || isBlack(x, y - 1)) {
          ++summary.whiteNextToBlack;
        }
      }
    }
  }
  return summary;
}

// Writes the first frame drawn at `flow` seconds of flow or later to `file`
// as a PNG, read from the drawing buffer before the browser takes the
// frame; gives the flow time that frame shows.
export async function captureDrawingBuffer(page, flow, file) {
  const [shown, dataUrl] = await page.evaluate((target) => new Promise((resolve) => {
    Module.onFrameDrawn = (seconds) => {
      if (seconds < target) return;
      Module.onFrameDrawn = null;
      const canvas = document.getElementById('canvas');
      const copy = document.createElement('canvas');
      copy.width = canvas.width;
      copy.height = canvas.height;
      copy.getContext('2d').drawImage(canvas, 0, 0);
      resolve([seconds, copy.toDataURL('image/png')]);
    };
  }), flow);
  fs.writeFileSync(file, Buffer.from(dataUrl.replace(/^data:image\/png;base64,/, ''), 'base64'));
  return shown;
}
