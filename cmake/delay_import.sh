#!/bin/sh
# delay_import.sh NM DLLTOOL IMPORT_LIB DLL_NAME OUT_LIB
# Makes a delay-load import library for DLL_NAME with every function of the
# toolchain's import library IMPORT_LIB: the program then loads the library on
# its first call, after it has limited where libraries are looked for.
set -eu
nm=$1 dlltool=$2 lib=$3 dll=$4 out=$5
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
  *i686*) "$dlltool" -k -d "$def" -y "$out" -D "$dll" ;;
  *) "$dlltool" -d "$def" -y "$out" -D "$dll" ;;
esac
