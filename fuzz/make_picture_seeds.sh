#!/usr/bin/env bash
# Writes the seed files of the sprite-set and BMP fuzz targets with the spritec command:
#   fuzz/make_picture_seeds.sh <path to spritec>
set -euo pipefail
spritec=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Bytes from an awk program that prints one number a line.
bytes() { awk "BEGIN { $1 }" | while read -r n; do printf "\\$(printf '%03o' "$n")"; done; }

# A 7 x 5 colour figure on a magenta key, with holes.
{ printf 'P6\n7 5\n255\n'
  bytes 'for (y = 0; y < 5; y++) for (x = 0; x < 7; x++) {
           if ((x + y) % 4 == 0) print 255 "\n" 0 "\n" 255; else print x * 36 "\n" y * 60 "\n" (x * y * 9) % 256 }'
} > figure.ppm
# Grey indices 0..15 in a 9 x 4 frame with clear index 15 around 0s.
{ printf 'P5\n9 4\n15\n'
  bytes 'for (y = 0; y < 4; y++) for (x = 0; x < 9; x++) print (y == 0 ? 15 : (x * 5 + y) % 16)'
} > glyph.pgm
# An RGBA figure with every alpha step.
{ printf 'P7\nWIDTH 6\nHEIGHT 3\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n'
  bytes 'for (i = 0; i < 18; i++) print (i * 40) % 256 "\n" 90 "\n" 200 - i "\n" (i * 15) % 256'
} > glow.pam
# A mask plane for the 7 x 5 figure.
{ printf 'P5\n7 5\n255\n'; bytes 'for (i = 0; i < 35; i++) print i % 3'; } > plane.pgm

s=$here/corpus/spriteset
"$spritec" 256 "$s/figure.256" --key FF00FF figure.ppm figure.ppm
"$spritec" 256 "$s/nopalette.256" --key FF00FF --no-palette figure.ppm
"$spritec" 16 "$s/glyph.16" --key-index 15 glyph.pgm glyph.pgm
"$spritec" 16 "$s/empty.16"
"$spritec" 16a "$s/glow.16a" glow.pam figure.ppm

b=$here/corpus/gamebmp
"$spritec" bmp24 "$b/figure24.bmp" figure.ppm
"$spritec" bmp24 "$b/plane24.bmp" --plane plane.pgm figure.ppm
"$spritec" bmp8 "$b/figure8.bmp" figure.ppm
"$spritec" bmp8 "$b/glyph8.bmp" glyph.pgm
