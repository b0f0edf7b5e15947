// Opens a flight report in headless Chromium through its DevTools protocol and checks what drew: the map's
// runway and scale bar, the landing box, the expectations section with the count the scenario has, and a
// snapshot that opens at full size when clicked (and closes again).
//
//   node report_in_browser_check.mjs BROWSER REPORT.html SCRATCH_DIR EXPECTATIONS
//
// Exit status 0 when everything holds, 1 with the reasons when something does not.
import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { join, resolve } from 'node:path';

const [browser, report, scratch, expectationsText] = process.argv.slice(2);
const expectations = Number(expectationsText);
const profile = join(scratch, 'cdp-profile');
mkdirSync(profile, { recursive: true });

// The DevTools protocol over a pipe (the browser reads commands on descriptor 3 and answers on 4, each
// message ending in a zero byte): no port, no network, and no WebSocket needed from Node.
const chrome = spawn(browser, ['--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-sync',
  '--disable-background-networking', '--disable-component-update', '--hide-scrollbars', '--remote-debugging-pipe',
  `--user-data-dir=${profile}`, '--window-size=1600,1000', 'about:blank'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });

const failures = [];
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
}

async function main() {
  let next = 0;
  let session;
  const waiting = new Map();
  const events = [];
  let pending = '';
  chrome.stdio[4].setEncoding('utf8');
  chrome.stdio[4].on('data', (chunk) => {
    pending += chunk;
    let end;
    while ((end = pending.indexOf('\0')) >= 0) {
      const msg = JSON.parse(pending.slice(0, end));
      pending = pending.slice(end + 1);
      if (msg.id !== undefined && waiting.has(msg.id)) {
        waiting.get(msg.id)(msg);
        waiting.delete(msg.id);
      } else if (msg.method) {
        events.push(msg.method);
      }
    }
  });
  const call = (method, params = {}, sessionId = undefined) => new Promise((ok, fail) => {
    const id = ++next;
    waiting.set(id, (msg) => (msg.error ? fail(new Error(`${method}: ${msg.error.message}`)) : ok(msg)));
    chrome.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
  });
  const send = (method, params = {}) => call(method, params, session);
  const { result: { targetId } } = await call('Target.createTarget', { url: 'about:blank' });
  session = (await call('Target.attachToTarget', { targetId, flatten: true })).result.sessionId;
  const evaluate = async (expression) => {
    const r = await send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (r.result.exceptionDetails) throw new Error(`${expression}: ${JSON.stringify(r.result.exceptionDetails)}`);
    return r.result.result.value;
  };

  await send('Page.enable');
  await send('Page.navigate', { url: `file://${resolve(report)}` });
  for (let i = 0; i < 600 && !events.includes('Page.loadEventFired'); ++i) await sleep(50);
  check(events.includes('Page.loadEventFired'), 'the report loads');

  // A part drew when it has a box on the page.
  const box = (selector) => evaluate(`(() => { const e = document.querySelector(${JSON.stringify(selector)});
    if (!e) return null; const r = e.getBoundingClientRect(); return { w: r.width, h: r.height, x: r.x, y: r.y }; })()`);
  const drew = async (selector, what) => {
    const b = await box(selector);
    check(b !== null && (b.w > 0 || b.h > 0) && b.w + b.h > 4, `${what} (${selector}) drew`);
  };
  await drew('svg.map', 'the map');
  await drew('svg.map g.runway line', 'the runway on the map');
  await drew('svg.map line.threshold', "the runway's threshold");
  await drew('svg.map circle.touchdown', 'the touchdown point');
  await drew('svg.map g.scale rect', 'the scale bar');
  await drew('svg.map g.north', 'the north arrow');
  await drew('svg.map g.clouds', 'the clouds');
  await drew('ul.legend', 'the legend');
  await drew('table.landing-box', 'the landing box');
  await drew('svg.landing-map', 'the runway from above');
  await drew('svg.chart.vertical-speed', 'the vertical speed chart');
  await drew('svg.chart.radio-height', 'the radio height chart');
  const scale = await evaluate(`document.querySelector('svg.map g.scale').dataset.nm`);
  check(Number(scale) > 0, `the scale bar names its length (${scale} nm)`);
  const sink = await evaluate(`[...document.querySelectorAll('table.landing-box tr')].find(r => r.cells[0].textContent === 'sink rate')?.cells[1].textContent`);
  check(/^\d+ ft\/min$/.test(sink ?? ''), `the landing box gives the sink rate (${sink})`);
  await drew('section.expectations table.expect', 'the expectations');
  const counted = await evaluate(`(() => { const s = document.querySelector('section.expectations');
    return { count: Number(s.dataset.count), held: Number(s.dataset.held), rows: s.querySelectorAll('tr').length, text: s.querySelector('p').textContent }; })()`);
  check(counted.count === expectations && counted.rows === expectations,
    `the expectations section lists the scenario's ${expectations} expectations (${counted.count}, ${counted.rows} rows: ${counted.text})`);
  check(counted.held === counted.count, `every expectation held (${counted.text})`);

  // The filters hide a kind of timeline row and show it again.
  const keys = `document.querySelectorAll('table.timeline tr.key')`;
  const visibleKeys = `[...${keys}].filter(r => r.getClientRects().length > 0).length`;
  const before = await evaluate(visibleKeys);
  await evaluate(`(() => { const b = document.querySelector('.filters input[value=key]'); b.click(); })()`);
  const hidden = await evaluate(visibleKeys);
  await evaluate(`document.querySelector('.filters input[value=key]').click()`);
  check(before > 0 && hidden === 0 && (await evaluate(visibleKeys)) === before, `the key filter hides the ${before} key rows and shows them again`);

  // Click the third snapshot where it shows on the page: it opens at its own size.
  await evaluate(`document.querySelectorAll('figure.snapshot img')[2].scrollIntoView({ block: 'center' })`);
  await sleep(200);
  const thumb = await box('figure.snapshot:nth-of-type(3) img');
  check(thumb !== null && thumb.w > 0, 'a snapshot shows on the page');
  if (thumb) {
    const x = thumb.x + thumb.w / 2, y = thumb.y + thumb.h / 2;
    for (const type of ['mousePressed', 'mouseReleased']) {
      await send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
    }
    await sleep(400);
    const big = await evaluate(`(() => { const v = document.getElementById('viewer'); const i = v.querySelector('img');
      const r = i.getBoundingClientRect(); return { open: !v.hidden, w: r.width, natural: i.naturalWidth, h: r.height, naturalH: i.naturalHeight,
      same: i.src === document.querySelectorAll('figure.snapshot img')[2].src }; })()`);
    check(big.open && big.same, 'clicking the snapshot opens it in the viewer');
    check(big.natural > 0 && Math.abs(big.w - big.natural) < 1 && Math.abs(big.h - big.naturalH) < 1,
      `it shows at full size (${big.w}x${big.h} of ${big.natural}x${big.naturalH}; ${thumb.w.toFixed(0)} px wide on the page)`);
    // What the viewer looked like, for a person to see beside the test's output.
    const shot = await send('Page.captureScreenshot', { format: 'png' });
    writeFileSync(join(scratch, 'viewer.png'), Buffer.from(shot.result.data, 'base64'));
    await send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 });
    await sleep(100);
    check(await evaluate(`document.getElementById('viewer').hidden`), 'Escape closes it');
  }
}

try {
  await main();
} catch (e) {
  check(false, `the check ran to its end: ${e.message}`);
} finally {
  chrome.kill();
}
process.exit(failures.length === 0 ? 0 : 1);
