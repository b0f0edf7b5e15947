// The live cockpit page: draws the gauges the host sends, hands the mouse to the host, plays the host's
// sound mix, and shows and sets the glareshield and pedestal controls. No framework, no build step.
'use strict';

const $ = (id) => document.getElementById(id);
// What the page has seen, for people and for the browser test.
const cockpit = window.cockpit = { pictures: {}, soundEvents: [], status: null, refused: [], notes: [], gauges: [], pongs: [], plans: [] };

let ws = null;
let zoom = 1;
const gauges = new Map();   // label -> {canvas, ctx, width, height}
let editing = null;         // the control being edited (its shown value is left alone)
const controlInputs = new Map();

function send(line) {
  if (ws && ws.readyState === WebSocket.OPEN) ws.send(line);
}

function log(text) {
  const el = $('log');
  el.textContent = (text + '\n' + el.textContent).slice(0, 4000);
}

// ---- cursors the areas name: 1 up, 2 down, 3 left, 4 right, 5 hand, 6 cross
function arrowCursor(rotate) {
  const svg = `<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24'><g transform='rotate(${rotate} 12 12)'>` +
    `<path d='M12 2 L21 13 L15 13 L15 22 L9 22 L9 13 L3 13 Z' fill='white' stroke='black' stroke-width='1.5'/></g></svg>`;
  return `url("data:image/svg+xml,${encodeURIComponent(svg)}") 12 12, pointer`;
}
const CURSORS = { 1: arrowCursor(0), 2: arrowCursor(180), 3: arrowCursor(270), 4: arrowCursor(90), 5: 'pointer', 6: 'crosshair' };

// ---- the gauges
function buildGauges(list) {
  const panel = $('panel');
  panel.textContent = '';
  gauges.clear();
  cockpit.gauges = list.map((g) => g.label);
  for (const g of list) {
    if (!g.open || g.width <= 0 || g.height <= 0) continue;
    const fig = document.createElement('figure');
    const cap = document.createElement('figcaption');
    cap.textContent = g.label;
    const canvas = document.createElement('canvas');
    canvas.className = 'gauge';
    canvas.width = g.width;
    canvas.height = g.height;
    canvas.dataset.label = g.label;
    fig.append(cap, canvas);
    panel.append(fig);
    const entry = { canvas, ctx: canvas.getContext('2d'), width: g.width, height: g.height, label: g.label };
    gauges.set(g.label, entry);
    attachMouse(entry);
  }
  applyZoom();
}

function applyZoom() {
  for (const g of gauges.values()) {
    g.canvas.style.width = `${g.width * zoom}px`;
    g.canvas.style.height = `${g.height * zoom}px`;
  }
}

function gaugePixel(g, ev) {
  const r = g.canvas.getBoundingClientRect();
  const x = Math.floor((ev.clientX - r.left) * g.width / r.width);
  const y = Math.floor((ev.clientY - r.top) * g.height / r.height);
  return [Math.min(Math.max(x, 0), g.width - 1), Math.min(Math.max(y, 0), g.height - 1)];
}

function attachMouse(g) {
  let held = false;
  let lastHover = 0;
  let hoverAt = '';
  const release = () => {
    if (!held) return;
    held = false;
    send(`release ${g.label}`);
  };
  g.canvas.addEventListener('pointerdown', (ev) => {
    if (ev.button !== 0) return;
    ev.preventDefault();
    g.canvas.setPointerCapture(ev.pointerId);
    const [x, y] = gaugePixel(g, ev);
    held = true;
    send(`press ${g.label} ${x} ${y}`);
  });
  g.canvas.addEventListener('pointerup', release);
  g.canvas.addEventListener('pointercancel', release);
  g.canvas.addEventListener('lostpointercapture', release);
  g.canvas.addEventListener('wheel', (ev) => {
    ev.preventDefault();
    const [x, y] = gaugePixel(g, ev);
    send(`wheel ${g.label} ${x} ${y} ${ev.deltaY < 0 ? '+1' : '-1'}`);
  }, { passive: false });
  g.canvas.addEventListener('pointermove', (ev) => {
    const [x, y] = gaugePixel(g, ev);
    const at = `${x >> 2},${y >> 2}`;
    const now = performance.now();
    if (at === hoverAt || now - lastHover < 80) return;
    hoverAt = at;
    lastHover = now;
    send(`hover ${g.label} ${x} ${y}`);
    const tip = $('tooltip');
    tip.style.left = `${ev.clientX + 14}px`;
    tip.style.top = `${ev.clientY + 14}px`;
  });
  g.canvas.addEventListener('pointerleave', () => {
    hoverAt = '';
    $('tooltip').hidden = true;
  });
}

