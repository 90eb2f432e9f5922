// The editor's page in headless Chromium: a glyph drawn with the mouse
// lands in the file pixel for pixel, a file changed under the page is not
// saved over, and screenshots of the editor on a real file, in English and
// in Chinese, are kept in ARTIFACTS.
//
// Run by CTest with PTNTOOL, GLYFORGE, TEST_DATA, ARTIFACTS and
// BROWSER_MODULES (the folder where `npm ci` put puppeteer-core).
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const puppeteer = require(require.resolve('puppeteer-core', { paths: [process.env.BROWSER_MODULES] }));

const env = name => {
  const v = process.env[name];
  if (!v) throw new Error(name + ' is not set');
  return v;
};
const ptntool = env('PTNTOOL');
const glyforge = env('GLYFORGE');
const artifacts = env('ARTIFACTS');
const N = 24;

// ---- Programs ----

// Debian's Chromium, from PATH; puppeteer-core never fetches a browser.
function chromium() {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch (e) { /* next */ }
    }
  }
  throw new Error('no chromium on PATH');
}

function makeFixture(dir) {
  fs.copyFileSync(path.join(env('TEST_DATA'), 'eten24_common.raw'), path.join(dir, 'eten24_common.raw'));
  execFileSync(glyforge, [], { cwd: dir, input: 'my.ptn\n24\neten24_common.raw\nFA40\n', env: { LANG: 'C' } });
  return path.join(dir, 'my.ptn');
}

// ptntool edit FILE --no-open, and the address it prints.
function startEditor(file, options = []) {
  const child = spawn(ptntool, ['edit', '--no-open', ...options, file], { stdio: ['ignore', 'pipe', 'pipe'], env: { LANG: 'C' } });
  let out = '';
  const exited = new Promise(resolve => child.on('exit', code => resolve(code)));
  const url = new Promise((resolve, reject) => {
    child.stdout.on('data', d => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+/);
      if (m) resolve(m[0]);
    });
    child.stderr.on('data', d => process.stderr.write(d));
    child.on('exit', code => reject(new Error('ptntool edit ended with ' + code + ': ' + out)));
  });
  return { child, url, exited };
}

