// Prints the web build's frame-rate caption once a second for a given number
// of seconds (default 60), the page opened through file:// in headless
// Chromium with its software WebGL, as scripts/frame-rate does natively.
//   LORENZ_WEB_PAGE=build-web/lorenz-flight.html node frame_rate.mjs [SECONDS]
import {pathToFileURL} from 'node:url';
import puppeteer from 'puppeteer-core';

const seconds = Number(process.argv[2] || 60);
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader']});
try {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(process.env.LORENZ_WEB_PAGE).href);
  // A view of the native window's 800 x 500 pixels, below the caption line.
  const captionHeight = await page.$eval('#caption', (line) => line.offsetHeight);
  await page.setViewport({width: 800, height: 500 + captionHeight});
  for (let second = 1; second <= seconds; ++second) {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const caption = await page.evaluate(() => document.querySelector('title').textContent);
    console.log(`${second}s: ${caption.replace(/^.*Program info : /, '').replace(/\t/g, ' ')}`);
  }
} finally {
  await browser.close();
}