function onHover(m) {
  const g = gauges.get(m.gauge);
  if (!g) return;
  g.canvas.style.cursor = CURSORS[m.cursor] || (m.cursor > 0 ? 'pointer' : 'default');
  const tip = $('tooltip');
  if (m.tooltip) {
    tip.textContent = m.tooltip;
    tip.hidden = false;
  } else {
    tip.hidden = true;
  }
}

// A gauge's changed rectangles: their pixels as codes (docs/live.md), decoded into RGBA and put in place in
// the order they came (a rectangle replaces what was there, see-through pixels included).
function decodePixels(bytes, at, rects, size) {
  const out = new Uint8ClampedArray(size);
  const px = new Uint32Array(out.buffer);      // a pixel as the page's bytes R, G, B, A (little-endian)
  const seen = new Uint32Array(64);
  let r = 0, g = 0, b = 0, a = 0;
  let pixel = 0;
  let o = 0;
  const count = () => {
    let c = 0;
    for (let shift = 0; shift < 35; shift += 7) {
      if (at >= bytes.length) throw new Error('the codes end early');
      const v = bytes[at++];
      c += (v & 0x7f) * 2 ** shift;
      if (!(v & 0x80)) return c;
    }
    throw new Error('a count too long');
  };
  for (const rect of rects) {
    const first = o, end = o + rect.w * rect.h;
    while (o < end) {
      if (at >= bytes.length) throw new Error('the codes end early');
      const c = bytes[at++];
      if (c < 0x40) {
        pixel = seen[c];
        r = pixel & 255; g = (pixel >>> 8) & 255; b = (pixel >>> 16) & 255; a = pixel >>> 24;
        px[o++] = pixel;
        continue;
      }
      if (c >= 0xc0 && c <= 0xfb) {
        const k = c === 0xfb ? count() + 60 : (c & 63) + 1;
        if (k > end - o) throw new Error('a run past its rectangle');
        px.fill(pixel, o, o + k);
        o += k;
        continue;
      }
      if (c === 0xfc) {
        const k = count() + 1;
        if (o - first < rect.w || k > rect.w - (o - first) % rect.w) throw new Error('a copy from above outside its row');
        px.copyWithin(o, o - rect.w, o - rect.w + k);
        o += k;
        pixel = px[o - 1];
        r = pixel & 255; g = (pixel >>> 8) & 255; b = (pixel >>> 16) & 255; a = pixel >>> 24;
        continue;
      }
      if (c < 0x80) {
        r = (r + ((c >> 4) & 3) - 2) & 255; g = (g + ((c >> 2) & 3) - 2) & 255; b = (b + (c & 3) - 2) & 255;
      } else if (c < 0xc0) {
        if (at >= bytes.length) throw new Error('the codes end early');
        const dg = (c & 63) - 32, n = bytes[at++];
        r = (r + dg + (n >> 4) - 8) & 255; g = (g + dg) & 255; b = (b + dg + (n & 15) - 8) & 255;
      } else if (c === 0xfe || c === 0xff) {
        if (at + (c === 0xfe ? 3 : 4) > bytes.length) throw new Error('the codes end early');
        r = bytes[at++]; g = bytes[at++]; b = bytes[at++];
        if (c === 0xff) a = bytes[at++];
      } else {
        throw new Error(`an unknown code ${c}`);
      }
      pixel = (r | (g << 8) | (b << 16) | (a << 24)) >>> 0;
      seen[(r * 3 + g * 5 + b * 7 + a * 11) & 63] = pixel;
      px[o++] = pixel;
    }
  }
  if (at !== bytes.length) throw new Error('codes left over');
  return out;
}

