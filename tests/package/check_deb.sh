#!/usr/bin/env bash
# Builds the Debian package from a built tree and checks it without installing it anywhere: the
# package's own checks (lintian, the menu entry, the AppStream data), the hardening of its
# programs, its files with their modes and owners, the maintainer script's grant under a throwaway
# root, and a headless start of the unpacked program. Usage: check_deb.sh <build tree> <project version>
#
# Hardening: from an optimised (release) tree every program must pass lintian's hardening-no-*
# checks and ours. The test build's program is built with the sanitizers, unoptimised and not
# position-independent on purpose, so from that tree the small programs (the ICMP helper, the
# update installer, always optimised and hardened) are checked in full, the program for what its
# build can carry, and the release configuration is checked instead of built: a configure-only
# release tree, whose every compile and link of the three programs must carry the flags.
set -euo pipefail
build=${1:?usage: check_deb.sh <build tree> <version>}
version=${2:?usage: check_deb.sh <build tree> <version>}
app_id=com.tavrin.vessa
helper_path=usr/libexec/vessa/vessa-icmp-helper
installer_path=usr/libexec/vessa/vessa-update-installer
# The polkit action under which pkexec runs the update installer.
installer_action=$app_id.install-update
if grep -q '^VESSA_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt"; then sanitized=1; else sanitized=0; fi
source_dir=$(sed -n 's/^vessa_SOURCE_DIR:STATIC=//p' "$build/CMakeCache.txt")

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
# What the sanitizer build's program cannot carry: position independence and _FORTIFY_SOURCE
# (unoptimised). Every other hardening tag, and every tag of a release tree, is a fault.
sanitizer_excuses=': hardening-no-(pie|fortify-functions) \[usr/bin/vessa\]$'
excused() { if [ "$sanitized" = 1 ]; then grep -Ev "$sanitizer_excuses"; else cat; fi; }
if grep -E '^[EWIP]: [^ ]+: hardening-no-' "$work/lintian.log" | excused | grep .; then
  fail "lintian finds programs without the hardening"
fi
# The overrides name the provider table's words as the release program's strings split them; the
# sanitizer build's split otherwise, and lintian calls an override that matches part of another
# word mismatched. Any other warning is one the release package would carry too.
override_excuse='^W: [^ ]+: mismatched-override spelling-error-in-binary '
unsplit() { if [ "$sanitized" = 1 ]; then grep -Ev "$override_excuse"; else cat; fi; }
if grep '^W: ' "$work/lintian.log" | grep -v ': hardening-no-' | unsplit | grep -q .; then
  fail "lintian warns"
fi

step "files, modes and owners"
dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' >"$work/listing"
cat "$work/listing"
expected_files() {
  echo "-rwxr-xr-x ./usr/bin/vessa"
  echo "-rwxr-xr-x ./$helper_path"
  echo "-rwxr-xr-x ./$installer_path"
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
  echo "-rw-r--r-- ./usr/share/polkit-1/actions/$installer_action.policy"
}
diff <(expected_files | sort) <(awk '$1 !~ /^d/ { print $1, $3 }' "$work/listing" | sort) \
  || fail "the package's files differ from the expected ones (< expected, > packaged)"
awk '$2 != "root/root"' "$work/listing" | grep . && fail "entries not owned by root/root"
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' "$work/listing" | grep . && fail "folders with another mode than 0755"
awk '$3 !~ /^\.\/(usr\/)?$/ && $3 !~ /^\.\/usr\//' "$work/listing" | grep . && fail "entries outside /usr"

step "file times"
# Every file and folder carries SOURCE_DATE_EPOCH, or the date of the changelog's latest entry, so
# that two packs of one commit give the same bytes. (Packing again here to compare would double
# the test's longest step.)
source_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
epoch=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$source_root/packaging/debian/changelog" -STimestamp)}
stamp=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
for part in --fsys-tarfile --ctrl-tarfile; do
  TZ=UTC dpkg-deb "$part" "$deb" | TZ=UTC tar -tv --full-time | awk -v stamp="$stamp" '$4 " " $5 != stamp' >"$work/times"
  [ -s "$work/times" ] && fail "entries of $part not dated $stamp: $(head -n 3 "$work/times")"
