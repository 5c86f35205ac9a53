// Draws the launcher's two pictures as SVG, reproducibly (fixed seeds):
// bg.svg  — a volcanic ridge under a burning sky, a pyre spire and ice shards, 1190 × 669
// logo.svg — the square game emblem, 256 × 256
// Usage: node draw.mjs OUTDIR   (draw.sh turns them into bg.jpg and logo.webp)
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

function rng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const f1 = (v) => Math.round(v * 10) / 10;

// A mountain ridge by midpoint displacement, closed down to the bottom edge.
function ridge(r, w, h, base, rough, levels) {
  let pts = [[0, base + (r() - 0.5) * rough], [w, base + (r() - 0.5) * rough]];
  let amp = rough;
  for (let l = 0; l < levels; l++) {
    const next = [];
    for (let i = 0; i < pts.length - 1; i++) {
      const [x0, y0] = pts[i], [x1, y1] = pts[i + 1];
      next.push([x0, y0], [(x0 + x1) / 2, (y0 + y1) / 2 + (r() - 0.5) * amp]);
    }
    next.push(pts[pts.length - 1]);
    pts = next;
    amp *= 0.56;
  }
  const line = pts.map(([x, y]) => f1(x) + ',' + f1(y)).join(' ');
  return { line, poly: '0,' + h + ' ' + line + ' ' + w + ',' + h };
}

