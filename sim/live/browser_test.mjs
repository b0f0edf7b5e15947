// The live cockpit in headless Chromium, driven through the DevTools protocol with a small client of our
// own (Node's WebSocket): the mode selector to ALIGN, a position and a waypoint keyed on the CDU (its
// digits change in the picture), a flight plan of our own chosen and "Import plan" pressed (the INS takes
// it: the reply, and the data file saved at the end), the wipers switched on (sound messages arrive),
// pause (simulated time stops), and a screenshot of the page.
//
//   node --experimental-websocket browser_test.mjs QZ730SIM MODULE_DIR WORK_DIR [SCREENSHOT.png]
//
// Exit status 77 (skipped) where Chromium is missing.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const [sim, modules, work, screenshot] = process.argv.slice(2);
if (!sim || !modules || !work) {
  console.error('usage: browser_test.mjs QZ730SIM MODULE_DIR WORK_DIR [SCREENSHOT.png]');
  process.exit(2);
}
if (typeof WebSocket === 'undefined') {
  console.log('SKIP: this Node has no WebSocket (run it with --experimental-websocket, Node 20 or later)');
  process.exit(77);
}
function which(name) {
  try { return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim(); } catch { return ''; }
}
const chromium = process.env.CHROMIUM || ['chromium', 'chromium-browser', 'google-chrome'].map(which).find((p) => p);
if (!chromium) {
  console.log('SKIP: no Chromium on this machine (install the Debian package chromium)');
  process.exit(77);
}

fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });
const children = [];
let failed = false;
function fail(why) {
  console.error(`FAIL: ${why}`);
  failed = true;
  throw new Error(why);
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Starts a program and waits for a line of its output to match.
function start(cmd, args, stream, pattern, what) {
  const child = spawn(cmd, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  children.push(child);
  let seen = '';
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${what} did not start: ${seen.slice(-500)}`)), 60000);
    child[stream].on('data', (d) => {
      seen += d.toString();
      const m = seen.match(pattern);
      if (m) { clearTimeout(timer); resolve({ child, match: m[1] }); }
    });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`${what} ended (${code}): ${seen.slice(-500)}`)); });
  });
}

// The DevTools protocol: numbered calls, answers by number.
class Cdp {
  constructor(url) {
    this.ws = new WebSocket(url);
    this.next = 1;
    this.pending = new Map();
    this.ws.onmessage = (ev) => {
      const m = JSON.parse(ev.data);
      if (m.id && this.pending.has(m.id)) {
        const { resolve, reject } = this.pending.get(m.id);
        this.pending.delete(m.id);
        if (m.error) reject(new Error(JSON.stringify(m.error))); else resolve(m.result);
      }
    };
  }
  open() { return new Promise((resolve, reject) => { this.ws.onopen = resolve; this.ws.onerror = reject; }); }
  call(method, params = {}, sessionId = undefined) {
    const id = this.next++;
    this.ws.send(JSON.stringify({ id, method, params, sessionId }));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
  }
}

async function main() {
  const sim_run = await start(sim, ['--modules', modules, '--workdir', work, '--live', '--listen', '127.0.0.1:0'],
    'stdout', /cockpit: (http:\/\/\S+)/, 'qz730sim --live');
  const url = sim_run.match;
  console.log(`cockpit at ${url}`);
  const browser = await start(chromium, ['--headless=new', '--no-sandbox', '--disable-gpu', '--remote-debugging-port=0',
    `--user-data-dir=${path.join(work, 'chromium')}`, '--window-size=1500,1100', '--autoplay-policy=no-user-gesture-required', 'about:blank'],
    'stderr', /DevTools listening on (ws:\/\/\S+)/, 'chromium');
  const cdp = new Cdp(browser.match);
  await cdp.open();
  const { targetId } = await cdp.call('Target.createTarget', { url });
  const { sessionId } = await cdp.call('Target.attachToTarget', { targetId, flatten: true });
  const page = (method, params) => cdp.call(method, params, sessionId);
  const evaluate = async (expression) => {
    const r = await page('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${JSON.stringify(r.exceptionDetails)}`);
    return r.result.value;
  };
  const waitFor = async (expression, what, ms = 30000) => {
    const until = Date.now() + ms;
    for (;;) {
      const v = await evaluate(expression).catch(() => undefined);
      if (v) return v;
      if (Date.now() > until) fail(`timed out waiting for ${what}`);
      await sleep(100);
    }
  };
  await page('Runtime.enable', {});
  await page('Emulation.setDeviceMetricsOverride', { width: 1500, height: 1100, deviceScaleFactor: 1, mobile: false });

  await waitFor(`window.cockpit && cockpit.pictures['ins#1'] >= 1 && cockpit.pictures['msu#1'] >= 1 && cockpit.status`, 'the first pictures');
  // A gauge pixel to a point on the page, and the mouse as a person uses it: press, hold, release.
  const point = async (label, x, y, scroll = true) => evaluate(`(() => { const c = document.querySelector('canvas[data-label="${label}"]');
      if (${scroll}) c.scrollIntoView({block: 'center'}); const r = c.getBoundingClientRect();
      return [r.left + (${x} + 0.5) * r.width / c.width, r.top + (${y} + 0.5) * r.height / c.height]; })()`);
  const mouse = (type, [x, y]) => page('Input.dispatchMouseEvent', { type, x, y, button: 'left', buttons: type === 'mouseReleased' ? 0 : 1, clickCount: 1 });
  const click = async (label, x, y, hold_ms = 0) => {
    const p = await point(label, x, y);
    await mouse('mouseMoved', p);
    await mouse('mousePressed', p);
    await sleep(hold_ms || 60);
    await mouse('mouseReleased', p);
    await sleep(60);
  };
  const picture = (label) => evaluate(`document.querySelector('canvas[data-label="${label}"]').toDataURL()`);
  const settled = async (label) => {
    // The picture after the host's next frames have arrived.
    const n = await evaluate(`cockpit.pictures['${label}'] || 0`);
    await sleep(400);
    await waitFor(`(cockpit.pictures['${label}'] || 0) >= ${n}`, `${label} pictures`);
    return picture(label);
  };

  // Power on, the tooltip of the mode selector, then the selector: NAV to OFF (the detent held), STBY.
  await evaluate(`document.getElementById('c-power').click()`);
  await waitFor(`cockpit.status.controls.power === 1`, 'power on');
  const hover = await point('msu#1', 80, 14);
  await mouse('mouseMoved', hover);
  await waitFor(`!document.getElementById('tooltip').hidden && document.getElementById('tooltip').textContent === 'INS MSU Mode Selector'`, 'the mode selector tooltip');
  await waitFor(`document.querySelector('canvas[data-label="msu#1"]').style.cursor === 'pointer'`, 'the hand cursor');
  await click('msu#1', 30, 40, 900);
  await click('msu#1', 30, 10);
  // The present position keyed on the CDU: POS, N 47 27.0 INSERT, W 122 18.0 INSERT.
  const before = await settled('ins#1');
  const keys = { 1: [229, 170], 2: [281, 170], 3: [333, 170], 4: [229, 224], 5: [281, 224], 6: [333, 224], 7: [229, 278],
    8: [281, 278], 9: [333, 278], 0: [229, 332], N: [281, 170], W: [229, 224], E: [333, 224], INSERT: [164, 108] };
  const key = async (...names) => { for (const k of names) await click('ins#1', ...keys[k]); };
  await click('ins#1', 38, 229);
  await key('N', 4, 7, 2, 7, 0, 'INSERT');
  const keyed = await settled('ins#1');
  if (keyed === before) fail('the CDU picture did not change when the position was keyed');
  await key('W', 1, 2, 2, 1, 8, 0, 'INSERT');
  // TEST twice acknowledges the warning of the empty waypoint 0; ALIGN (held over the detent), rapid alignment.
  await click('ins#1', 150, 356);
  await click('ins#1', 150, 356);
  await click('msu#1', 80, 14, 300);
  await click('msu#1', 300, 18);
  // A waypoint: WPT, the thumbwheel to 1, N 47 40.0 INSERT.
  await click('ins#1', 77, 228);
  await click('ins#1', 89, 169);
  const wpt_before = await settled('ins#1');
  await key('N', 4, 7, 4, 0, 0, 'INSERT');
  const wpt_after = await settled('ins#1');
  if (wpt_after === wpt_before) fail('the CDU picture did not change when the waypoint was keyed');
  console.log('CDU: position and waypoint keyed, the digits changed');

  // A flight plan of our own, a text list, chosen in the page's file field and imported from point 1:
  // waypoints 1 to 3 become ALPHA, BRAVO and CHARL.
  const plan_file = path.join(work, 'route.txt');
  fs.writeFileSync(plan_file, '# the browser test\'s route\nKSEA 47.45 -122.30\nALPHA 47.60 -122.10\nBRAVO 47.80 -121.90\nCHARL 48.00 -121.70\n');
  const { root } = await page('DOM.getDocument', { depth: 0 });
  const { nodeId } = await page('DOM.querySelector', { nodeId: root.nodeId, selector: '#plan-file' });
  await page('DOM.setFileInputFiles', { nodeId, files: [plan_file] });
  await evaluate(`document.getElementById('plan-from').value = '1'`);
  const plans_before = await evaluate(`cockpit.plans.length`);
  await evaluate(`document.getElementById('plan').click()`);
  await waitFor(`cockpit.plans.length > ${plans_before}`, 'the answer to the plan import');
  const plan_reply = await evaluate(`cockpit.plans[cockpit.plans.length - 1]`);
  if (!plan_reply.ok) fail(`the plan was refused: ${plan_reply.message}`);
  if (plan_reply.name !== 'route.txt') fail(`the plan's answer names ${plan_reply.name}`);
  console.log(`plan: route.txt imported (${plan_reply.message.split('\n').length} lines of table)`);

  // The wipers: the switch one step faster; the wiper's sound starts.
  const sounds_before = await evaluate(`cockpit.soundEvents.length`);
  await click('wiperswitch#1', 94, 57);
  await click('wiperswitch#1', 94, 57);
  await waitFor(`cockpit.soundEvents.slice(${sounds_before}).some((s) => /wiper/.test(s.name) && (s.event === 'play' || s.event === 'loop'))`, 'a wiper sound message');
  await waitFor(`(cockpit.audioBlocks || 0) > 10`, 'the sound mix');
  console.log('wipers: sound messages arrived');

  // Click to picture, measured in the page (not checked against a time: the figure is printed): from the
  // press (pointerdown) to the wiper switch's new picture put on its canvas, 30 clicks turning it up and down.
  await evaluate(`(() => {
    window.clickTimes = [];
    document.addEventListener('pointerdown', () => { window.pressedAt = performance.now(); }, true);
    cockpit.onPictureDrawn = (label) => {
      if (label === 'wiperswitch#1' && window.pressedAt !== undefined) {
        window.clickTimes.push(performance.now() - window.pressedAt);
        window.pressedAt = undefined;
      }
    };
  })()`);
  for (let i = 0; i < 30; i++) {
    const n = await evaluate(`clickTimes.length`);
    await click('wiperswitch#1', i % 2 ? 94 : 50, 57);
    await waitFor(`clickTimes.length > ${n}`, 'the wiper switch picture after a click', 5000);
  }
  const times = (await evaluate(`clickTimes`)).slice().sort((a, b) => a - b);
  console.log(`click to picture (${times.length} clicks): median ${times[times.length >> 1].toFixed(1)} ms, ` +
    `max ${times[times.length - 1].toFixed(1)} ms`);

  // Pause: simulated time stops, and goes on after.
  await evaluate(`document.getElementById('pause').click()`);
  await waitFor(`cockpit.status.paused === true`, 'pause');
  const t1 = await evaluate(`cockpit.status.time`);
  await sleep(1500);
  const t2 = await evaluate(`cockpit.status.time`);
  if (t2 !== t1) fail(`simulated time went on while paused (${t1} -> ${t2})`);
  await evaluate(`document.getElementById('pause').click()`);
  await waitFor(`cockpit.status.paused === false && cockpit.status.time > ${t2}`, 'time after the pause');
  console.log(`pause: simulated time held at ${t1} s`);

  if (screenshot) {
    await evaluate(`window.scrollTo(0, 0)`);
    await mouse('mouseMoved', await point('msu#1', 80, 14, false));
    await sleep(600);
    const shot = await page('Page.captureScreenshot', { format: 'png' });
    fs.writeFileSync(screenshot, Buffer.from(shot.data, 'base64'));
    console.log(`screenshot: ${screenshot}`);
  }
  await cdp.call('Browser.close').catch(() => {});
  // Ctrl-C: the cockpit closes, the gauges are disconnected and the INS file is saved.
  const exited = new Promise((resolve) => sim_run.child.on('exit', (code) => resolve(code)));
  sim_run.child.kill('SIGINT');
  const code = await exited;
  if (code !== 0) fail(`qz730sim --live ended with status ${code}`);
  const ins = fs.readFileSync(path.join(work, 'qz730data.ins'), 'utf8');
  if (!ins.length) fail('the INS file was not saved');
  // The imported waypoints are in it: BRAVO's and CHARL's latitudes.
  const numbers = ins.split(/\s+/).map(Number);
  for (const lat of [47.8, 48.0]) {
    if (!numbers.some((v) => Math.abs(v - lat) < 1e-6)) fail(`the saved INS file has no waypoint at latitude ${lat}: ${ins.slice(0, 300)}`);
  }
  console.log('closed: the INS file is saved, with the imported plan');
}

main().then(() => {
  for (const c of children) if (c.exitCode === null) c.kill('SIGKILL');
  console.log(failed ? 'FAILED' : 'PASSED');
  process.exit(failed ? 1 : 0);
}, (e) => {
  console.error(e.stack || String(e));
  for (const c of children) if (c.exitCode === null) c.kill('SIGKILL');
  process.exit(1);
});
