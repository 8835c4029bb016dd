#!/usr/bin/env bash
# Builds the Debian package from a built tree and checks it without installing it anywhere: the
# package's own checks (lintian, the menu entry, the AppStream data), its files with their modes
# and owners, the maintainer script's grant under a throwaway root, and a headless start of the
# unpacked program. Usage: check_deb.sh <build tree> <project version>
set -euo pipefail
build=${1:?usage: check_deb.sh <build tree> <version>}
version=${2:?usage: check_deb.sh <build tree> <version>}
app_id=com.tavrin.vessa
helper_path=usr/libexec/vessa/vessa-icmp-helper

work=$(mktemp -d "${TMPDIR:-/tmp}/vessa-package.XXXXXX")
app_pid=
cleanup() {
  if [ -n "$app_pid" ]; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
step() { echo "== $*"; }

step "cpack"
# gzip rather than xz: the sanitizer build's program is large, and the checks read every byte.
started=$SECONDS
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack could not build the package" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
deb="$work/out/vessa_${version}_${arch}.deb"
[ -f "$deb" ] || { ls -l "$work/out" >&2; echo "FAIL: no $deb" >&2; exit 1; }
echo "built $(basename "$deb") ($(du -h "$deb" | cut -f1)) in $((SECONDS - started)) s"

step "control fields"
dpkg-deb -f "$deb" Package Version Architecture Section Depends Recommends
[ "$(dpkg-deb -f "$deb" Package)" = vessa ] || fail "the package is not named vessa"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
# setcap for the grant, and the libraries the program links, as dpkg-shlibdeps found them.
for wanted in libcap2-bin libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libsqlite3-0; do
  grep -Eq "(^|, )$wanted( |,|$)" <<<"$depends" || fail "Depends lacks $wanted: $depends"
done
# The fonts of the languages the page's own font does not cover; pkexec for the password prompt
# and xdg-utils for links.
[ "$(dpkg-deb -f "$deb" Recommends)" = "fonts-noto-cjk, fonts-noto-core, pkexec, xdg-utils" ] \
  || fail "Recommends is not the fonts, pkexec and xdg-utils: $(dpkg-deb -f "$deb" Recommends)"

step "lintian"
started=$SECONDS
lintian --tag-display-limit 0 --info "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
echo "(lintian took $((SECONDS - started)) s)"
if grep -q '^E: ' "$work/lintian.log"; then
  fail "lintian reports errors"
fi
# The sanitizer build's program is not position-independent, which the release build's is; and the
# overrides name the provider table's words as the release program's strings split them, while
# the sanitizer build's split otherwise (lintian calls an override that matches part of another
# word mismatched). Any other warning is one the release package would carry too.
if grep '^W: ' "$work/lintian.log" | grep -v ': hardening-no-pie ' \
  | grep -v ': mismatched-override spelling-error-in-binary ' | grep -q .; then
  fail "lintian warns"
fi

step "files, modes and owners"
dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' >"$work/listing"
cat "$work/listing"
expected_files() {
  echo "-rwxr-xr-x ./usr/bin/vessa"
  echo "-rwxr-xr-x ./$helper_path"
  echo "-rw-r--r-- ./usr/share/applications/$app_id.desktop"
  echo "-rw-r--r-- ./usr/share/metainfo/$app_id.metainfo.xml"
  for size in 16 24 32 48 64 128 256 512; do
    echo "-rw-r--r-- ./usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  done
  echo "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/$app_id.svg"
  echo "-rw-r--r-- ./usr/share/man/man1/vessa.1.gz"
  echo "-rw-r--r-- ./usr/share/doc/vessa/changelog.gz"
  echo "-rw-r--r-- ./usr/share/doc/vessa/copyright"
  echo "-rw-r--r-- ./usr/share/lintian/overrides/vessa"
}
diff <(expected_files | sort) <(awk '$1 !~ /^d/ { print $1, $3 }' "$work/listing" | sort) \
  || fail "the package's files differ from the expected ones (< expected, > packaged)"
awk '$2 != "root/root"' "$work/listing" | grep . && fail "entries not owned by root/root"
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' "$work/listing" | grep . && fail "folders with another mode than 0755"
awk '$3 !~ /^\.\/(usr\/)?$/ && $3 !~ /^\.\/usr\//' "$work/listing" | grep . && fail "entries outside /usr"

step "file times, and a second pack of the same build"
# Every file and folder carries SOURCE_DATE_EPOCH, or the date of the changelog's latest entry, and
# packing again gives the same bytes.
source_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
epoch=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$source_root/packaging/debian/changelog" -STimestamp)}
stamp=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
for part in --fsys-tarfile --ctrl-tarfile; do
  TZ=UTC dpkg-deb "$part" "$deb" | TZ=UTC tar -tv --full-time | awk -v stamp="$stamp" '$4 " " $5 != stamp' >"$work/times"
  [ -s "$work/times" ] && fail "entries of $part not dated $stamp: $(head -n 3 "$work/times")"
done
started=$SECONDS
cpack --config "$build/CPackConfig.cmake" -B "$work/again" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$work/cpack-again.log" 2>&1 \
  || { cat "$work/cpack-again.log" >&2; fail "cpack could not build the package a second time"; }
cmp "$deb" "$work/again/$(basename "$deb")" && echo "packed again in $((SECONDS - started)) s: the same bytes" \
  || fail "a second pack of the same build differs"
rm -rf "$work/again"

step "unpack"
root="$work/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"
ls -l "$work/control"
[ "$(stat -c '%a %U' "$work/control/postinst")" = "755 root" ] || fail "postinst is not 0755 root"
for script in preinst prerm postrm; do
  [ ! -e "$work/control/$script" ] || fail "a $script the package does not need"
done

step "Depends holds the package of every library the programs need"
# The checks below run the unpacked program on this machine, where every library is installed; a
# library missing from Depends would show only on a system without it. dpkg-query names the
# package that installed each one here.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
depended=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/:[a-z0-9]*//; s/^ *//; s/ *$//' | sort -u)
for program in usr/bin/vessa "$helper_path"; do
  for library in $(readelf -d "$root/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
    # "<package>[:<arch>][, <package>...]: <path>" for each installed path ending in the name,
    # kept only where the dynamic loader looks.
    owners=$(dpkg-query --search "*/$library" 2>/dev/null | awk -F': ' -v lib="$library" -v ma="$multiarch" '
      $0 !~ /^diversion/ && ($2 == "/lib/" ma "/" lib || $2 == "/usr/lib/" ma "/" lib || $2 == "/lib/" lib ||
        $2 == "/usr/lib/" lib || $2 == "/lib64/" lib || $2 == "/usr/lib64/" lib) {
        n = split($1, names, ", ")
        for (i = 1; i <= n; i++) { sub(/:.*/, "", names[i]); print names[i] }
      }' | sort -u)
    if [ -z "$owners" ]; then
      fail "$program needs $library, which no installed package provides"
      continue
    fi
    if ! grep -qxF -f <(echo "$owners") <<<"$depended"; then
      fail "$program needs $library from $(echo $owners), which Depends lacks: $depends"
    else
      echo "$program: $library from $(echo $owners)"
    fi
  done
done

step "the lintian overrides hold only the provider table's spelling notes"
# Anything else lintian says about the package must stay visible.
grep -v '^#' "$root/usr/share/lintian/overrides/vessa" \
  | grep -Ev '^vessa: spelling-error-in-binary [^ ]+ [^[]+ \[usr/bin/vessa\]$' | grep . \
  && fail "the lintian overrides hold more than spelling notes of the program"

step "the programs carry no compiler notes"
for program in usr/bin/vessa "$helper_path"; do
  if readelf -S -W "$root/$program" | grep -q ' \.comment '; then
    fail "$program still has a .comment section"
  fi
done

step "desktop-file-validate"
desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate"
grep -qx "Icon=$app_id" "$root/usr/share/applications/$app_id.desktop" || fail "the menu entry names another icon"
grep -qx "Exec=vessa" "$root/usr/share/applications/$app_id.desktop" || fail "the menu entry starts another program"
# The program names its windows' class after the application id (the desktop test reads it with xprop).
grep -qx "StartupWMClass=$app_id" "$root/usr/share/applications/$app_id.desktop" \
  || fail "the menu entry does not name the windows' class $app_id"

step "appstreamcli validate"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
grep -q "<id>$app_id</id>" "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "the metainfo has another id"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/$app_id.metainfo.xml" \
  || fail "the metainfo has no release entry for $version"

step "icon sizes"
for size in 16 24 32 48 64 128 256 512; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  # The PNG header's width and height, big-endian, at bytes 16 to 23.
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" | awk '{ print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
  [ "$width x $height" = "$size x $size" ] || fail "icon ${size}x${size} is $width x $height"
done

step "the maintainer script's grant"
helper="$root/$helper_path"
# A throwaway root: the script only ever touches files under DPKG_ROOT.
# Arguments: more variables for the script's environment.
grant() { env DPKG_ROOT="$root" "$@" /bin/sh "$work/control/postinst" configure >"$work/grant.log" 2>&1; }
capabilities() { getcap -r "$root" 2>/dev/null | sed "s|^$root/||"; }
grant "DPKG_MAINTSCRIPT_NAME=postinst" || fail "postinst configure failed: $(cat "$work/grant.log")"
[ "$(capabilities)" = "$helper_path cap_net_raw=ep" ] || fail "after the grant, the capabilities are: $(capabilities)"
# Refusals: the grant fails soft, with a message, and grants nothing.
refused() {
  local what=$1 needle=$2
  shift 2
  setcap -r "$helper" 2>/dev/null || true
  grant "$@" || fail "$what: postinst failed: $(cat "$work/grant.log")"
  grep -q "$needle" "$work/grant.log" || fail "$what: no message (got: $(cat "$work/grant.log"))"
  [ -z "$(capabilities)" ] || fail "$what: granted anyway: $(capabilities)"
}
chown 65534 "$helper"
refused "a helper not owned by root" "not owned by root"
chown 0 "$helper"
chmod g+w "$root/usr/libexec/vessa"
refused "a helper in a folder others may change" "can be changed by others than root"
chmod g-w "$root/usr/libexec/vessa"
mkdir "$work/no-setcap"
for tool in stat dirname; do ln -s "$(command -v "$tool")" "$work/no-setcap/$tool"; done
refused "a system without setcap" "setcap is missing" PATH="$work/no-setcap"
grant "DPKG_MAINTSCRIPT_NAME=postinst" || fail "postinst configure failed again: $(cat "$work/grant.log")"
[ "$(capabilities)" = "$helper_path cap_net_raw=ep" ] || fail "a second grant left: $(capabilities)"

step "headless start of the unpacked program"
home="$work/home"
mkdir -p "$home/config" "$home/cache" "$home/data" "$home/runtime"
chmod 700 "$home/runtime"
env -i HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" \
  XDG_RUNTIME_DIR="$home/runtime" PATH=/usr/bin:/bin VESSA_HEADLESS=1 ASAN_OPTIONS=detect_leaks=0 \
  "$root/usr/bin/vessa" >"$work/app.log" 2>&1 &
app_pid=$!
address=
for _ in $(seq 600); do
  address=$(grep -o 'http://127\.0\.0\.1:[0-9]*/?token=[0-9a-f]*' "$work/app.log" | head -n 1 || true)
  [ -n "$address" ] && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$address" ]; then
  fail "the unpacked program printed no address: $(cat "$work/app.log")"
else
  echo "the unpacked program serves $address"
  page=$(curl -s --noproxy '*' --max-time 20 "$address") || fail "no page from the unpacked program"
  grep -q '<title>Vessa by Tavrin</title>' <<<"$page" || fail "the page is not Vessa's: $page"
  origin=${address%%/\?*}
  curl -s --noproxy '*' --max-time 20 -o "$work/mark.svg" -w '%{http_code}' "$origin/favicon.svg" | grep -qx 200 \
    || fail "the unpacked program serves no /favicon.svg"
fi
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "the package passed its checks"
