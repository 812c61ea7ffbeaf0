#!/bin/sh
# Makes a delay-load import library from a MinGW import library: the same
# functions, but the DLL is loaded on the first call instead of at start.
# Usage: delay_import_lib.sh NM DLLTOOL MACHINE IMPORT_LIB DLL_NAME OUT_LIB
set -eu
nm=$1 dlltool=$2 machine=$3 importlib=$4 dll=$5 out=$6
def="$out.def"
{
  echo "LIBRARY $dll"
  echo "EXPORTS"
  # __imp_Name (x86_64) or __imp__Name@N (i686, where -k drops the @N).
  "$nm" -g "$importlib" | sed -n 's/^[0-9a-f]* I __imp_//p' |
    if [ "$machine" = i386 ]; then sed 's/^_//'; else cat; fi | sort -u
} > "$def"
if [ "$machine" = i386 ]; then
  "$dlltool" -m i386 -k -d "$def" -D "$dll" -y "$out"
else
  "$dlltool" -m i386:x86-64 -d "$def" -D "$dll" -y "$out"
fi
