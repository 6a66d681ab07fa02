// Takes the README's pictures of the page, in headless Chromium with its
// software WebGL: a desktop window as a new user first sees it (the help
// over the view), and a phone in landscape with its buttons, its position
// printed by a tap on "Print position". Both after a few seconds of flow.
//   LORENZ_WEB_PAGE=build-web/lorenz-flight.html node page_pictures.mjs DESKTOP.png PHONE.png
import {DESKTOP, PHONE_LANDSCAPE, button, centreOf, launch, openProgram, poses, waitForCaption,
        waitUntil} from './harness.mjs';

const FLOW_SECONDS = 4;

async function afterFlow(page) {
  await waitForCaption(page);
  await page.evaluate((seconds) => new Promise((resolve) => {
    Module.onFrameDrawn = (flow) => { if (flow >= seconds) { Module.onFrameDrawn = null; resolve(); } };
  }), FLOW_SECONDS);
}

const [desktopFile, phoneFile] = process.argv.slice(2);
const browser = await launch();
try {
  const desktop = await openProgram(browser, {...DESKTOP, height: 600});
  await afterFlow(desktop.page);
  await desktop.page.screenshot({path: desktopFile});

  const phone = await openProgram(browser, PHONE_LANDSCAPE);
  await afterFlow(phone.page);
  const print = await centreOf(phone.page, button('Print position'));
  await phone.page.touchscreen.tap(print.x, print.y);
  await waitUntil(() => poses(phone.lines).length > 0, 60000, 'the position printed');
  await phone.page.screenshot({path: phoneFile});
} finally {
  await browser.close();
}
