#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test; then the same with
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan (embedded file only). The normal build's
# tests run twice: on the embedded file and on a throwaway PostgreSQL server.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DXP_TESTS=ON -DXP_WERROR=ON
cmake --build build
# The whole suite on the embedded file, then again on the server (one throwaway server for both).
(cd build && ../scripts/test-server.sh bash -c '
  set -euo pipefail
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -j2
  if [ -z "${XP_TEST_SERVER:-}" ]; then
    echo "没有测试用 PostgreSQL 服务器，服务器上的整套测试跳过。" >&2
    exit 0
  fi
  echo "同一套测试，数据库在 PostgreSQL 服务器上："
  XP_TEST_ENGINE=server QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -j2')

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DXP_TESTS=ON -DXP_WERROR=ON -DXP_SANITIZE=ON
cmake --build build-asan
cd build-asan
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -j2
