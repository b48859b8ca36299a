#!/bin/sh
# Makes sure a bare installer program ends in COUNT zero bytes, so that on its
# own its trailer reads PayloadOffset 0 (no package appended). The zero fill of
# the last section normally serves; if not, the zeros are appended, up to a
# length that is a multiple of 8: a signer pads the program to 8 bytes before
# its certificate table, and zeros it added could not be told from the
# program's own when the packer takes the signature off again.
exe="$1"
count="$2"
if [ "$(tail -c "$count" "$exe" | tr -d '\000' | wc -c)" -ne 0 ]; then
  size=$(wc -c <"$exe")
  pad=$(( (8 - (size + count) % 8) % 8 ))
  head -c $((count + pad)) /dev/zero >>"$exe"
fi