function show(file, code, n = N) {
  const r = spawnSync(ptntool, ['show', file, code], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout.split('\n').slice(1, 1 + n);
}

function listed(file) {
  const r = spawnSync(ptntool, ['list', file], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout.split('\n').filter(l => l && !l.startsWith('#')).map(l => l.split('\t')[0]);
}

function recordOffset(file, code) {
  const r = spawnSync(ptntool, ['list', file], { encoding: 'utf8' });
  const line = r.stdout.split('\n').find(l => l.startsWith(code + '\t'));
  return Number(line.split('\t')[2]);
}

// ---- Glyphs ----

const blank = (n = N) => Array.from({ length: n }, () => Array(n).fill(0));
const rows = px => px.map(r => r.map(v => (v ? '#' : '.')).join(''));
function put(px, cells) {
  for (const [x, y] of cells) px[y][x] = 1;
}
const hline = (y, x0, x1) => Array.from({ length: x1 - x0 + 1 }, (_, i) => [x0 + i, y]);
const vline = (x, y0, y1) => Array.from({ length: y1 - y0 + 1 }, (_, i) => [x, y0 + i]);

// CWIN stores a blank pixel as a set bit.
function cwinBitmap(px) {
  const out = Buffer.alloc(N * 3);
  for (let y = 0; y < N; y++)
    for (let x = 0; x < N; x++) if (!px[y][x]) out[y * 3 + (x >> 3)] |= 0x80 >> (x & 7);
  return out;
}

// A BDF font of 16 pixels whose glyphs are columns of ink at the left edge:
// [code point, rows high, the BBX y offset of its last row].
function columnBdf(glyphs) {
  let s = 'STARTFONT 2.1\nFONT -test-column-medium-r-normal--16-160-75-75-c-160-iso10646-1\n' +
    'SIZE 16 75 75\nFONTBOUNDINGBOX 16 16 0 -2\nSTARTPROPERTIES 5\nPIXEL_SIZE 16\nFONT_ASCENT 14\n' +
    'FONT_DESCENT 2\nCHARSET_REGISTRY "ISO10646"\nCHARSET_ENCODING "1"\nENDPROPERTIES\nCHARS ' + glyphs.length + '\n';
  for (const [cp, high, y] of glyphs)
    s += 'STARTCHAR c' + cp + '\nENCODING ' + cp + '\nSWIDTH 1000 0\nDWIDTH 16 0\nBBX 1 ' + high + ' 0 ' + y +
      '\nBITMAP\n' + '80\n'.repeat(high) + 'ENDCHAR\n';
  return s + 'ENDFONT\n';
}

// ---- The page ----

async function openPage(browser, url, language, ready = '[data-code="FA40"].has', width = 1440) {
  const page = await browser.newPage();
  await page.setViewport({ width, height: 900, deviceScaleFactor: 1 });
  await page.evaluateOnNewDocument(lang => {
    Object.defineProperty(navigator, 'language', { get: () => lang });
  }, language);
  page.on('pageerror', err => { throw err; });
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForSelector(ready);
  return page;
}

// A drag over the editor's pixels, from one pixel's centre to the next.
async function drag(page, cells, n = N) {
  const box = await (await page.$('[data-role="editor"]')).boundingBox();
  const at = ([x, y]) => [box.x + ((x + 0.5) * box.width) / n, box.y + ((y + 0.5) * box.height) / n];
  await page.mouse.move(...at(cells[0]));
  await page.mouse.down();
  for (const c of cells.slice(1)) await page.mouse.move(...at(c));
  await page.mouse.up();
}

const click = (page, action) => page.click('[data-action="' + action + '"]');
const statusText = page => page.$eval('#status', el => el.textContent);

async function saved(page) {
  await page.waitForFunction(() => /Saved|已儲存/.test(document.getElementById('status').textContent));
}

// ---- Runs ----

let dir, browser, profile;

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glyforge-browser-'));
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'glyforge-chromium-'));
  fs.mkdirSync(artifacts, { recursive: true });
  const args = [
    '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync',
  ];
  // Chromium's sandbox does not run as root; as any other user it stays.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: chromium(), headless: false, userDataDir: profile, args });
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(dir, { recursive: true, force: true });
  fs.rmSync(profile, { recursive: true, force: true });
});