done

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
for program in usr/bin/vessa "$helper_path" "$installer_path"; do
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
for program in usr/bin/vessa "$helper_path" "$installer_path"; do
  if readelf -S -W "$root/$program" | grep -q ' \.comment '; then
    fail "$program still has a .comment section"
  fi
done

step "hardening of the programs"
# The packed files, as the loader sees them (lintian's tags above say the same for most of it).
# Arguments: the file, then "full" or "sanitized".
check_elf() {
  local file=$1 kind=$2 name
  name=${file#"$root"/}
  readelf -d "$file" | grep -q 'BIND_NOW' || fail "$name is not bound at start (-z now)"
  readelf -l "$file" | grep -q 'GNU_RELRO' || fail "$name has no read-only relocations (-z relro)"
  [ "$kind" = full ] || return 0
  readelf -h "$file" | grep -q 'DYN (Position-Independent Executable file)' || fail "$name is not position-independent"
}
check_elf "$root/$helper_path" full
check_elf "$root/$installer_path" full
if [ "$sanitized" = 1 ]; then check_elf "$root/usr/bin/vessa" sanitized; else check_elf "$root/usr/bin/vessa" full; fi

# What a program cannot show once linked (a stack protector only guards functions that have
# something to guard, the C start files of Debian 12 carry no control-flow note): every compile of
# the programs' objects, and their links, as the tree's ninja runs them. Arguments: the tree, then
# the programs' paths in it.
check_build_flags() {
  local tree=$1
  shift
  ninja -C "$tree" -t commands "$@" >"$work/commands" || { fail "ninja lists no commands in $tree"; return; }
  local control_flow=""
  [ "$arch" = amd64 ] && control_flow="-fcf-protection"
  # Position-independent code: -fPIE for a program's own files, -fPIC for the libraries'.
  awk -v programs="$*" -v link_flags="-Wl,-z,relro -Wl,-z,now -pie" \
    -v compile_flags="-O2 -fstack-protector-strong -Wformat -Werror=format-security -D_FORTIFY_SOURCE=2 -fPI[CE] $control_flow" '
    function output_of(line,   count, words, i) {
      count = split(line, words, " ")
      for (i = 1; i < count; i++) if (words[i] == "-o") return words[i + 1]
      return ""
    }
    function has(line, flag) { return (" " line " ") ~ (" " flag " ") }
    BEGIN { split(programs, wanted_programs, " "); for (i in wanted_programs) is_program[wanted_programs[i]] = 1 }
    / -c / { compile[output_of($0)] = $0 }
    / qc [^ ]+\.a / {
      for (i = 1; i < NF; i++) if ($i == "qc") archive = $(i + 1)
      for (i = 1; i <= NF; i++) if ($i ~ /\.o$/) members[archive] = members[archive] " " $i
    }
    { out = output_of($0); if (out in is_program && !/ -c /) linked[out] = $0 }
    END {
      faults = 0; checked = 0
      for (program in is_program) {
        if (!(program in linked)) { print "FAIL: no link of " program; faults++; continue }
        split(link_flags, flags, " ")
        for (f in flags) if (!has(linked[program], flags[f])) { print "FAIL: " program " links without " flags[f]; faults++ }
        objects = ""
        count = split(linked[program], words, " ")
        for (i = 1; i <= count; i++) {
          if (words[i] ~ /\.o$/) objects = objects " " words[i]
          if (words[i] ~ /\.a$/ && words[i] in members) objects = objects " " members[words[i]]
        }
        count = split(objects, list, " ")
        for (i = 1; i <= count; i++) {
          if (!(list[i] in compile)) { print "FAIL: no compile of " list[i]; faults++; continue }
          if (list[i] in seen) continue
          seen[list[i]] = 1; checked++
          split(compile_flags, flags, " ")
          for (f in flags) if (!has(compile[list[i]], flags[f])) { print "FAIL: " list[i] " compiles without " flags[f]; faults++ }
        }
      }
      print checked " compiles checked"
      exit faults > 0
    }' "$work/commands" || fail "the programs of $tree are built without some of the hardening"
}
# The small programs are hardened in every tree; an optimised tree's program too.
if [ "$sanitized" = 1 ]; then
  check_build_flags "$build" desktop/vessa-icmp-helper desktop/vessa-update-installer
else
  check_build_flags "$build" desktop/vessa desktop/vessa-icmp-helper desktop/vessa-update-installer
fi

if [ "$sanitized" = 1 ]; then
  step "the release configuration's flags"
  # A release tree, configured only (seconds, where building it would take most of an hour).
  started=$SECONDS
  release="$work/release-tree"
  if cmake -S "$source_dir" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESSA_BUILD_TESTS=OFF >"$work/release.log" 2>&1; then
    check_build_flags "$release" desktop/vessa desktop/vessa-icmp-helper desktop/vessa-update-installer
  else
    cat "$work/release.log" >&2
    fail "the release tree does not configure"
  fi
  echo "(the release configuration took $((SECONDS - started)) s)"
fi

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
helper_folder=$(dirname "$helper")
# The package's own helper, put back as dpkg unpacks it (a new file) between the cases below.
cp "$helper" "$work/helper.package"
package_helper() { cp "$work/helper.package" "$helper.dpkg-new" && mv "$helper.dpkg-new" "$helper"; }
# dpkg's database in the throwaway root, as dpkg leaves it for the configure: the package unpacked,
# and its record of the package's checksums (the control archive's md5sums), which the script asks
# dpkg-query for. It trusts a helper someone else could have written only if its bytes are the ones
# recorded there.
record="$root/var/lib/dpkg/info/vessa.md5sums"
mkdir -p "$(dirname "$record")"
{ sed '/^$/d' "$work/control/control"; echo "Status: install ok unpacked"; } >"$root/var/lib/dpkg/status"
if [ -f "$work/control/md5sums" ]; then
  cp "$work/control/md5sums" "$record"
  grep -qxF "$(cd "$root" && md5sum "$helper_path")" "$record" \
    || fail "the package's md5sums hold no line '<checksum>  $helper_path' for its helper: $(cat "$record")"
else
  fail "the package carries no md5sums"
fi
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
owner_and_mode() { stat -c '%u %g %a' "$helper"; }
# A helper of another owner and mode, in folders the script must refuse: in such a folder the
# helper could be swapped for a link to another file while the script runs, so it must not change
# the owner and mode of whatever is there.
chown 65534:65534 "$helper"
chmod 0700 "$helper"
chown 65534 "$helper_folder"
refused "a helper in a folder not owned by root" "not owned by root"
chown 0 "$helper_folder"
chmod g+w "$helper_folder"
refused "a helper in a folder others may change" "can be changed by others than root"
chmod g-w "$helper_folder"
[ "$(owner_and_mode)" = "65534 65534 700" ] || fail "the script changed a refused helper: $(owner_and_mode)"
mkdir "$work/no-setcap"
for tool in stat dirname chown chmod dpkg-query mktemp head awk md5sum cut mv rm; do
  ln -s "$(command -v "$tool")" "$work/no-setcap/$tool"
done
refused "a system without setcap" "setcap is missing" PATH="$work/no-setcap"
# With no statoverride entry to keep another owner and mode, a helper with the package's bytes gets
# the package's owner and mode, with or without the grant.
[ "$(owner_and_mode)" = "0 0 755" ] || fail "a helper of another owner was left with $(owner_and_mode), not 0 0 755"

# Whose the helper is, with no statoverride entry. Whatever its owner and mode, what is granted is
# root's own copy of it, root:root 0755, renamed over it: another file than the one dpkg unpacked,
# so that whoever could write that file (and may still hold it open, mapped or linked) never writes
# into the granted helper. The copy is made only of the bytes dpkg recorded; a helper with other
# bytes (root's own changes too), or without dpkg's record, is refused with a message and left
# exactly as it was: owner, group, mode, the very file, its bytes. The configure succeeds either way.
# Columns: the case, the helper's owner:group and mode, its bytes (the package's or changed), dpkg's
# record (kept or missing), the outcome (granted or refused), and for a refusal what its message
# says.
grant_cases=$(cat <<'EOF'
root 0755, as dpkg unpacks it|0:0|0755|package|kept|granted|
root 0750 (a group statoverride removed)|0:adm|0750|package|kept|granted|
root 0700 with bytes root changed|0:0|0700|changed|kept|refused|the content of /.*/vessa-icmp-helper is not the package's
root 0750 without the record|0:adm|0750|package|missing|refused|no checksum of the package's helper to compare /.*/vessa-icmp-helper with
another owner, changed bytes|65534:65534|0755|changed|kept|refused|belongs to user 65534.*its content is not the package's
another owner, the package's bytes|65534:65534|0700|package|kept|granted|
another owner, the package's bytes, without the record|65534:65534|0755|package|missing|refused|belongs to user 65534.*no checksum
group-writable, changed bytes|0:adm|0775|changed|kept|refused|changed by others than root (mode 775).*its content is not the package's
group-writable, the package's bytes|0:adm|0770|package|kept|granted|
writable by others, changed bytes|0:0|0757|changed|kept|refused|changed by others than root (mode 757).*its content is not the package's
EOF
)
# The helper's files as the package leaves them: a copy left behind would be a stray program.
folder_listing() { ls -A "$helper_folder"; }
expected_listing=$(folder_listing)
# A name of the helper's file made before the configure, as its earlier owner could have made one:
# granting that file would grant this name too, and keep it granted after dpkg replaces the helper.
earlier_link="$root/var/tmp/kept-helper"
mkdir -p "$(dirname "$earlier_link")"
while IFS='|' read -r name owner mode bytes kept outcome needle; do
  package_helper
  [ "$bytes" = changed ] && printf 'changed by its owner' | dd of="$helper" bs=1 seek=4096 conv=notrunc status=none
  chown "$owner" "$helper"
  chmod "$mode" "$helper"
  if [ "$kept" = kept ]; then cp "$work/control/md5sums" "$record"; else rm -f "$record"; fi
  before=$(stat -c '%u %g %a %i' "$helper")
  content=$(md5sum <"$helper")
  ln "$helper" "$earlier_link"
  # Whoever could write the file may hold it open; root's copy must not be that file.
  exec {writer}<>"$helper"
  grant "DPKG_MAINTSCRIPT_NAME=postinst" || fail "$name: postinst configure failed: $(cat "$work/grant.log")"
  [ "$(md5sum <"$helper")" = "$content" ] || fail "$name: the helper's bytes changed"
  [ "$(folder_listing)" = "$expected_listing" ] || fail "$name: the helper's folder holds $(echo $(folder_listing))"
  case $outcome in
    refused)
      [ "$(stat -c '%u %g %a %i' "$helper")" = "$before" ] \
        || fail "$name: a refused helper was changed from '$before' to '$(stat -c '%u %g %a %i' "$helper")'"
      [ -z "$(capabilities)" ] || fail "$name: granted anyway: $(capabilities)"
      grep -q "not granting the ICMP permission: .*$needle" "$work/grant.log" \
        || fail "$name: no message saying '$needle' (got: $(cat "$work/grant.log"))"
      ;;
    granted)
      [ "$(owner_and_mode)" = "0 0 755" ] || fail "$name: the granted helper is left with $(owner_and_mode), not 0 0 755"
      # The helper's own name alone: the name made beforehand is not the granted file.
      [ "$(capabilities)" = "$helper_path cap_net_raw=ep" ] || fail "$name: not granted as the helper alone: '$(capabilities)'"
      [ ! -s "$work/grant.log" ] || fail "$name: a granted helper with a message: $(cat "$work/grant.log")"
      [ "$(stat -c %i "$helper")" != "${before##* }" ] || fail "$name: the file dpkg unpacked was granted, not root's copy"
      printf 'written by the old owner' >&"$writer"
      [ "$(md5sum <"$helper")" = "$content" ] || fail "$name: the old owner still writes into the granted helper"
      ;;
    *) fail "$name: no outcome '$outcome'" ;;
  esac
  exec {writer}>&-
  rm -f "$earlier_link"
