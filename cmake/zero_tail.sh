#!/bin/sh
# Makes sure a bare installer program ends in COUNT zero bytes, so that on its
# own its trailer reads PayloadOffset 0 (no package appended). The zero fill of
# the last section normally serves; if not, the zeros are appended.
exe="$1"
count="$2"
if [ "$(tail -c "$count" "$exe" | tr -d '\000' | wc -c)" -ne 0 ]; then
  head -c "$count" /dev/zero >>"$exe"
fi
