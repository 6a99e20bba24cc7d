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

# A release configuration: every QUARN_ setting back at its default, so no test material gets in.
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -U 'QUARN_*' -DQUARN_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target quarn-desktop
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
expected=$(printf '%s\n' ./usr/bin/quarn-desktop ./usr/share/applications/com.velmor.quarn.desktop.desktop \
  ./usr/share/icons/hicolor/512x512/apps/com.velmor.quarn.desktop.png | sort)
actual=$(cd "$root" && find . -type f | sort)
check "installed files (got: $actual)" test "$actual" = "$expected"

# The program: an executable for this machine whose libraries all resolve, built without test material.
program="$root/usr/bin/quarn-desktop"
check "program is executable" test -x "$program"
check "program is an x86-64 ELF executable" grep -q 'ELF 64-bit LSB pie executable, x86-64' <<<"$(file -b "$program")"
check "program is stripped" grep -q ', stripped' <<<"$(file -b "$program")"
check "program's libraries resolve" bash -c "! ldd '$program' | grep -q 'not found'"
check "program carries the production origin" grep -aq 'https://quarn.app' "$program"
check "program carries no test origin" bash -c "! grep -aq '127.0.0.1:47443' '$program'"
check "program carries no fault injection" bash -c "! grep -aq 'QUARN_TEST_FAULT' '$program'"
check "program grants no development origin" bash -c "! grep -aq -e 'localhost:3000' -e '127.0.0.1:3000' '$program'"

# The desktop entry: valid, starting the installed program with a link, declaring the "quarn" scheme, with the icon.
entry="$root/usr/share/applications/com.velmor.quarn.desktop.desktop"
check "desktop entry validates" desktop-file-validate "$entry"
check "desktop entry runs the program with a URL" grep -qx 'Exec=quarn-desktop %u' "$entry"
check "desktop entry declares the quarn scheme" grep -Eqx 'MimeType=(.*;)?x-scheme-handler/quarn;.*' "$entry"
check "desktop entry names the installed icon" grep -qx 'Icon=com.velmor.quarn.desktop' "$entry"
icon="$root/usr/share/icons/hicolor/512x512/apps/com.velmor.quarn.desktop.png"
check "icon is a 512x512 PNG" grep -q 'PNG image data, 512 x 512' <<<"$(file -b "$icon")"

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed for $deb"
  exit 1
fi
echo "ok: $deb"
