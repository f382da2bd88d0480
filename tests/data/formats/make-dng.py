#!/usr/bin/python3
# Writes raw.dng: a 64 x 40 linear (demosaiced) DNG whose camera space is linear sRGB, with a
# red left half and a blue right half, a white top band, Orientation 6 (turned 90 degrees
# clockwise to show it upright) and the camera's make and model.
import struct

W, H = 64, 40
pixels = bytearray()
for y in range(H):
    for x in range(W):
        if y < 8:
            rgb = (60000, 60000, 60000)
        elif x < W // 2:
            rgb = (40000, 2000, 2000)
        else:
            rgb = (2000, 2000, 40000)
        pixels += struct.pack('<3H', *rgb)

entries = []  # (tag, type, count, value bytes)
def add(tag, typ, values):
    fmt = {1: 'B', 2: 's', 3: 'H', 4: 'I', 5: 'II', 10: 'ii'}[typ]
    if typ == 2:
        data = values.encode() + b'\0'
        entries.append((tag, typ, len(data), data))
        return
    data = b''.join(struct.pack('<' + fmt, *(v if isinstance(v, tuple) else (v,))) for v in values)
    entries.append((tag, typ, len(values), data))

def srational(v):
    return (int(round(v * 10000)), 10000)

xyz_to_srgb = [3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570]
add(254, 4, [0])
add(256, 4, [W]); add(257, 4, [H])
add(258, 3, [16, 16, 16]); add(259, 3, [1]); add(262, 3, [34892])
add(271, 2, 'Spindra'); add(272, 2, 'Test Camera')
add(273, 4, [0])  # strip offset, patched below
add(274, 3, [6]); add(277, 3, [3]); add(278, 4, [H]); add(279, 4, [len(pixels)]); add(284, 3, [1])
add(50706, 1, [1, 4, 0, 0]); add(50708, 2, 'Spindra Test Camera')
add(50721, 10, [srational(v) for v in xyz_to_srgb])
add(50778, 3, [21])
add(50728, 5, [(1, 1), (1, 1), (1, 1)])
entries.sort()

ifd_size = 2 + 12 * len(entries) + 4
data_at = 8 + ifd_size
blob = bytearray()
out_entries = []
for tag, typ, count, data in entries:
    if len(data) <= 4:
        out_entries.append(struct.pack('<HHI', tag, typ, count) + data.ljust(4, b'\0'))
    else:
        out_entries.append(struct.pack('<HHII', tag, typ, count, data_at + len(blob)))
        blob += data
        if len(blob) % 2: blob += b'\0'
strip_at = data_at + len(blob)
for i, (tag, typ, count, data) in enumerate(entries):
    if tag == 273:
        out_entries[i] = struct.pack('<HHII', 273, 4, 1, strip_at)
with open('raw.dng', 'wb') as f:
    f.write(b'II*\0' + struct.pack('<I', 8))
    f.write(struct.pack('<H', len(entries)) + b''.join(out_entries) + struct.pack('<I', 0))
    f.write(blob)
    f.write(pixels)
