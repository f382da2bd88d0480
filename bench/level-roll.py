#!/usr/bin/python3
"""How far each yardstick photo itself leans, measured by hand.

A person chooses, by eye, a line of the scene that is truly level (a sea horizon, the far shore
where water meets land, the end of a pier facing the camera) or truly plumb (a building's edge,
a post, a pipe, a door's edge), and draws a box around it on a zoomed view; the boxes are in
the list's `reference` column, in pixels of the picture the yardstick reads (its largest size),
as `h:x0,y0,x1,y1` or `v:x0,y0,x1,y1`, several joined by `;`. In each box this script finds the
strongest edge across the line in every column (every row for a plumb line), fits a straight
line to the edges that agree, and gives its angle (counter-clockwise positive, as a picture
turned that way by the yardstick's tilt); `combined` says how several lines make one roll.

Run: bench/level-roll.py [bench/level-yardstick.tsv] [--show FOLDER] [--only NAME]
  prints each photo's roll beside the one listed; --show writes three zoomed windows along each
  fitted line, drawn over the picture, to check by eye that the edge found is the one meant.
"""
import math
import os
import re
import sys

import cv2
import numpy as np

def largest(path):
    folder = os.path.dirname(path)
    if os.path.basename(folder) != "images":
        return path
    best, area = path, 0
    for name in os.listdir(folder):
        m = re.match(r"(\d+)x(\d+)\.", name)
        if m and int(m[1]) * int(m[2]) > area:
            best, area = os.path.join(folder, name), int(m[1]) * int(m[2])
    return best