done <<<"$grant_cases"

# A configure ended by a signal while it checks root's copy leaves no copy behind: dpkg would not
# remove a file it does not know of, not even on purge. Here md5sum, which reads the copy, waits
# until the signal comes.
stalled="$work/stalled"
mkdir "$stalled"
cat >"$stalled/md5sum" <<EOF
#!/bin/sh
: >"$stalled/reading"
exec sleep 600
EOF
chmod +x "$stalled/md5sum"
for signal in TERM HUP; do
  package_helper
  chown 65534:65534 "$helper"
  cp "$work/control/md5sums" "$record"
  rm -f "$stalled/reading"
  before=$(stat -c '%u %g %a %i' "$helper")
  # A session of its own, so that the signal reaches the script and what it waits on, as a closed
  # terminal's or a stopped service's does.
  setsid env DPKG_ROOT="$root" PATH="$stalled:$PATH" /bin/sh "$work/control/postinst" configure \
    >"$work/grant.log" 2>&1 &
  configure=$!
  for _ in $(seq 600); do
    [ -e "$stalled/reading" ] && break
    kill -0 "$configure" 2>/dev/null || break
    sleep 0.1
  done
  [ -e "$stalled/reading" ] || fail "a configure to be ended by SIG$signal never checked its copy: $(cat "$work/grant.log")"
  kill -"$signal" -- "-$configure" 2>/dev/null || true
  status=0
  wait "$configure" || status=$?
  [ "$status" -ne 0 ] || fail "a configure ended by SIG$signal exited 0"
  [ "$(folder_listing)" = "$expected_listing" ] \
    || fail "a configure ended by SIG$signal left in the helper's folder: $(echo $(folder_listing))"
  [ "$(stat -c '%u %g %a %i' "$helper")" = "$before" ] || fail "a configure ended by SIG$signal changed the helper"
  [ -z "$(capabilities)" ] || fail "a configure ended by SIG$signal granted: $(capabilities)"