test('a glyph drawn with the mouse lands in the file pixel for pixel', async () => {
  const file = makeFixture(dir);
  const original = fs.readFileSync(file);
  const neighbour = show(file, 'FA41');
  const editor = startEditor(file);
  const page = await openPage(browser, await editor.url, 'en-US');
  await page.screenshot({ path: path.join(artifacts, 'editor-en.png') });

  await page.click('[data-code="FA40"]');
  await click(page, 'clear');
  const s1 = hline(4, 2, 20), s2 = vline(12, 2, 21), s3 = hline(18, 3, 19);
  await drag(page, s1);
  await drag(page, s2);
  await drag(page, s3);
  await click(page, 'undo');  // s3 gone
  await click(page, 'undo');  // s2 gone
  await click(page, 'redo');  // s2 back
  await click(page, 'save');
  await saved(page);

  const want = blank();
  put(want, s1);
  put(want, s2);
  assert.deepEqual(show(file, 'FA40'), rows(want));
  assert.deepEqual(show(file, 'FA41'), neighbour);
  // Every other byte is the file's own: the record of FA40 holds the new
  // bitmap, through glyforge's own layout.
  const expected = Buffer.from(original);
  cwinBitmap(want).copy(expected, recordOffset(file, 'FA40') + 4);
  assert.ok(fs.readFileSync(file).equals(expected), 'the file differs beyond the glyph of FA40');
  assert.equal(spawnSync(ptntool, ['check', file]).status, 0);
  await page.screenshot({ path: path.join(artifacts, 'editor-drawn.png') });

  // Another run changes the file under the page: the page's save is refused.
  execFileSync(glyforge, [], { cwd: dir, input: 'my.ptn\ny\neten24_common.raw\n8140\n', env: { LANG: 'C' } });
  const changed = fs.readFileSync(file);
  await page.click('[data-code="FA41"]');
  await drag(page, hline(0, 0, 23));
  await click(page, 'save');
  await page.waitForSelector('[data-role="conflict"]', { visible: true });
  assert.match(await statusText(page), /refused: another program changed the file on disk/);
  assert.ok(fs.readFileSync(file).equals(changed), 'a refused save wrote the file');
  await page.screenshot({ path: path.join(artifacts, 'editor-conflict.png') });

  // Reloading shows what the other run added.
  await click(page, 'reload-discard');
  await page.waitForSelector('[data-role="conflict"]', { hidden: true });
  await page.type('#jump', '8140');
  await page.keyboard.press('Enter');
  await page.waitForSelector('[data-code="8140"].has');

  assert.ok(fs.readFileSync(file).equals(changed));

  // Once more, and this time the page's change goes over the file as it
  // is now: the other run's glyphs stay, and FA41 gets the page's line.
  await page.$eval('#jump', el => { el.value = ''; });
  await page.type('#jump', 'FA41');
  await page.keyboard.press('Enter');
  await page.click('[data-code="FA41"]');
  await drag(page, hline(0, 0, 23));
  assert.match(await statusText(page), /Changed the glyph of FA41/);
  execFileSync(glyforge, [], { cwd: dir, input: 'my.ptn\ny\neten24_common.raw\n8E40\n', env: { LANG: 'C' } });
  const other = fs.readFileSync(file);
  await click(page, 'save');
  await page.waitForSelector('[data-role="conflict"]', { visible: true });
  await click(page, 'reload-keep');
  await page.waitForSelector('[data-role="conflict"]', { hidden: true });
  await page.waitForFunction(() => /put over it/.test(document.getElementById('status').textContent));
  assert.equal(await page.$eval('#unsaved', el => el.textContent), '1 glyph not saved');
  assert.ok(fs.readFileSync(file).equals(other), 'a reload wrote the file');
  const before = { e40: show(file, '8E40'), fa42: show(file, 'FA42') };
  await click(page, 'save');
  await saved(page);
  assert.deepEqual(show(file, '8E40'), before.e40);
  assert.deepEqual(show(file, 'FA42'), before.fa42);
  const mine = blank();
  put(mine, hline(0, 0, 23));
  assert.deepEqual(show(file, 'FA41')[0], rows(mine)[0]);
  assert.equal(spawnSync(ptntool, ['check', file]).status, 0);

  await click(page, 'quit');
  assert.equal(await editor.exited, 0);
  await page.close();
});

// Every panel of the page lies inside a window 1024 pixels wide.
async function fitsWidth(page, width) {
  const over = await page.evaluate(w => {
    const out = [];
    if (document.documentElement.scrollWidth > w) out.push('page ' + document.documentElement.scrollWidth);
    for (const el of document.querySelectorAll('.panel, .codes, .work, .bar, #font-form button'))
      if (el.getBoundingClientRect().right > w) out.push(el.className || el.id || el.tagName);
    return out;
  }, width);
  assert.deepEqual(over, []);
}

