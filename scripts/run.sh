#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it in the demo working folder, where it
# keeps its database file chengfeng.db. The first time it also writes a made-up customer shoot into
# demo/拍摄样片, which the program takes as its import root while none is set (--import-root).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DXP_TESTS=OFF
cmake --build build-release
root="$PWD/demo/拍摄样片"
shoot="$root/林晓_亲子写真_20261213"
if [ ! -d "$shoot" ]; then
  # Written beside it and renamed: an interrupted run leaves no half shoot to import.
  mkdir -p "$root"
  rm -rf "$root"/.样片-*
  ./build-release/tools/xp-demoshoot "$root/.样片-$$" >/dev/null
  mv "$root/.样片-$$" "$shoot"
  echo "演示用的拍摄样片在 $shoot：登录后按“导入照片”选它。"
fi
exec ./build-release/src/xuanpian --workdir demo --import-root "$root" "$@"