done
cp "$work/control/md5sums" "$record"
package_helper
# Arguments: the configure's previous version (empty: a first install).
configure_from() { env DPKG_ROOT="$root" /bin/sh "$work/control/postinst" configure "$1" >"$work/grant.log" 2>&1; }
# dpkg unpacks every file of the package anew, on an install, an upgrade, a downgrade and a
# reinstall of the same version alike, and the new file carries no capability: as here, a copy
# renamed over the old one.
fresh_helper() {
  cp "$helper" "$helper.dpkg-new" && mv "$helper.dpkg-new" "$helper"
  [ -z "$(capabilities)" ] || fail "the fresh helper file kept a capability: $(capabilities)"
}
# Whatever the version before, the configure that follows grants; and a configure of a helper an
# administrator ran setcap -r on (dpkg-reconfigure) grants again too: the one lasting opt-out is the
# statoverride below.
for previous in "" 0.9.1 "$version" 1.0.0; do
  fresh_helper
  configure_from "$previous" || fail "a configure after version '$previous' failed: $(cat "$work/grant.log")"
  [ "$(capabilities)" = "$helper_path cap_net_raw=ep" ] \
    || fail "a fresh helper configured after version '$previous' is left with: '$(capabilities)'"
done
setcap -r "$helper"
configure_from "$version" || fail "a reconfigure failed: $(cat "$work/grant.log")"
[ "$(capabilities)" = "$helper_path cap_net_raw=ep" ] || fail "a reconfigure after setcap -r left: '$(capabilities)'"
mkdir -p "$root/var/lib/dpkg"
echo "root root 0755 /$helper_path" >"$root/var/lib/dpkg/statoverride"
for previous in "" 0.9.1 "$version"; do
  fresh_helper
  configure_from "$previous" || fail "a configure with a statoverride failed: $(cat "$work/grant.log")"
  [ -z "$(capabilities)" ] || fail "a statoverride did not keep the grant away after version '$previous': $(capabilities)"
  grep -q "dpkg-statoverride" "$work/grant.log" || fail "no word about the statoverride: $(cat "$work/grant.log")"