test('the page speaks Chinese to a zh-TW browser, also when the server refuses', async () => {
  const sub = fs.mkdtempSync(path.join(dir, 'zh-'));
  const file = makeFixture(sub);
  const editor = startEditor(file);
  const page = await openPage(browser, await editor.url, 'zh-TW', '[data-code="FA40"].has', 1024);
  assert.equal(await page.$eval('[data-action="save"]', b => b.textContent), '儲存');
  assert.equal(await page.$eval('[data-action="undo"]', b => b.textContent), '復原');
  await page.click('[data-code="FA45"]');
  await fitsWidth(page, 1024);
  await page.screenshot({ path: path.join(artifacts, 'editor-zh.png') });

  // The server's refusals, in the page's words.
  const importing = async (font, ch) => {
    await page.$eval('#font-path', el => { el.value = ''; });
    await page.type('#font-path', font);
    await page.$eval('#font-char', (el, ch) => { el.value = ch; }, ch);
    await page.$eval('#font-note', el => { el.textContent = ''; el.className = 'note'; });
    await page.click('[data-action="import"]');
    await page.waitForFunction(() => /\S/.test(document.getElementById('font-note').textContent) &&
      !/正在讀取/.test(document.getElementById('font-note').textContent));
    return page.$eval('#font-note', el => el.textContent);
  };
  assert.equal(await importing(path.join(sub, 'none.ttf'), 'U+E000'), '無法讀取字型檔：沒有這個檔案或目錄');
  const bdf = path.join(sub, 'my.bdf');
  execFileSync(ptntool, ['export', file, '-o', bdf]);
  assert.equal(await importing(bdf, 'U+E900'), '字型沒有這個字元的字形');
  assert.equal(await importing(bdf, 'ab'), '不是單一字元或 U+XXXX');

  // A collection offers its faces; the TW face of UMing draws 令 its own way.
  const ming = '/usr/share/fonts/truetype/arphic/uming.ttc';
  if (fs.existsSync(ming)) {
    await page.$eval('#font-path', el => { el.value = ''; });
    await page.type('#font-path', ming);
    await page.$eval('#font-path', el => el.dispatchEvent(new Event('change')));
    await page.waitForSelector('#font-face-label:not([hidden])');
    const faces = await page.$$eval('#font-face option', o => o.map(x => x.textContent));
    assert.equal(faces.length, 4);
    assert.match(faces[2], /^2: AR PL UMing TW/);
    await page.select('#font-face', '2');
    await page.click('[data-code="FA46"]');
    await page.$eval('#font-char', el => { el.value = '令'; });
    await page.click('[data-action="import"]');
    await page.waitForFunction(() => /U\+4EE4/.test(document.getElementById('font-note').textContent));
    await fitsWidth(page, 1024);
    await click(page, 'save');
    await saved(page);
    const face = k => {
      const out = path.join(sub, 'face' + k + '.ptn');
      execFileSync(ptntool, ['import', ming, '--size', '24', '--face', String(k), '--char', '令=FA46', '-o', out]);
      return show(out, 'FA46');
    };
    const [cn, tw] = [face(0), face(2)];
    assert.deepEqual(show(file, 'FA46'), tw);
    assert.notDeepEqual(cn, tw);
  }
  editor.child.kill('SIGINT');
  assert.equal(await editor.exited, 130);
  await page.close();
});

