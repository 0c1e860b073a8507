#!/usr/bin/env bash
# Draws the application icon (icon.png, 256 x 256 RGBA) with ImageMagick and
# packs it as icon.ico (one 256 x 256 PNG image) and icon.icns (ic08, PNG).
# icon.svg holds the same drawing as a vector source.
set -euo pipefail
cd "$(dirname "$0")"

# A green rounded tile, a white sheet with a header row and grid lines, and a
# ring with a tail (the "Q") over its lower right corner.
convert -size 256x256 xc:none \
  -fill '#1e7a5f' -draw 'roundrectangle 8,8 247,247 44,44' \
  -fill '#ffffff' -draw 'roundrectangle 44,48 212,208 10,10' \
  -fill '#cfe9df' -draw 'rectangle 44,58 212,84' \
  -stroke '#9cc9b8' -strokewidth 3 \
  -draw 'line 44,84 212,84' -draw 'line 44,125 212,125' -draw 'line 44,166 212,166' \
  -draw 'line 100,58 100,208' -draw 'line 156,58 156,208' \
  -stroke '#f2a23a' -strokewidth 16 -fill none -draw 'circle 168,170 168,206' \
  -stroke '#f2a23a' -strokewidth 18 -draw 'line 190,194 222,226' \
  -define png:color-type=6 PNG32:icon.png

convert icon.png -define icon:auto-resize=256 icon.ico

python3 - <<'PY'
import struct
png = open('icon.png', 'rb').read()
chunk = b'ic08' + struct.pack('>I', 8 + len(png)) + png
open('icon.icns', 'wb').write(b'icns' + struct.pack('>I', 8 + len(chunk)) + chunk)
PY
