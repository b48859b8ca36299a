#!/bin/sh
# Makes sure the bare setup.exe ends in 20 zero bytes, so that on its own it
# reads as a package trailer with PayloadOffset 0 (no package appended). The
# zero fill of the last section normally serves; if not, 20 zeros are appended.
exe="$1"
if [ "$(tail -c 20 "$exe" | tr -d '\000' | wc -c)" -ne 0 ]; then
  head -c 20 /dev/zero >>"$exe"
fi
