#!/usr/bin/env bash
# Builds the Debian package from a release build and checks what it would install.
# usage: test_package.sh SOURCE_DIR BUILD_DIR VERSION
# BUILD_DIR is kept between runs, so a second run only rebuilds what changed.
set -euo pipefail
source_dir=${1:?source folder}
build=${2:?build folder}
version=${3:?package version}

failures=0
check() {  # check DESCRIPTION COMMAND...
  local description=$1
  shift
  if ! "$@"; then
    echo "FAIL: $description"
    failures=$((failures + 1))
  fi
}

# Nothing to do when scripts/test built it before the tests began.
"$(dirname "$0")/build_release.sh" "$source_dir" "$build"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=("$build"/quarn-desktop_*.deb)
[[ ${#deb[@]} -eq 1 && -f ${deb[0]} ]] || { echo "FAIL: expected one package in $build"; exit 1; }
deb=${deb[0]}

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
check "package name" test "$(field Package)" = quarn-desktop
check "version $version" test "$(field Version)" = "$version"
check "architecture" test "$(field Architecture)" = "$(dpkg --print-architecture)"
depends=$(field Depends)
echo "Depends: $depends"
for needed in 'libwebkit2gtk-4\.1-0' 'libjavascriptcoregtk-4\.1-0' 'libgtk-3-0' 'libglib2\.0-0' 'libcurl4' 'libssl3' \
  'libicu[0-9]+' 'libbrotli1' 'libstdc\+\+6' 'libc6' 'xdg-utils' 'ca-certificates'; do
  check "Depends lists $needed" grep -Eq "(^|, )$needed( |,|$)" <<<"$depends"
done
# Every dependency names a real package (shlibdeps found the owners rather than leaving file names).
for package in $(sed -E 's/\([^)]*\)//g; s/[,|]/ /g' <<<"$depends"); do
  check "dependency $package is a known package" dpkg-query -W "$package" >/dev/null
done

# Exactly these files, nothing else (no headers, static libraries or test data).
id=com.velmor.quarn.desktop
sizes=(16 24 32 48 64 128 256 512)
expected=$(
  printf '%s\n' ./usr/bin/quarn-desktop ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/$id.svg ./usr/share/man/man1/quarn-desktop.1.gz \
    ./usr/share/doc/quarn-desktop/copyright ./usr/share/doc/quarn-desktop/changelog.gz
  for size in "${sizes[@]}"; do echo "./usr/share/icons/hicolor/${size}x${size}/apps/$id.png"; done
)
expected=$(sort <<<"$expected")
actual=$(cd "$root" && find . -type f | sort)
check "installed files (got: $actual)" test "$actual" = "$expected"

# What a distribution checks before it takes a package.
echo "lintian (errors and warnings fail; the rest is shown):"
check "lintian accepts the package" lintian --fail-on error,warning --display-info --pedantic "$deb"
maintainer=$(field Maintainer)
check "Maintainer has an e-mail address (got: $maintainer)" grep -Eq '^[^<]+ <[^@ ]+@[^> ]+>$' <<<"$maintainer"
check "Description has an extended part" test "$(field Description | wc -l)" -ge 3

# The program: an executable for this machine whose libraries all resolve, built without test material.
program="$root/usr/bin/quarn-desktop"
check "program is executable" test -x "$program"
check "program is an x86-64 ELF executable" grep -q 'ELF 64-bit LSB pie executable, x86-64' <<<"$(file -b "$program")"
check "program is stripped" grep -q ', stripped' <<<"$(file -b "$program")"
check "program's libraries resolve" bash -c "! ldd '$program' | grep -q 'not found'"
check "program carries the production origin" grep -aq 'https://quarn.app' "$program"
check "program carries no test origin" bash -c "! grep -aq '127.0.0.1:47443' '$program'"
check "program carries no fault injection" bash -c "! grep -aq -e 'QUARN_TEST_FAULT' -e 'QUARN_TEST_SERVICE_CHECK_SECONDS' '$program'"
check "program grants no development origin" bash -c "! grep -aq -e 'localhost:3000' -e '127.0.0.1:3000' '$program'"

# Hardened as the distribution builds: a position-independent executable, full RELRO with
# immediate binding, fortified functions, no compiler notes left in it.
check "program is position-independent" grep -Eq 'Type: +DYN' <<<"$(readelf -h "$program")"
dynamic=$(readelf -d "$program")
check "program binds now" grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic"
check "program is PIE-flagged" grep -Eq '\(FLAGS_1\).*PIE' <<<"$dynamic"
check "program has a RELRO segment" grep -q GNU_RELRO <<<"$(readelf -lW "$program")"
check "program has no .comment section" bash -c "! readelf -SW '$program' | grep -q '\\.comment'"
# Not the control-flow check: Debian 12's C start files (Scrt1.o, crti.o) carry no IBT/SHSTK
# property, so no program linked there gets one (its own /usr/bin/ls fails that check too).
if command -v hardening-check >/dev/null; then
  check "hardening-check passes" hardening-check --nocfprotection "$program"
fi

# The desktop entry: valid, starting the installed program with a link, declaring the "quarn" scheme, with the icon.
entry="$root/usr/share/applications/$id.desktop"
check "desktop entry validates" desktop-file-validate "$entry"
check "desktop entry runs the program with a URL" grep -qx 'Exec=quarn-desktop %u' "$entry"
check "desktop entry declares the quarn scheme" grep -Eqx 'MimeType=(.*;)?x-scheme-handler/quarn;.*' "$entry"
check "desktop entry names the installed icon" grep -qx "Icon=$id" "$entry"
check "desktop entry has keywords" grep -Eqx 'Keywords=.+;' "$entry"

# The AppStream metadata: valid with no warnings, naming this release and the desktop entry.
metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
check "metainfo validates" appstreamcli validate --no-net --strict --explain "$metainfo"
check "metainfo names release $version" grep -q "<release version=\"$version\"" "$metainfo"
check "metainfo launches the desktop entry" grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo"

# Every icon size, drawn from the scalable one.
for size in "${sizes[@]}"; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  check "icon is a ${size}x${size} PNG" grep -q "PNG image data, $size x $size," <<<"$(file -b "$icon")"
done
check "scalable icon is an SVG" grep -q 'SVG' <<<"$(file -b "$root/usr/share/icons/hicolor/scalable/apps/$id.svg")"

# The manual page: renders without complaint, for this version, with what a user looks up.
manual="$root/usr/share/man/man1/quarn-desktop.1.gz"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
check "manual page renders without warnings (got: $warnings)" test -z "$warnings"
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$manual" 2>/dev/null)
check "manual page is for version $version" grep -q "Quarn Desktop $version" <<<"$page"
for topic in '--version' '--help' 'quarn://auth?ticket=' 'OFFLINE LIBRARY' 'KEYBOARD SHORTCUTS' 'Ctrl+Shift+L' \
  'com.velmor.quarn.desktop/images/' 'com.velmor.quarn.desktop/webkit/' 'window.ini' 'Downloads/Quarn/'; do
  check "manual page mentions $topic" grep -qF -- "$topic" <<<"$page"
done

# The copyright file and the changelog, for this version.
check "copyright file is machine-readable" grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$root/usr/share/doc/quarn-desktop/copyright"
changelog_version=$(zcat "$root/usr/share/doc/quarn-desktop/changelog.gz" | dpkg-parsechangelog -l- -S Version)
check "changelog is for version $version (got: $changelog_version)" test "$changelog_version" = "$version"

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed for $deb"
  exit 1
fi
echo "ok: $deb"