def fit_band(grey, x0, y0, x1, y1, vertical):
    """The straight edge inside the box (x0, y0)-(x1, y1) that a person drew around one level (or
    plumb) line: per column (per row for a plumb line) the strongest edge across the line, to a
    tenth of a pixel; the line through most of them within half a pixel (tried over pairs of
    them, in a fixed order), then fitted to those. Returns the line's ends at the box's sides."""
    g = grey.T if vertical else grey
    if vertical:
        x0, y0, x1, y1 = y0, x0, y1, x1
    x0, x1 = sorted((int(x0), int(x1)))
    y0, y1 = sorted((int(y0), int(y1)))
    g = cv2.GaussianBlur(g, (0, 0), 1.0)
    d = np.zeros_like(g)
    d[1:-1, :] = g[2:, :] - g[:-2, :]
    box = d[y0:y1 + 1, x0:x1 + 1]
    # The edge is dark above light or light above dark: the sign that is stronger over the box.
    sign = 1.0 if box.max(axis=0).sum() >= (-box).max(axis=0).sum() else -1.0
    box = sign * box
    xs, ys, ws = [], [], []
    for c in range(box.shape[1]):
        col = box[:, c]
        r = int(np.argmax(col))
        if r == 0 or r == len(col) - 1 or col[r] <= 0:
            continue
        a, b, cc = col[r - 1], col[r], col[r + 1]
        den = a - 2 * b + cc
        xs.append(x0 + c)
        ys.append(y0 + r + (0.5 * (a - cc) / den if den != 0 else 0.0))
        ws.append(b)
    xs, ys, ws = np.array(xs, float), np.array(ys, float), np.array(ws, float)
    n = len(xs)
    best, keep = -1, None
    step = max(1, n // 60)
    for i in range(0, n, step):
        for j in range(i + n // 4, n, step):
            slope = (ys[j] - ys[i]) / (xs[j] - xs[i])
            inl = np.abs(ys - (ys[i] + slope * (xs - xs[i]))) < 0.5
            if ws[inl].sum() > best:
                best, keep = ws[inl].sum(), inl
    p = np.polyfit(xs[keep], ys[keep], 1, w=ws[keep])
    res = np.abs(ys - np.polyval(p, xs))
    ends = [(x0, float(np.polyval(p, x0))), (x1, float(np.polyval(p, x1)))]
    if vertical:
        ends = [(y, x) for x, y in ends]
    return ends, float(np.median(res[keep])), int(keep.sum()), x1 - x0 + 1


def measure(path, reference, show=None, name=""):
    img = cv2.imread(path, cv2.IMREAD_COLOR)
    if img is None:
        raise SystemExit("cannot read " + path)
    grey = cv2.cvtColor(img, cv2.COLOR_BGR2GRAY).astype(np.float32)
    rolls, plumb = [], []
    for k, ref in enumerate(reference.split(";")):
        kind, coords = ref.split(":")
        x1, y1, x2, y2 = (float(v) for v in coords.split(","))
        vertical = kind == "v"
        ((ax, ay), (bx, by)), spread, used, length = fit_band(grey, x1, y1, x2, y2, vertical)
        if vertical:
            if by < ay:
                ax, ay, bx, by = bx, by, ax, ay
            # A plumb line leaning right at its top is a picture turned clockwise: negative.
            roll = -math.degrees(math.atan2(ax - bx, by - ay))
            plumb.append((np.cross([ax, ay, 1.0], [bx, by, 1.0]), (ax + bx) / 2))
        else:
            if bx < ax:
                ax, ay, bx, by = bx, by, ax, ay
            roll = math.degrees(math.atan2(ay - by, bx - ax))
        rolls.append(roll)
        print(f"    {kind} ({ax:.1f},{ay:.1f}) ({bx:.1f},{by:.1f}) roll {roll:+.3f}  "
              f"edge within {spread:.2f} px of the line in {used} of {length} columns"
              f"{'' if used >= 0.4 * length else ' (under 40 %: does not count)'}")
        if show:
            for j, (px, py) in enumerate(((ax, ay), ((ax + bx) / 2, (ay + by) / 2), (bx, by))):
                s = 4
                cx, cy = int(px), int(py)
                crop = img[max(0, cy - 40):cy + 41, max(0, cx - 70):cx + 71].copy()
                crop = cv2.resize(crop, None, fx=s, fy=s, interpolation=cv2.INTER_NEAREST)
                ox, oy = max(0, cx - 70), max(0, cy - 40)
                dx, dy = (bx - ax), (by - ay)
                n = math.hypot(dx, dy)
                dx, dy = dx / n, dy / n
                p0 = (int((px - 80 * dx - ox) * s), int((py - 80 * dy - oy) * s))
                p1 = (int((px + 80 * dx - ox) * s), int((py + 80 * dy - oy) * s))
                cv2.line(crop, p0, p1, (0, 0, 255), 1)
                cv2.imwrite(os.path.join(show, f"{name}-{k}{'abc'[j]}.png"), crop)
    return combined(rolls, plumb, reference, img.shape), rolls


def combined(rolls, plumb, reference, shape):
    """Level lines give their mean angle. Plumb lines converge on one point when the camera looks
    up or down, so two or more give the roll as the direction of that point from the picture's
    centre (their least-squares meeting point, at infinity when they are parallel). Plumb lines
    close together (within a third of the width) meet too uncertainly: their mean angle then."""
    refs = reference.split(";")
    level = [r for r, ref in zip(rolls, refs) if ref.startswith("h")]
    upright = [r for r, ref in zip(rolls, refs) if ref.startswith("v")]
    groups = [sum(level) / len(level)] if level else []
    xs = [x for _, x in plumb]
    if plumb and max(xs) - min(xs) < shape[1] / 3:
        groups.append(sum(upright) / len(upright))
    elif plumb:
        lines = np.array([l / math.hypot(l[0], l[1]) for l, _ in plumb])
        vx, vy, vw = np.linalg.svd(lines)[2][-1]
        cx, cy = (shape[1] - 1) / 2, (shape[0] - 1) / 2
        dx, dy = vx - cx * vw, vy - cy * vw  # the direction towards the point, up to its sign
        if dy > 0:
            dx, dy = -dx, -dy
        groups.append(-math.degrees(math.atan2(dx, -dy)))
        print(f"    plumb lines meet towards {groups[-1]:+.3f}")
    return sum(groups) / len(groups)


def main():
    args = sys.argv[1:]
    show = only = None
    if "--show" in args:
        i = args.index("--show")
        show = args[i + 1]
        del args[i:i + 2]
        os.makedirs(show, exist_ok=True)
    if "--only" in args:
        i = args.index("--only")
        only = args[i + 1]
        del args[i:i + 2]
    listed = args[0] if args else os.path.join(os.path.dirname(__file__), "level-yardstick.tsv")
    for line in open(listed):
        if line.startswith("#") or not line.strip():
            continue
        cols = line.rstrip("\n").split("\t")
        if len(cols) < 5 or cols[3] in ("", "-"):
            continue
        group, kind, recorded, reference, path = cols[:5]
        if not os.path.isabs(path):
            path = os.path.join(os.path.dirname(os.path.abspath(listed)), path)
        name = os.path.basename(path) if "images" not in path else path.split("/")[-4]
        name = os.path.splitext(name)[0]
        if only and only != name:
            continue
        print(f"{group} {kind} {name}")
        roll, _ = measure(largest(path), reference, show, name)
        print(f"  roll {roll:+.3f} (listed {recorded})")


if __name__ == "__main__":
    main()