function onPicture(bytes) {
  const n = bytes[1];
  const label = new TextDecoder().decode(bytes.subarray(2, 2 + n));
  const g = gauges.get(label);
  if (!g) return;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let at = 2 + n;
  const count = view.getUint16(at, true);
  at += 2;
  const rects = [];
  let size = 0;
  for (let i = 0; i < count; i++, at += 8) {
    const r = { x: view.getUint16(at, true), y: view.getUint16(at + 2, true), w: view.getUint16(at + 4, true), h: view.getUint16(at + 6, true) };
    rects.push(r);
    size += 4 * r.w * r.h;
  }
  try {
    const pixels = decodePixels(bytes, at, rects, size);
    let offset = 0;
    for (const r of rects) {
      if (r.x + r.w > g.width || r.y + r.h > g.height) throw new Error('a rectangle outside the gauge');
      g.ctx.putImageData(new ImageData(new Uint8ClampedArray(pixels.buffer, offset, 4 * r.w * r.h), r.w, r.h), r.x, r.y);
      offset += 4 * r.w * r.h;
    }
  } catch (e) {
    log(`picture of ${label}: ${e}`);
    return;
  }
  cockpit.pictures[label] = (cockpit.pictures[label] || 0) + 1;
  if (cockpit.onPictureDrawn) cockpit.onPictureDrawn(label);
}

// ---- sound: the host's own mix, played as it comes, a short way behind; a page that falls behind skips
let audio = null;
let audioNext = 0;
const AUDIO_LEAD = 0.12;
const AUDIO_MAX_AHEAD = 0.5;
function onAudio(bytes) {
  cockpit.audioBlocks = (cockpit.audioBlocks || 0) + 1;
  if (!audio) return;
  const rate = bytes[1] | (bytes[2] << 8) | (bytes[3] << 16) | (bytes[4] << 24);
  const frames = Math.floor((bytes.length - 5) / 4);
  if (frames <= 0 || rate < 8000) return;
  const view = new DataView(bytes.buffer, bytes.byteOffset + 5, frames * 4);
  const buffer = audio.createBuffer(2, frames, rate);
  const left = buffer.getChannelData(0);
  const right = buffer.getChannelData(1);
  for (let i = 0; i < frames; i++) {
    left[i] = view.getInt16(4 * i, true) / 32768;
    right[i] = view.getInt16(4 * i + 2, true) / 32768;
  }
  const now = audio.currentTime;
  if (audioNext < now) audioNext = now + AUDIO_LEAD;
  if (audioNext - now > AUDIO_MAX_AHEAD) return;  // faster than real time, or behind: drop
  const src = audio.createBufferSource();
  src.buffer = buffer;
  src.connect(audio.destination);
  src.start(audioNext);
  audioNext += buffer.duration;
}

function onSound(m) {
  cockpit.soundEvents.push(m);
  if (cockpit.soundEvents.length > 500) cockpit.soundEvents.shift();
}

function onSounds(m) {
  const ul = $('sounds');
  ul.textContent = '';
  for (const s of m.playing) {
    const li = document.createElement('li');
    li.textContent = `${s.name}${s.looping ? ' (loop)' : ''}  vol ${s.volume}  pan ${s.pan}`;
    ul.append(li);
  }
}

// ---- controls
function buildControls(list) {
  controlInputs.clear();
  for (const id of ['glareshield', 'pedestal']) $(id).textContent = '';
  for (const c of list) {
    const label = document.createElement('label');
    label.textContent = c.label;
    label.htmlFor = `c-${c.name}`;
    let input;
    if (c.min === 0 && c.max === 1 && c.step === 1) {
      input = document.createElement('button');
      input.textContent = 'OFF';
      input.addEventListener('click', () => send(`set ${c.name} ${input.classList.contains('on') ? 0 : 1}`));
      input.show = (v) => { input.classList.toggle('on', v !== 0); input.textContent = v !== 0 ? 'ON' : 'OFF'; };
    } else if (c.step === 1 && c.max - c.min <= 4) {
      input = document.createElement('select');
      for (let v = c.min; v <= c.max; v++) input.append(new Option(String(v), String(v)));
      input.addEventListener('change', () => send(`set ${c.name} ${input.value}`));
      input.show = (v) => { if (document.activeElement !== input) input.value = String(Math.round(v)); };
    } else {
      input = document.createElement('input');
      input.type = 'number';
      input.min = c.min;
      input.max = c.max;
      input.step = c.step;
      input.addEventListener('focus', () => { editing = c.name; });
      input.addEventListener('blur', () => { editing = null; });
      input.addEventListener('change', () => {
        const v = Number(input.value);
        if (Number.isFinite(v)) send(`set ${c.name} ${Math.min(c.max, Math.max(c.min, v))}`);
      });
      input.show = (v) => { if (editing !== c.name) input.value = String(v); };
    }
    input.id = `c-${c.name}`;
    controlInputs.set(c.name, input);
    $(c.group).append(label, input);
  }
}

