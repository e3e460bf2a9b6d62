#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test; then the same with
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan. The first run has a throwaway
# PostgreSQL server for the tests that run on one.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DXP_TESTS=ON -DXP_WERROR=ON
cmake --build build
(cd build && ../scripts/test-server.sh env QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -j2)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DXP_TESTS=ON -DXP_WERROR=ON -DXP_SANITIZE=ON
cmake --build build-asan
cd build-asan
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -j2
