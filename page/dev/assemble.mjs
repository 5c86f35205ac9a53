// Builds the page the way the launcher does: one left-to-right pass over the
// template that replaces the six markers; inserted text is never rescanned.
// Usage: node page/dev/assemble.mjs [out.html]   (prints the path it wrote)
import { readFileSync, writeFileSync, mkdtempSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { tmpdir } from 'node:os';
import { fileURLToPath } from 'node:url';

const pageDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');

export function substitute(template, table) {
  const markers = Object.keys(table);
  let out = '';
  let i = 0;
  while (i < template.length) {
    const at = template.indexOf('{{', i);
    if (at < 0) break;
    const m = markers.find((k) => template.startsWith(k, at));
    if (m) {
      out += template.slice(i, at) + table[m];
      i = at + m.length;
    } else {
      out += template.slice(i, at + 1);
      i = at + 1;
    }
  }
  return out + template.slice(i);
}

// The page script, joined from page/js in the order of its order.txt, as the build does.
export function script(dir = pageDir) {
  const js = join(dir, 'js');
  const parts = readFileSync(join(js, 'order.txt'), 'utf8').split('\n').filter((l) => l.trim());
  return parts.map((f) => readFileSync(join(js, f), 'utf8')).join('');
}

export function assemble(dir = pageDir) {
  const read = (f) => readFileSync(join(dir, f));
  const text = (f) => read(f).toString('utf8');
  return substitute(text('index.html'), {
    '{{CSS}}': text('style.css'),
    '{{JS}}': script(dir),
    '{{I18N}}': text('texts.json'),
    '{{GFXI18N}}': text('gfx_texts.json'),
    '{{BG}}': 'data:image/jpeg;base64,' + read('bg.jpg').toString('base64'),
    '{{LOGO}}': 'data:image/webp;base64,' + read('logo.webp').toString('base64'),
  });
}

export function assembleTo(out) {
  const file = out || join(mkdtempSync(join(tmpdir(), 'ostrel-page-')), 'index.html');
  writeFileSync(file, assemble());
  return file;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  console.log(assembleTo(process.argv[2]));
}
