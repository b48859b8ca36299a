#!/bin/sh
# delay_import.sh NM DLLTOOL IMPORT_LIB DLL_NAME OUT_LIB
# Makes a delay-load import library for DLL_NAME with every function of the
# toolchain's import library IMPORT_LIB: the program then loads the library on
# its first call, after it has limited where libraries are looked for.
set -eu
nm=$1 dlltool=$2 lib=$3 dll=$4 out=$5
# dlltool names the library's members and symbols after its output's path
# unless told a prefix: run in the output's folder with a fixed one, so that
# the library's bytes do not depend on where the build tree lies.
cd "$(dirname "$out")"
out=$(basename "$out")
prefix=$(basename "$dll" .dll | tr 'A-Z' 'a-z')
def=$out.def
{
  echo "LIBRARY $dll"
  echo "EXPORTS"
  # "__imp__Name@8" (x86) or "__imp_Name" (x64): the function's linked name.
  "$nm" "$lib" 2>/dev/null | sed -n 's/^[0-9a-fA-F]* I __imp_\(.*\)$/\1/p' |
    case "$nm" in
      *i686*) sed 's/^_//' ;;
      *) cat ;;
    esac | sort -u
} >"$def"
case "$nm" in
  *i686*) "$dlltool" -k -d "$def" -y "$out" -D "$dll" -t "$prefix" ;;
  *) "$dlltool" -d "$def" -y "$out" -D "$dll" -t "$prefix" ;;
esac
