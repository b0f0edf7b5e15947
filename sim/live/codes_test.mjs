// The page's decoding of the pixel codes (decodePixels in cockpit.js), run in node on a message of our
// own that holds every code, the same the C++ test (LivePictures.PageDecodesEveryCode) decodes; and the
// messages it must refuse.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const page = fs.readFileSync(path.join(here, 'assets', 'cockpit.js'), 'utf8');
const start = page.indexOf('function decodePixels(');
const end = page.indexOf('\n}\n', start);
if (start < 0 || end < 0) {
  console.error('decodePixels not found in cockpit.js');
  process.exit(1);
}
const decodePixels = new Function(`${page.slice(start, end + 2)}; return decodePixels;`)();

// Two rectangles, 4 x 3 and 70 x 1: a pixel of its own with alpha, a small change, a larger one in green,
// a short run, a remembered pixel, a copy of the row above, a pixel without alpha, a run, and a long run.
const codes = [
  0xff, 10, 20, 30, 200, 0x79, 0xa5, 0x5a, 0xc0,
  0x2c, 0xfc, 0x02,
  0xfe, 1, 2, 3, 0xc2,
  0xff, 0, 0, 0, 0, 0xfb, 0x09,
];
const rects = [{ x: 1, y: 2, w: 4, h: 3 }, { x: 0, y: 0, w: 70, h: 1 }];
const size = 4 * (12 + 70);
const p0 = [10, 20, 30, 200], p1 = [11, 20, 29, 200], p2 = [13, 25, 36, 200], p8 = [1, 2, 3, 200];
const expected = [p0, p1, p2, p2, p0, p1, p2, p2, p8, p8, p8, p8, ...Array(70).fill([0, 0, 0, 0])].flat();

let failed = 0;
const check = (what, ok) => {
  if (!ok) {
    console.error(`FAILED: ${what}`);
    failed++;
  }
};
const got = Array.from(decodePixels(Uint8Array.from(codes), 0, rects, size));
check(`every code decodes: ${got.slice(0, 48)}`, got.length === expected.length && got.every((v, i) => v === expected[i]));

const refused = [
  ['cut short', codes.slice(0, codes.length - 1)],
  ['a byte more', [...codes, 0x40]],
  ['an unknown code', [0xfd, ...codes.slice(1)]],
  ['a copy from above in the first row', [0xfc, 0x00, ...codes.slice(5)]],
  ['a run past its rectangle', [0xff, 10, 20, 30, 200, 0xcb, ...codes.slice(9)]],
];
for (const [what, bytes] of refused) {
  let threw = false;
  try {
    decodePixels(Uint8Array.from(bytes), 0, rects, size);
  } catch {
    threw = true;
  }
  check(`refused: ${what}`, threw);
}
if (failed) process.exit(1);
console.log('the page decodes every pixel code and refuses what is malformed');
