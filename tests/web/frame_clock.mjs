// A clock of the caller's own for the page, so that a test or a benchmark
// decides how much time each of the program's frames takes. The program
// reads the time through performance.now (its clock and frame timing); this
// one moves by a fixed step at every animation frame, where the program's
// frame hand-over resumes, and while the step is not 0 also by a
// microsecond at every reading and by a timer's delay when the timer fires
// (the clock's calibration waits for the millisecond to change, and sleeps
// a second when it has measured too short an interval). Every frame then
// lasts the step, however fast or slow the machine draws it. A step of 0
// stops the time: the program goes on drawing frames, and the particles and
// the camera stand still. The page itself is not changed; the clock is put
// in before its scripts run.
//
//   await installFrameClock(page, {step: 50});
//   await page.goto(...);
//   await setClockStep(page, 0);

// step: milliseconds per frame. stopAfterFrames: the step becomes 0 once
// that many frames have been shown (0: never), at the same frame in every run.
export async function installFrameClock(page, {step, stopAfterFrames = 0}) {
  await page.evaluateOnNewDocument((firstStep, stopAfter) => {
    const clock = {step: firstStep, frames: 0, now: 1000};
    window.frameClock = clock;
    performance.now = () => {
      if (clock.step > 0) clock.now += 0.001;
      return clock.now;
    };
    const setTimer = window.setTimeout.bind(window);
    window.setTimeout = (callback, delay = 0, ...rest) => setTimer(() => {
      if (clock.step > 0) clock.now += delay;
      callback(...rest);
    }, delay);
    const requestFrame = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => requestFrame((time) => {
      clock.frames += 1;
      if (stopAfter > 0 && clock.frames >= stopAfter) clock.step = 0;
      clock.now += clock.step;
      callback(time);
    });
  }, step, stopAfterFrames);
}

export function setClockStep(page, step) {
  return page.evaluate((value) => { window.frameClock.step = value; }, step);
}

export function framesShown(page) {
  return page.evaluate(() => window.frameClock.frames);
}
