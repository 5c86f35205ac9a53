// Page assembly: the six markers of the template and the single-pass substitution.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { root } from './helpers.mjs';
import { assemble, substitute } from '../../page/dev/assemble.mjs';

const tpl = readFileSync(join(root, 'page/index.html'), 'utf8');

test('template: CRLF lines, each marker where the launcher expects it', () => {
  assert.ok(tpl.startsWith('<!doctype html>\r\n'));
  assert.ok(!/[^\r]\n/.test(tpl), 'every line ends with CRLF');
  const count = (mk) => tpl.split(mk).length - 1;
  assert.deepEqual(['{{CSS}}', '{{BG}}', '{{LOGO}}', '{{I18N}}', '{{GFXI18N}}', '{{JS}}'].map(count), [1, 2, 1, 1, 1, 1]);
  assert.ok(tpl.includes('<style>{{CSS}}</style>'));
  assert.ok(tpl.includes('<script>window.I18N={{I18N}};window.GFX={{GFXI18N}};</script>'));
  assert.match(tpl, /<script>\{\{JS\}\}<\/script>\s*<\/body>/);
  assert.match(tpl, /<html lang="en">/);
  assert.match(tpl, /<title>Ostrel: Pyreclash<\/title>/);
});

test('substitution is one pass: inserted text is never rescanned', () => {
  const out = substitute('a{{X}}b{{Y}}c{{{X}}}{{Z}}', { '{{X}}': '[{{Y}}]', '{{Y}}': 'y' });
  assert.equal(out, 'a[{{Y}}]byc{[{{Y}}]}{{Z}}');
});

test('the assembled page', () => {
  const page = assemble();
  assert.ok(page.startsWith('<!doctype html>'));
  assert.ok(!page.includes('{{CSS}}') && !page.includes('{{BG}}') && !page.includes('{{JS}}'));
  const bg = 'data:image/jpeg;base64,' + readFileSync(join(root, 'page/bg.jpg')).toString('base64');
  assert.equal(page.split(bg).length - 1, 2, 'both backdrop and poster get the same picture');
  assert.ok(page.includes('data:image/webp;base64,' + readFileSync(join(root, 'page/logo.webp')).toString('base64')));
  // The tables sit inside a script element: they must never close it.
  for (const f of ['texts.json', 'gfx_texts.json']) assert.ok(!/[<>&]/.test(readFileSync(join(root, 'page', f), 'utf8')), f);
});

test('pictures have the formats the launcher declares', () => {
  const jpg = readFileSync(join(root, 'page/bg.jpg'));
  assert.equal(jpg.readUInt16BE(0), 0xffd8);
  // Baseline: a SOF0 frame and no progressive SOF2.
  let i = 2, sof = null;
  while (i < jpg.length) {
    const marker = jpg.readUInt16BE(i);
    const len = jpg.readUInt16BE(i + 2);
    if (marker === 0xffc0 || marker === 0xffc2) { sof = marker; break; }
    i += 2 + len;
  }
  assert.equal(sof, 0xffc0);
  assert.deepEqual([jpg.readUInt16BE(i + 7), jpg.readUInt16BE(i + 5)], [1190, 669]);
  const webp = readFileSync(join(root, 'page/logo.webp'));
  assert.equal(webp.toString('ascii', 0, 4), 'RIFF');
  assert.equal(webp.toString('ascii', 8, 16), 'WEBPVP8 ');
  // VP8 key frame header: 14-bit width and height after the start code.
  assert.deepEqual([webp.readUInt16LE(26) & 0x3fff, webp.readUInt16LE(28) & 0x3fff], [256, 256]);
});
