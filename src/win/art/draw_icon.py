#!/usr/bin/env python3
"""Draws the launcher icon (a flame in a dark shield-shaped medallion) into launcher.ico.

Plain Python, no libraries: every size is rendered from the same shapes with 4x4
supersampling and stored as a 32-bit BMP entry. Run: python3 draw_icon.py ../launcher.ico
"""
import math
import struct
import sys


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    return tuple(lerp(x, y, t) for x, y in zip(c1, c2))


def sample(x, y):
    """Colour (r, g, b, a) at x, y in [0, 1] icon space."""
    cx, cy = x - 0.5, y - 0.5
    r = math.hypot(cx, cy)
    if r > 0.48:
        return (0, 0, 0, 0)
    # Medallion: dark ember-red centre fading to near-black, with a bright rim.
    base = mix((70, 16, 8), (14, 8, 10), min(1.0, r / 0.48))
    if r > 0.445:
        base = mix((255, 170, 60), (150, 50, 10), (r - 0.445) / 0.035)
    # Flame: a teardrop whose width follows the height, with a flicker in the outline.
    fy = (y - 0.16) / 0.70  # 0 at the tip, 1 at the base
    if 0.0 <= fy <= 1.0:
        width = 0.27 * math.sin(math.pi * min(1.0, fy * 0.85 + 0.05)) ** 1.3 * (0.35 + 0.65 * fy)
        width *= 1.0 + 0.10 * math.sin(fy * 17.0)
        dx = abs(x - 0.5 - 0.04 * math.sin(fy * 6.0))
        if dx < width:
            t = dx / max(width, 1e-6)
            core = mix((255, 248, 200), (255, 190, 60), t)
            outer = mix((255, 120, 20), (200, 40, 10), t)
            col = mix(core, outer, min(1.0, t * 1.2 + (1 - fy) * 0.35))
            # Inner tongue: a smaller, brighter flame.
            if fy > 0.45 and dx < width * 0.45:
                col = mix(col, (255, 255, 235), 0.55 * (1 - dx / (width * 0.45)))
            return (*col, 255)
    return (*base, 255)


def render(size):
    ss = 4
    px = []
    for j in range(size):
        row = []
        for i in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(ss):
                for si in range(ss):
                    r, g, b, a = sample((i + (si + 0.5) / ss) / size, (j + (sj + 0.5) / ss) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = ss * ss
            a = acc[3] / n
            if a > 0:
                row.append((acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3], a))
            else:
                row.append((0, 0, 0, 0))
        px.append(row)
    return px


def bmp_entry(size, px):
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    data = bytearray()
    for row in reversed(px):  # bottom-up
        for r, g, b, a in row:
            data += bytes((int(b + 0.5), int(g + 0.5), int(r + 0.5), int(a + 0.5)))
    mask_row = ((size + 31) // 32) * 4
    data += bytes(mask_row * size)  # AND mask unused with 32-bit alpha
    return header + bytes(data)


def main(out):
    sizes = [16, 24, 32, 48, 64, 256]
    images = [bmp_entry(s, render(s)) for s in sizes]
    head = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    entries = b''
    for s, img in zip(sizes, images):
        entries += struct.pack('<BBBBHHII', s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(out, 'wb') as f:
        f.write(head + entries + b''.join(images))


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'launcher.ico')
