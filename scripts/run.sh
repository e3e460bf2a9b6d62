#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it in the demo working folder, where it
# keeps its database file chengfeng.db.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DXP_TESTS=OFF
cmake --build build-release
mkdir -p demo
cd demo
exec ../build-release/src/xuanpian
