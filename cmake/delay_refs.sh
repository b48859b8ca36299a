#!/bin/sh
# delay_refs.sh NM OUT DIR -- INPUT...
# Writes to OUT the linker's "-u NAME" for every delay-load stub of the
# libraries in DIR that the objects and archives INPUT... call (a folder
# stands for the objects in it). A compiled object names the import slot
# (__imp_NAME); a link-time-optimized one, whose code is made at the link,
# names the function (NAME), and nm reads its symbols through the compiler's
# plugin. The 32-bit
# linker leaves out an import library's stub that nothing names, and a
# delay-load slot points at its stub until the first call.
set -eu
nm=$1 out=$2 dir=$3
shift 4
stubs=$(mktemp)
trap 'rm -f "$stubs"' EXIT
for lib in "$dir"/lib*.a; do
  "$nm" "$lib" 2>/dev/null | sed -n 's/^[0-9a-fA-F]* I __imp_\(.*\)$/\1/p'
done | sort -u >"$stubs"
for input in "$@"; do
  if [ -d "$input" ]; then find "$input" -name '*.obj' | sort; else echo "$input"; fi
done | xargs "$nm" -u 2>/dev/null | sed -n 's/^ *U \(__imp_\)\{0,1\}\(.*\)$/\2/p' | sort -u |
  comm -12 - "$stubs" | sed 's/^/-u /' >"$out.new"
# Unchanged contents keep the link from running again.
if cmp -s "$out.new" "$out"; then rm -f "$out.new"; else mv "$out.new" "$out"; fi
