#!/usr/bin/env bash
# Starts a throwaway PostgreSQL server in a temporary folder (127.0.0.1 and a socket in that folder
# only), runs the command given with XP_TEST_SERVER=127.0.0.1:PORT, then stops and removes it.
# Without the server binaries the command runs without XP_TEST_SERVER.
set -euo pipefail
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
if [ -z "$pg_bin" ] || [ ! -x "$pg_bin/initdb" ]; then
  echo "没有 PostgreSQL 服务器程序，服务器上的测试跳过。" >&2
  exec "$@"
fi

dir=$(mktemp -d)
as_pg=()
if [ "$(id -u)" -eq 0 ]; then
  # The server refuses to run as root.
  chown postgres "$dir"
  as_pg=(runuser -u postgres --)
fi
stop() {
  "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT

"${as_pg[@]}" "$pg_bin/initdb" -D "$dir/data" -A trust -U postgres --encoding=UTF8 --locale=C.UTF-8 >/dev/null
started=
for port in $(seq 55432 55462); do
  if "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$dir/data" -o "-c listen_addresses=127.0.0.1 -p $port -k $dir" \
       -l "$dir/log" -w start >/dev/null 2>&1; then
    started=$port
    break
  fi
done
if [ -z "$started" ]; then
  echo "测试用 PostgreSQL 服务器无法启动：" >&2
  cat "$dir/log" >&2 || true
  exit 1
fi
XP_TEST_SERVER=127.0.0.1:$started "$@"
