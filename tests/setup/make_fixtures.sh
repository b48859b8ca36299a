#!/bin/sh
# Makes the cabinet fixtures of the setup tests with gcab. $1: output folder.
set -e
out=$1
rm -rf "$out/src"
mkdir -p "$out/src/Product/sub" "$out/src/u"
cd "$out/src"
printf 'app bytes' > Product/app.exe
head -c 70000 /dev/zero | tr '\0' 'q' > Product/sub/data.bin
touch -d "2001-02-03 04:04:06" Product/app.exe Product/sub/data.bin
printf 'evil' > xx_evil.txt
printf 'fine' > fine.txt
printf 'caf' > "u/$(printf 'caf\303\251.txt')"
gcab -c -z ../nested.cab Product/app.exe Product/sub/data.bin
gcab -c -z ../evil.cab fine.txt xx_evil.txt
cd u && gcab -c ../../utf8.cab caf*.txt