// ---- status strip
function clock(seconds) {
  const s = Math.max(0, seconds);
  const h = Math.floor(s / 3600), m = Math.floor(s / 60) % 60, sec = s % 60;
  return `${String(h).padStart(2, '0')}:${String(m).padStart(2, '0')}:${sec.toFixed(1).padStart(4, '0')}`;
}

const track = [];
function onStatus(m) {
  cockpit.status = m;
  $('s-time').textContent = clock(m.time) + (m.paused ? ' PAUSED' : m.slew ? ' SLEW' : m.rate > 1 ? ` ${m.rate}×` : '');
  $('s-ias').textContent = Math.round(m.ias);
  $('s-alt').textContent = Math.round(m.altitude);
  $('s-ra').textContent = Math.round(m.radio_height);
  $('s-hdg').textContent = String(Math.round(m.heading) % 360).padStart(3, '0');
  $('s-vs').textContent = Math.round(m.vertical_speed);
  $('s-holds').textContent = m.holds.length ? m.holds.join(' ') : '-';
  const md = m.modes;
  $('s-modes').textContent = `CH ${md.channel}  ${md.pitch}${md.altitude_armed ? ' ALT ARM' : ''}  VOR ${md.vor}  LOC ${md.localizer}  GS ${md.glideslope}` +
    `${md.autoland ? `  LAND ${md.autoland}` : ''}${md.ins_heading ? '  INS HDG' : ''}`;
  $('s-gpws').classList.toggle('lit', m.gpws);
  $('pause').classList.toggle('on', m.paused);
  $('slew').classList.toggle('on', m.slew);
  for (const b of $('rates').querySelectorAll('button')) b.classList.toggle('on', Number(b.dataset.rate) === m.rate);
  for (const [name, v] of Object.entries(m.controls)) {
    const input = controlInputs.get(name);
    if (input && v !== null) input.show(v);
  }
  const last = track[track.length - 1];
  if (!last || last[0] !== m.latitude || last[1] !== m.longitude) {
    track.push([m.latitude, m.longitude]);
    if (track.length > 2000) track.shift();
  }
  drawMap(m);
}

// ---- the moving map: the aircraft and its track, north up, 60 nm across around the aircraft
function drawMap(m) {
  const canvas = $('map');
  const ctx = canvas.getContext('2d');
  const w = canvas.width, h = canvas.height;
  ctx.fillStyle = '#0b1a12';
  ctx.fillRect(0, 0, w, h);
  const nmPerPx = 60 / w;
  const cosLat = Math.cos(m.latitude * Math.PI / 180);
  const toXY = (lat, lon) => [w / 2 + (lon - m.longitude) * 60 * cosLat / nmPerPx, h / 2 - (lat - m.latitude) * 60 / nmPerPx];
  ctx.strokeStyle = '#264';
  ctx.beginPath();
  ctx.arc(w / 2, h / 2, 10 / nmPerPx, 0, 2 * Math.PI);
  ctx.stroke();
  for (const cell of (cockpit.map && cockpit.map.weather) || []) {
    const [x, y] = toXY(cell.latitude, cell.longitude);
    ctx.fillStyle = cell.rate > 6 ? 'rgba(220,40,40,0.5)' : 'rgba(220,200,40,0.35)';
    ctx.beginPath();
    ctx.arc(x, y, Math.max(2, cell.radius / nmPerPx), 0, 2 * Math.PI);
    ctx.fill();
  }
  for (const st of (cockpit.map && cockpit.map.stations) || []) {
    const [x, y] = toXY(st.latitude, st.longitude);
    ctx.fillStyle = '#6cf';
    ctx.fillRect(x - 3, y - 3, 6, 6);
    ctx.fillText(st.ident, x + 5, y - 5);
    if (st.runway) {
      const [x2, y2] = toXY(st.runway[0], st.runway[1]);
      ctx.strokeStyle = '#ddd';
      ctx.lineWidth = 3;
      ctx.beginPath();
      ctx.moveTo(x, y);
      ctx.lineTo(x2, y2);
      ctx.stroke();
      ctx.lineWidth = 1;
    }
  }
  const wpts = (cockpit.map && cockpit.map.waypoints) || [];
  ctx.strokeStyle = '#e6c';
  ctx.fillStyle = '#e6c';
  ctx.beginPath();
  wpts.forEach((p, i) => { const [x, y] = toXY(p.latitude, p.longitude); if (i) ctx.lineTo(x, y); else ctx.moveTo(x, y); });
  ctx.stroke();
  wpts.forEach((p) => { const [x, y] = toXY(p.latitude, p.longitude); ctx.fillText(String(p.index), x + 4, y + 4); });
  ctx.strokeStyle = '#7f7';
  ctx.beginPath();
  track.forEach(([lat, lon], i) => { const [x, y] = toXY(lat, lon); if (i) ctx.lineTo(x, y); else ctx.moveTo(x, y); });
  ctx.stroke();
  ctx.save();
  ctx.translate(w / 2, h / 2);
  ctx.rotate(m.heading * Math.PI / 180);
  ctx.fillStyle = '#fff';
  ctx.beginPath();
  ctx.moveTo(0, -9); ctx.lineTo(6, 7); ctx.lineTo(0, 3); ctx.lineTo(-6, 7); ctx.closePath();
  ctx.fill();
  ctx.restore();
  ctx.fillStyle = '#8a9';
  ctx.fillText('10 nm', w / 2 + 10 / nmPerPx - 30, h / 2 - 4);
}