function background() {
  const W = 1190, H = 669, r = rng(20250301);
  const out = [];
  out.push(`<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}">`);
  out.push(`<defs>
<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
 <stop offset="0" stop-color="#07050e"/><stop offset=".35" stop-color="#1c0b26"/>
 <stop offset=".58" stop-color="#4a1326"/><stop offset=".72" stop-color="#a3301c"/><stop offset=".8" stop-color="#f07a2a"/>
 <stop offset="1" stop-color="#2a0a0c"/></linearGradient>
<radialGradient id="sun" cx="770" cy="420" r="430" gradientUnits="userSpaceOnUse">
 <stop offset="0" stop-color="#fff6cf" stop-opacity="1"/><stop offset=".08" stop-color="#ffd36e" stop-opacity=".95"/>
 <stop offset=".25" stop-color="#ff7a2e" stop-opacity=".6"/><stop offset=".55" stop-color="#b22a1e" stop-opacity=".25"/>
 <stop offset="1" stop-color="#3a0d1e" stop-opacity="0"/></radialGradient>
<radialGradient id="cold" cx="1120" cy="150" r="420" gradientUnits="userSpaceOnUse">
 <stop offset="0" stop-color="#5fe3ff" stop-opacity=".35"/><stop offset=".5" stop-color="#3b4fd8" stop-opacity=".12"/>
 <stop offset="1" stop-color="#1a1040" stop-opacity="0"/></radialGradient>
<linearGradient id="lava" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#ffe08a"/><stop offset=".5" stop-color="#ff7a2e"/><stop offset="1" stop-color="#c2261a"/></linearGradient>
<linearGradient id="ice" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#e6fbff"/><stop offset=".4" stop-color="#7fe6ff"/><stop offset="1" stop-color="#2a4bb8"/></linearGradient>
<linearGradient id="spire" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="#12080f"/><stop offset=".55" stop-color="#2b0f17"/><stop offset=".62" stop-color="#5a1a16"/><stop offset="1" stop-color="#0e060b"/></linearGradient>
<filter id="b6" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur stdDeviation="6"/></filter>
<filter id="b18" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur stdDeviation="18"/></filter>
<filter id="b40" x="-50%" y="-50%" width="200%" height="200%"><feGaussianBlur stdDeviation="40"/></filter>
<filter id="grain" x="0" y="0" width="100%" height="100%">
 <feTurbulence type="fractalNoise" baseFrequency=".85" numOctaves="2" seed="7" result="n"/>
 <feColorMatrix in="n" type="matrix" values="0 0 0 0 .5  0 0 0 0 .45  0 0 0 0 .5  0 0 0 .9 -.25"/></filter>
<filter id="smoke" x="0" y="0" width="100%" height="100%">
 <feTurbulence type="fractalNoise" baseFrequency=".006 .014" numOctaves="4" seed="11" result="n"/>
 <feColorMatrix in="n" type="matrix" values="0 0 0 0 .16  0 0 0 0 .05  0 0 0 0 .12  0 0 0 1.6 -.55"/></filter>
<radialGradient id="vig" cx=".5" cy=".45" r=".75"><stop offset=".55" stop-color="#000" stop-opacity="0"/><stop offset="1" stop-color="#000" stop-opacity=".7"/></radialGradient>
</defs>`);
  out.push(`<rect width="${W}" height="${H}" fill="url(#sky)"/>`);
  out.push(`<rect width="${W}" height="${H}" fill="url(#cold)"/>`);
  out.push(`<rect width="${W}" height="${H}" filter="url(#smoke)" opacity=".9"/>`);
  out.push(`<rect width="${W}" height="${H}" fill="url(#sun)"/>`);
  // Stars in the cold upper sky.
  for (let i = 0; i < 90; i++) {
    const x = r() * W, y = r() * 220, s = 0.4 + r() * 1.1;
    out.push(`<circle cx="${f1(x)}" cy="${f1(y)}" r="${f1(s)}" fill="#dff6ff" opacity="${(0.25 + r() * 0.6).toFixed(2)}"/>`);
  }
  // Smoke bands drifting across the glow.
  for (let i = 0; i < 9; i++) {
    const cx = r() * W, cy = 250 + r() * 180, rx = 160 + r() * 260, ry = 18 + r() * 34;
    out.push(`<ellipse cx="${f1(cx)}" cy="${f1(cy)}" rx="${f1(rx)}" ry="${f1(ry)}" fill="#2a0c1c" opacity="${(0.35 + r() * 0.35).toFixed(2)}" filter="url(#b18)"/>`);
  }
  // Far, middle and near ridges, each rim-lit from the fire.
  const layers = [
    { base: 455, rough: 150, fill: '#4a1626', rim: '#ff9a4a', ro: 0.55 },
    { base: 505, rough: 130, fill: '#260b18', rim: '#ff6a2e', ro: 0.45 },
    { base: 575, rough: 120, fill: '#0d0610', rim: '#ff5a36', ro: 0.35 },
  ];
  layers.forEach((L, k) => {
    const R = ridge(r, W, H, L.base, L.rough, 8);
    out.push(`<polygon points="${R.poly}" fill="${L.fill}"/>`);
    out.push(`<polyline points="${R.line}" fill="none" stroke="${L.rim}" stroke-width="${2.2 - k * 0.5}" opacity="${L.ro}" filter="url(#b6)"/>`);
    out.push(`<polyline points="${R.line}" fill="none" stroke="${L.rim}" stroke-width="1" opacity="${L.ro + 0.2}"/>`);
    if (k === 1) {
      // The pyre spire stands between the middle and near ridges.
      out.push(`<ellipse cx="770" cy="250" rx="90" ry="170" fill="#ff7a2e" opacity=".35" filter="url(#b40)"/>`);
      out.push(`<path d="M742 560 L752 330 L760 250 L766 170 L771 120 L777 175 L784 255 L793 335 L806 560 Z" fill="url(#spire)"/>`);
      out.push(`<path d="M700 560 L724 420 L736 395 L744 560 Z M840 560 L816 430 L805 404 L798 560 Z" fill="#140810"/>`);
      for (let j = 0; j < 14; j++) {
        const y = 200 + j * 24, w = 1.2 + r() * 1.6;
        out.push(`<rect x="${f1(768 + (r() - 0.5) * 8)}" y="${y}" width="${f1(w)}" height="${f1(6 + r() * 8)}" fill="#ffb547" opacity="${(0.5 + r() * 0.5).toFixed(2)}"/>`);
      }
      // Flame crown on the spire.
      out.push(`<g filter="url(#b6)"><path d="M771 40 C786 72 800 92 790 122 C784 140 758 140 752 122 C744 98 764 84 771 40 Z" fill="#ff7a2e" opacity=".9"/></g>`);
      out.push(`<path d="M771 62 C781 86 790 100 784 120 C780 132 762 132 758 120 C753 102 766 92 771 62 Z" fill="url(#lava)"/>`);
      out.push(`<path d="M771 88 C776 100 780 108 777 118 C775 124 767 124 765 118 C763 110 768 104 771 88 Z" fill="#fff6cf"/>`);
    }
  });
  // Lava river winding towards the viewer.
  out.push(`<path d="M770 560 C720 590 820 610 690 640 C620 655 560 669 520 669 L640 669 C700 660 860 630 800 600 C770 585 800 570 790 560 Z" fill="#ff6a2e" opacity=".85" filter="url(#b6)"/>`);
  out.push(`<path d="M772 562 C735 590 815 608 700 636 C640 650 590 666 560 669 L610 669 C680 656 830 628 790 600 C768 586 792 572 786 562 Z" fill="url(#lava)"/>`);
  // Ice shards rising on the right: the cold side of the clash.
  const shards = [[1010, 669, 36, 330], [1060, 669, 28, 250], [965, 669, 22, 200], [1110, 669, 40, 380], [1160, 669, 26, 240], [930, 669, 14, 140]];
  for (const [x, y, w, h] of shards) {
    const tip = x + (r() - 0.5) * w * 0.8;
    out.push(`<polygon points="${x - w},${y} ${f1(tip)},${y - h} ${x + w},${y}" fill="url(#ice)" opacity=".88"/>`);
    out.push(`<polygon points="${f1(tip)},${y - h} ${x + w},${y} ${x + w * 0.2},${y}" fill="#0d2a6a" opacity=".55"/>`);
    out.push(`<line x1="${f1(tip)}" y1="${y - h}" x2="${x - w * 0.3}" y2="${y}" stroke="#f2fdff" stroke-width="1.2" opacity=".7"/>`);
  }
  out.push(`<ellipse cx="1060" cy="560" rx="170" ry="120" fill="#5fe3ff" opacity=".18" filter="url(#b40)"/>`);
  // Embers rising from the pyre.
  for (let i = 0; i < 340; i++) {
    const x = 770 + (r() - 0.5) * (300 + r() * 900), y = r() * 620;
    const s = 0.5 + r() * r() * 3.6, hot = r() < 0.75;
    const c = hot ? ['#ffb547', '#ff7a2e', '#ffe08a', '#ff5a36'][Math.floor(r() * 4)] : '#8ff0ff';
    const blur = s > 2.4 ? ' filter="url(#b6)"' : '';
    out.push(`<circle cx="${f1(x)}" cy="${f1(y)}" r="${f1(s)}" fill="${c}" opacity="${(0.35 + r() * 0.65).toFixed(2)}"${blur}/>`);
  }
  out.push(`<rect width="${W}" height="${H}" filter="url(#grain)" opacity=".22"/>`);
  out.push(`<rect width="${W}" height="${H}" fill="url(#vig)"/>`);
  out.push('</svg>');
  return out.join('\n');
}