done
rm "$root/var/lib/dpkg/statoverride"
# The opt-out and the opt-in again, as the manual page says, with dpkg-statoverride itself: a
# group's entry (only its members may run the helper) keeps the grant away and dpkg gives the
# helper the entry's owner and mode; removing the entry leaves them on the file, and the
# reconfigure that follows gives it the package's root:root 0755 back and grants it.
fresh_helper
dpkg-statoverride --root "$root" --update --add root adm 0750 "/$helper_path" || fail "dpkg-statoverride --add failed"
configure_from "$version" || fail "a configure with a group's statoverride failed: $(cat "$work/grant.log")"
adm=$(getent group adm | cut -d: -f3)
[ "$(owner_and_mode)" = "0 $adm 750" ] || fail "the group's entry did not hold: $(owner_and_mode)"
[ -z "$(capabilities)" ] || fail "a group's statoverride did not keep the grant away: $(capabilities)"
dpkg-statoverride --root "$root" --remove "/$helper_path" || fail "dpkg-statoverride --remove failed"
[ "$(owner_and_mode)" = "0 $adm 750" ] || fail "the removal of the entry changed the helper: $(owner_and_mode)"
configure_from "$version" || fail "the reconfigure after the entry's removal failed: $(cat "$work/grant.log")"
[ "$(owner_and_mode)" = "0 0 755" ] || fail "the reconfigure after the entry's removal left the helper $(owner_and_mode), not 0 0 755"
[ "$(capabilities)" = "$helper_path cap_net_raw=ep" ] || fail "the reconfigure after the entry's removal did not grant: '$(capabilities)'"

