// Prints the web build's frame-rate caption once a second for a given number
// of seconds (default 60), the page opened through file:// in headless
// Chromium with its software WebGL, as scripts/frame-rate does natively: a
// view of the native window's 800 x 500 pixels.
//   LORENZ_WEB_PAGE=build-web/lorenz-flight.html node frame_rate.mjs [SECONDS]
import {caption, launch, openProgram, sleep, viewAtNativeSize} from './harness.mjs';

const seconds = Number(process.argv[2] || 60);
const browser = await launch();
try {
  const {page} = await openProgram(browser);
  await viewAtNativeSize(page);
  for (let second = 1; second <= seconds; ++second) {
    await sleep(1000);
    const text = await caption(page);
    console.log(`${second}s: ${text.replace(/^.*Program info : /, '').replace(/\t/g, ' ')}`);
  }
} finally {
  await browser.close();
}