function logo() {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
<defs>
<linearGradient id="bgd" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#2a1036"/><stop offset="1" stop-color="#0b0612"/></linearGradient>
<linearGradient id="rim" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#fff1a8"/><stop offset=".45" stop-color="#ffb547"/><stop offset="1" stop-color="#c2361f"/></linearGradient>
<linearGradient id="fl" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#fff6cf"/><stop offset=".35" stop-color="#ffc24d"/><stop offset=".75" stop-color="#ff5a36"/><stop offset="1" stop-color="#8b1a3a"/></linearGradient>
<linearGradient id="ic" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#f2fdff"/><stop offset=".5" stop-color="#5fe3ff"/><stop offset="1" stop-color="#3b4fd8"/></linearGradient>
<radialGradient id="gl" cx=".5" cy=".55" r=".5"><stop offset="0" stop-color="#ff7a2e" stop-opacity=".75"/><stop offset="1" stop-color="#ff7a2e" stop-opacity="0"/></radialGradient>
<filter id="soft" x="-30%" y="-30%" width="160%" height="160%"><feGaussianBlur stdDeviation="5"/></filter>
<filter id="tex" x="0" y="0" width="100%" height="100%"><feTurbulence type="fractalNoise" baseFrequency=".9" numOctaves="2" seed="3"/>
 <feColorMatrix type="matrix" values="0 0 0 0 1  0 0 0 0 .8  0 0 0 0 .6  0 0 0 .5 -.2"/><feComposite in2="SourceGraphic" operator="in"/></filter>
<clipPath id="shield"><path d="M128 14 L226 52 L214 160 C204 196 168 226 128 244 C88 226 52 196 42 160 L30 52 Z"/></clipPath>
</defs>
<rect width="256" height="256" rx="44" fill="#0a0710"/>
<path d="M128 14 L226 52 L214 160 C204 196 168 226 128 244 C88 226 52 196 42 160 L30 52 Z" fill="url(#bgd)"/>
<g clip-path="url(#shield)">
 <circle cx="128" cy="150" r="110" fill="url(#gl)"/>
 <rect width="256" height="256" fill="#fff" filter="url(#tex)" opacity=".25"/>
 <path d="M30 200 L90 150 L118 176 L150 140 L226 198 L226 256 L30 256 Z" fill="#12070f" opacity=".9"/>
</g>
<path d="M150 36 L176 34 L120 226 L102 224 Z" fill="url(#ic)" opacity=".95"/>
<path d="M150 36 L176 34 L113 225 Z" fill="#e6fbff" opacity=".35"/>
<g filter="url(#soft)" opacity=".85"><path d="M128 52 C150 92 186 112 178 160 C172 196 146 212 128 212 C104 212 80 194 78 162 C76 132 94 118 100 96 C108 118 116 124 122 124 C116 100 118 76 128 52 Z" fill="#ff5a36"/></g>
<path d="M128 52 C150 92 186 112 178 160 C172 196 146 212 128 212 C104 212 80 194 78 162 C76 132 94 118 100 96 C108 118 116 124 122 124 C116 100 118 76 128 52 Z" fill="url(#fl)"/>
<path d="M130 110 C142 134 160 148 154 174 C150 192 138 200 128 200 C114 200 102 190 102 172 C102 156 112 150 116 138 C122 150 126 152 130 150 C126 138 126 124 130 110 Z" fill="#ffe08a"/>
<path d="M129 150 C136 162 142 170 139 182 C137 190 132 194 128 194 C121 194 116 189 116 181 C116 172 124 168 129 150 Z" fill="#fffaf0"/>
<path d="M128 14 L226 52 L214 160 C204 196 168 226 128 244 C88 226 52 196 42 160 L30 52 Z" fill="none" stroke="url(#rim)" stroke-width="7" stroke-linejoin="round"/>
<path d="M128 28 L212 61 L201 157 C192 188 162 214 128 230 C94 214 64 188 55 157 L44 61 Z" fill="none" stroke="#ffb547" stroke-opacity=".35" stroke-width="1.5"/>
</svg>`;
}

const dir = process.argv[2] || '.';
writeFileSync(join(dir, 'bg.svg'), background());
writeFileSync(join(dir, 'logo.svg'), logo());