step "the polkit action of the update installer"
# pkexec takes the action whose exec.path is the very path it is asked to run: with it, the prompt
# says what is installed, and an administrator can write a rule for the update alone.
policy="$root/usr/share/polkit-1/actions/$installer_action.policy"
policy_dtd=/usr/share/polkit-1/policyconfig-1.dtd
if ! command -v xmllint >/dev/null 2>&1 || [ ! -f "$policy_dtd" ]; then
  fail "the polkit action cannot be checked without xmllint (libxml2-utils) and $policy_dtd (polkitd)"
elif [ ! -f "$policy" ]; then
  fail "the package holds no polkit action $installer_action"
else
  xmllint --noout --nonet --dtdvalid "$policy_dtd" "$policy" || fail "the polkit action does not follow polkit's DTD"
  in_policy() { xmllint --nonet --xpath "$1" "$policy" 2>/dev/null || true; }
  action=/policyconfig/action
  [ "$(in_policy "count($action)")" = 1 ] || fail "the policy file holds $(in_policy "count($action)") actions, not one"
  [ "$(in_policy "string($action/@id)")" = "$installer_action" ] \
    || fail "the policy file's action is '$(in_policy "string($action/@id)")', not the file's name $installer_action"
  exec_path=$(in_policy "string($action/annotate[@key='org.freedesktop.policykit.exec.path'])")
  [ "$exec_path" = "/$installer_path" ] || fail "the action's exec.path is '$exec_path', not /$installer_path"
  for who in allow_any allow_inactive allow_active; do
    [ "$(in_policy "normalize-space($action/defaults/$who)")" = auth_admin ] \
      || fail "the action's $who is '$(in_policy "normalize-space($action/defaults/$who)")', not auth_admin"
  done
  # What the authentication dialog shows.
  message=$(in_policy "normalize-space($action/message[not(@xml:lang)])")
  [ "$message" = "Authentication is required to install the downloaded update of Vessa" ] \
    || fail "the action's message is: '$message'"
  [ -n "$(in_policy "normalize-space($action/description[not(@xml:lang)])")" ] || fail "the action has no description"
  # The program asks pkexec for exactly that path (its unit test checks the whole command).
  grep -aqF "/$installer_path" "$root/usr/bin/vessa" || fail "the program does not name /$installer_path"
fi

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