// ---- the connection
function onText(m) {
  switch (m.type) {
    case 'gauges':
      buildGauges(m.gauges);
      buildControls(m.controls);
      if (!$('starts').options.length) for (const s of m.starts) $('starts').append(new Option(s.label, s.name));
      track.length = 0;
      break;
    case 'status': onStatus(m); break;
    case 'hover': onHover(m); break;
    case 'sound': onSound(m); break;
    case 'sounds': onSounds(m); break;
    case 'map': cockpit.map = m; break;
    case 'pong': cockpit.pongs.push(m); break;
    case 'refused': cockpit.refused.push(m); log(`refused: ${m.reason}`); break;
    case 'note': cockpit.notes.push(m); log(m.message); break;
    case 'plan': cockpit.plans.push(m); log(m.ok ? m.message : `plan ${m.name}: ${m.message}`); break;
    default: break;
  }
}

function connect() {
  ws = new WebSocket(`ws://${location.host}/ws`);
  ws.binaryType = 'arraybuffer';
  ws.onopen = () => { $('s-link').textContent = 'connected'; };
  ws.onclose = () => {
    $('s-link').textContent = 'reconnecting…';
    setTimeout(connect, 1000);
  };
  ws.onmessage = (ev) => {
    if (typeof ev.data === 'string') {
      onText(JSON.parse(ev.data));
      return;
    }
    const bytes = new Uint8Array(ev.data);
    if (bytes[0] === 1) onPicture(bytes);
    else if (bytes[0] === 2) onAudio(bytes);
  };
}

$('pause').addEventListener('click', () => send(`pause ${cockpit.status && cockpit.status.paused ? 0 : 1}`));
$('slew').addEventListener('click', () => send(`slew ${cockpit.status && cockpit.status.slew ? 0 : 1}`));
for (const b of $('rates').querySelectorAll('button')) b.addEventListener('click', () => send(`rate ${b.dataset.rate}`));
$('zoom').addEventListener('input', () => { zoom = Number($('zoom').value); applyZoom(); });
$('start').addEventListener('click', () => send(`start ${$('starts').value}`));
// A flight plan into the INS: one binary message, the line "plan FROM NAME" and the file's bytes.
const PLAN_LIMIT = 1 << 20;
$('plan').addEventListener('click', async () => {
  const file = $('plan-file').files[0];
  if (!file) { log('choose a plan file first'); return; }
  if (file.size === 0 || file.size > PLAN_LIMIT) { log(`${file.name}: a plan file holds 1 byte to 1 MiB`); return; }
  const from = Math.max(0, Math.min(1000000, Math.floor(Number($('plan-from').value) || 0)));
  const name = file.name.replace(/[^\x20-\x7e]/g, '?').slice(0, 64) || 'plan';
  const head = new TextEncoder().encode(`plan ${from} ${name}\n`);
  const bytes = new Uint8Array(await file.arrayBuffer());
  const message = new Uint8Array(head.length + bytes.length);
  message.set(head, 0);
  message.set(bytes, head.length);
  if (ws && ws.readyState === WebSocket.OPEN) ws.send(message);
});
$('sound').addEventListener('click', () => {
  if (audio) {
    audio.close();
    audio = null;
    $('sound').textContent = 'Sound off';
    $('sound').classList.remove('on');
  } else {
    audio = new AudioContext();
    audioNext = 0;
    $('sound').textContent = 'Sound on';
    $('sound').classList.add('on');
  }
});
connect();