test('the commands of the editor on a new CMEX file, a font glyph and the warning on close', async () => {
  const sub = fs.mkdtempSync(path.join(dir, 'cmex-'));
  const file = path.join(sub, 'new.cmx');
  const editor = startEditor(file, ['--new', '--size', '16', '--cmex']);
  const page = await openPage(browser, await editor.url, 'en-US', '[data-code="FA40"].free', 1024);
  assert.equal(await page.$$eval('.cell.has', c => c.length), 0);
  await fitsWidth(page, 1024);
  await page.screenshot({ path: path.join(artifacts, 'editor-1024.png') });
  // A CMEX file offers only the lead bytes of the user-defined areas.
  const leads = await page.$$eval('#lead option', o => o.map(x => x.value));
  assert.equal(leads.length, 5 + 19 + 13);
  const n = 16;
  const pick = code => page.click('[data-code="' + code + '"]');
  // The top row, which the file does not store, is grey and says so.
  assert.equal(await page.$eval('#row-note', el => !el.hidden && el.offsetHeight > 0), true);
  const shade = row => page.$eval('[data-role="editor"]', (cv, [row, n]) => {
    const d = cv.getContext('2d').getImageData(Math.floor(cv.width * 5.5 / n), Math.floor(cv.height * (row + 0.5) / n), 1, 1).data;
    return [d[0], d[1], d[2]];
  }, [row, n]);
  assert.deepEqual(await shade(0), [0xc8, 0xcc, 0xd2]);
  assert.deepEqual(await shade(1), [0xff, 0xff, 0xff]);

  await pick('FA40');
  await page.click('[data-tool="line"]');
  await drag(page, [[2, 2], [5, 5], [13, 13]], n);  // a line from its ends alone
  await click(page, 'copy');
  await pick('FA41');
  await click(page, 'paste');
  await click(page, 'flip-h');
  await page.keyboard.press('ArrowRight');
  await page.click('[data-tool="pen"]');
  await pick('FA42');
  await drag(page, [[0, 0]], n);
  assert.match(await statusText(page), /does not store the top row/);
  assert.equal(await page.$eval('[data-code="FA42"]', c => c.classList.contains('has')), false);
  await click(page, 'invert');
  await pick('FA43');
  await click(page, 'add');
  await pick('FA44');
  await drag(page, [[7, 7], [8, 7]], n);
  await click(page, 'delete');
  assert.equal(await page.$eval('[data-code="FA44"]', c => c.classList.contains('free')), true);
  await click(page, 'save');
  await saved(page);

  assert.deepEqual(listed(file), ['FA40', 'FA41', 'FA42', 'FA43']);
  const diagonal = blank(n), anti = blank(n), inverted = blank(n).map(r => r.map(() => 1));
  for (let i = 2; i <= 13; i++) {
    diagonal[i][i] = 1;
    anti[i][15 - i + 1] = 1;
  }
  inverted[0][0] = 0;
  // Invert works on the stored rows: the top row stays blank.
  inverted[0] = inverted[0].map(() => 0);
  assert.deepEqual(show(file, 'FA40', n), rows(diagonal));
  assert.deepEqual(show(file, 'FA41', n), rows(anti));
  assert.deepEqual(show(file, 'FA42', n), rows(inverted));
  assert.deepEqual(show(file, 'FA43', n), rows(blank(n)));

  // Start from a font: the saved file as a BDF font, its U+E001 into FA45.
  const bdf = path.join(sub, 'new.bdf');
  execFileSync(ptntool, ['export', file, '-o', bdf]);
  await pick('FA45');
  await page.type('#font-path', bdf);
  await page.type('#font-char', 'U+E001');
  await page.click('[data-action="import"]');
  await page.waitForFunction(() => /U\+E001/.test(document.getElementById('font-note').textContent));
  await click(page, 'save');
  await saved(page);
  assert.deepEqual(show(file, 'FA45', n), rows(anti));
  await page.$eval('#font-char', el => { el.value = 'U+E00F'; });
  await page.click('[data-action="import"]');
  await page.waitForSelector('#font-note.error');
  assert.match(await page.$eval('#font-note', el => el.textContent), /no glyph/);

  // A font glyph 16 rows high has no room in 15 rows; one 15 rows high that
  // starts in the top row moves down into the bottom one, as the import
  // with --cmex places it.
  const columns = path.join(sub, 'columns.bdf');
  fs.writeFileSync(columns, columnBdf([[0xe000, 16, -2], [0xe001, 15, -1]]));
  await page.$eval('#font-path', el => { el.value = ''; });
  await page.type('#font-path', columns);
  await page.$eval('#font-char', el => { el.value = 'U+E000'; });
  await page.click('[data-action="import"]');
  await page.waitForSelector('#font-note.error');
  assert.match(await page.$eval('#font-note', el => el.textContent), /top row/);
  await pick('FA47');
  await page.$eval('#font-char', el => { el.value = 'U+E001'; });
  await page.click('[data-action="import"]');
  await page.waitForFunction(() => /U\+E001/.test(document.getElementById('font-note').textContent));
  await click(page, 'save');
  await saved(page);
  const column = blank(n);
  for (let y = 1; y < n; y++) column[y][0] = 1;
  assert.deepEqual(show(file, 'FA47', n), rows(column));

  // The filter: only the codes that hold a glyph, and only their lead bytes.
  await page.click('#only-glyphs');
  assert.deepEqual(await page.$$eval('#lead option', o => o.map(x => x.value)), [String(0xfa)]);
  assert.equal(await page.$eval('[data-code="FA44"]', c => getComputedStyle(c).visibility), 'hidden');
  assert.equal(await page.$eval('[data-code="FA45"]', c => getComputedStyle(c).visibility), 'visible');
  assert.equal(await page.$$eval('.row-label:not(.row-hidden)', r => r.length), 1);
  await page.click('#only-glyphs');

  // Closing the tab with a change not saved asks first.
  await pick('FA46');
  await drag(page, [[3, 3]], n);
  const asked = new Promise(resolve => page.once('dialog', d => { resolve(d.type()); d.accept(); }));
  await page.close({ runBeforeUnload: true });
  assert.equal(await asked, 'beforeunload');
  editor.child.kill('SIGTERM');
  assert.equal(await editor.exited, 143);
  assert.deepEqual(listed(file), ['FA40', 'FA41', 'FA42', 'FA43', 'FA45', 'FA47']);
});
