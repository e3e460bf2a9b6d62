#!/usr/bin/env bash
# The Debian package made from a build folder: its files, its desktop entry and icon, a dependency for
# every library the program file names, and the installed program answering --version and --help.
# Usage: package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; fail "cpack"; }
deb="$tmp/out/xuanpian_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb"

dpkg-deb -c "$deb" | awk '{print $NF}' >"$tmp/files"
for f in ./usr/bin/xuanpian ./usr/share/applications/xuanpian.desktop \
         ./usr/share/icons/hicolor/scalable/apps/xuanpian.svg ./usr/share/icons/hicolor/256x256/apps/xuanpian.png; do
  grep -qx "$f" "$tmp/files" || fail "$f not in the package"
done

dpkg-deb -x "$deb" "$tmp/root"
desktop="$tmp/root/usr/share/applications/xuanpian.desktop"
for line in 'Name=澄枫选片' 'Name[zh_CN]=澄枫选片' 'Exec=xuanpian' 'Icon=xuanpian' 'Type=Application'; do
  grep -qxF "$line" "$desktop" || fail "desktop entry lacks $line"
done
grep -qE '^Categories=(.*;)?Graphics;' "$desktop" || fail "desktop entry not under Graphics"
grep -qE '^Categories=(.*;)?Photography;' "$desktop" || fail "desktop entry not under Photography"
head -c 4 "$tmp/root/usr/share/icons/hicolor/scalable/apps/xuanpian.svg" | grep -q '<svg' || fail "icon is no SVG"
# PNG signature, then the IHDR width and height (big-endian).
png="$tmp/root/usr/share/icons/hicolor/256x256/apps/xuanpian.png"
[ "$(od -An -tx1 -N8 "$png" | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "icon is no PNG"
[ "$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //')" = "0 0 1 0 0 0 1 0" ] || fail "PNG icon is not 256×256"

# Every library the program names comes from a package the package depends on.
depends=$(dpkg-deb -f "$deb" Depends)
program="$tmp/root/usr/bin/xuanpian"
for lib in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
  path=$(ldd "$program" | awk -v l="$lib" '$1 == l && $3 ~ /^\// {print $3} $1 ~ "/"l"$" {print $1}' | head -1)
  [ -n "$path" ] || fail "$lib not found"
  owner=""
  for p in "$path" "$(readlink -f "$path")" "$(readlink -f "$path" | sed 's#^/usr##')"; do
    owner=$(dpkg -S "$p" 2>/dev/null | head -1 | cut -d: -f1) && [ -n "$owner" ] && break
  done
  [ -n "$owner" ] || fail "no package owns $path"
  echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/ //g' | grep -qx "$owner" || fail "$lib ($owner) not in Depends: $depends"
done

# Installed, the program works in the user's data folder.
home="$tmp/home"
mkdir -p "$home"
out=$(env -u XDG_DATA_HOME HOME="$home" "$program" --version)
[ "$out" = "澄枫选片 xuanpian $version" ] || fail "--version said: $out"
help=$(env -u XDG_DATA_HOME HOME="$home" "$program" --help)
echo "$help" | grep -qxF '用法：xuanpian [选项]' || fail "--help said: $help"
echo "$help" | grep -qxF "不给 --workdir 时的工作文件夹：$home/.local/share/xuanpian" || fail "--help said: $help"
# And it starts: the first window waits for the first account, the database and the log are in the
# user's data folder.
data="$home/.local/share/xuanpian"
mkdir -p "$tmp/run" && chmod 700 "$tmp/run"
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" XDG_RUNTIME_DIR="$tmp/run" QT_QPA_PLATFORM=offscreen \
  "$program" >"$tmp/gui.log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do
  [ -f "$data/chengfeng.db" ] && grep -q '启动' "$data/log/xuanpian.log" 2>/dev/null && break
  sleep 0.1
done
sleep 1
kill -0 "$pid" 2>/dev/null || { cat "$tmp/gui.log"; fail "the installed program ended at start"; }
kill "$pid"; wait "$pid" 2>/dev/null || true
[ -f "$data/chengfeng.db" ] || fail "no database in $data"
grep -q "启动: 澄枫选片 xuanpian $version" "$data/log/xuanpian.log" || fail "no log in $data/log"
echo "package ok: $(basename "$deb")"
