#!/usr/bin/env bash
# release_test.sh BUILD BUILD_W32 BUILD_W64 [JOBS]
# The release as a user gets it: scripts/release.sh run twice, in two
# folders, must give the same bytes; then each archive of the first run is
# unpacked into a folder of its own outside the tree and checked there:
#   - it holds its folder osmeric-VERSION/ and nothing else (no build path
#     in any file, no test file), and SHA256SUMS verifies;
#   - each plug-in passes its binary contract's check, and the Linux and
#     Windows ones give known sums through the test host's known_sums_check
#     (BUILD/tests/, BUILD_W32/bin/ and BUILD_W64/bin/, the Windows ones
#     under Wine in the trees' wine-prefix);
#   - the Octave package installs from the tarball into a private prefix and
#     runs, its tiled functions too (tests/octave/package_test.sh).
set -euo pipefail
(($# == 3 || $# == 4)) || { echo "usage: $0 BUILD BUILD_W32 BUILD_W64 [JOBS]" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd) build_w32=$(cd "$2" && pwd) build_w64=$(cd "$3" && pwd)
jobs=${4:-$(nproc)}
fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/osmeric-release-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$root"
version=$(sed -n 's/^project(Osmeric VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)
name=osmeric-$version

# Two builds whose source and build trees lie at different paths.
"$root/scripts/release.sh" --work "$scratch/first" --out "$scratch/dist" --jobs "$jobs"
"$root/scripts/release.sh" --work "$scratch/second/of/two" --out "$scratch/dist-again" --jobs "$jobs"
dist=$scratch/dist
expected_files="$name-glnxa64.zip $name-maca64.zip $name-maci64.zip $name-win32.zip $name-win64.zip $name.tar.gz SHA256SUMS"
[ "$(cd "$dist" && ls | sort | tr '\n' ' ')" = "$(tr ' ' '\n' <<<"$expected_files" | sort | tr '\n' ' ')" ] ||
  fail "dist/ holds $(ls "$dist" | tr '\n' ' '), not $expected_files"
for file in $expected_files; do
  cmp "$dist/$file" "$scratch/dist-again/$file" || fail "$file differs between two builds"
done
echo "ok: the two builds are byte-identical"
(cd "$dist" && sha256sum --check --strict SHA256SUMS) || fail "SHA256SUMS does not verify"
[ "$(wc -l <"$dist/SHA256SUMS")" -eq 6 ] || fail "SHA256SUMS does not cover the six archives"

# no_build_paths DIR: no file under DIR names a folder the builds ran in.
no_build_paths() {
  local hits
  hits=$(grep -rlF -e "$scratch" -e "$root" "$1" || true)
  [ -z "$hits" ] || fail "build paths in: $hits"
}

private_files=$(git ls-files host/tiles/private | sed 's|^host/tiles/||')
check_zip() {
  local suffix=$1 plugin=$2 zip=$dist/$name-$1.zip
  local folder=$scratch/unpacked/$suffix
  local listing expected
  listing=$(unzip -Z1 "$zip" | sort)
  expected=$(printf '%s\n' CHANGELOG.md LICENSE Osmeric.m "$plugin" OsmericFile.m OsmericTiled.m \
             README.md $private_files | sed "s|^|$name/|" | sort)
  [ "$listing" = "$expected" ] || fail "$zip holds: $(diff <(echo "$expected") <(echo "$listing") | grep '^[<>]' | tr '\n' ' ')"
  mkdir -p "$folder"
  unzip -q "$zip" -d "$folder"
  no_build_paths "$folder"
  local top=$folder/$name
  [ -x "$top/$plugin" ] || fail "$plugin is not executable after unzip"
  cmp -s "$top/LICENSE" LICENSE || fail "$suffix: LICENSE is not the tree's"
  cmp -s "$top/CHANGELOG.md" CHANGELOG.md || fail "$suffix: CHANGELOG.md is not the tree's"
  grep -q "^%   Osmeric $version: " "$top/Osmeric.m" || fail "$suffix: the help does not name version $version"
  grep -qF "addpath('/path/to/$name')" "$top/README.md" || fail "$suffix: README says no addpath"
  grep -qF "\`$plugin\`" "$top/README.md" || fail "$suffix: README does not name $plugin"
  if [[ $plugin == *.mexmac* ]]; then
    grep -qF "xattr -dr com.apple.quarantine /path/to/$name" "$top/README.md" ||
      fail "$suffix: README does not release the folder from quarantine"
  elif grep -q "quarantine\|@MACOS@" "$top/README.md"; then
    fail "$suffix: README carries the macOS text"
  fi
  echo "ok: $name-$suffix.zip holds $(wc -l <<<"$listing") files, nothing else"
}
check_zip glnxa64 Osmeric.mexa64
check_zip win32 Osmeric.mexw32
check_zip win64 Osmeric.mexw64
check_zip maci64 Osmeric.mexmaci64
check_zip maca64 Osmeric.mexmaca64
for plugin in Osmeric.mexa64 Osmeric.mexw32 Osmeric.mexw64 Osmeric.mexmaci64 Osmeric.mexmaca64; do
  grep -qF "$plugin" LICENSE || fail "LICENSE does not name $plugin"
done
grep -q "CeCILL-C FREE SOFTWARE LICENSE AGREEMENT" LICENSE || fail "LICENSE lacks the CeCILL-C text"

unpacked=$scratch/unpacked
tests/check_plugin_binary.sh "$unpacked/glnxa64/$name/Osmeric.mexa64"
tests/check_windows_plugin_binary.sh i686-w64-mingw32-objdump "$unpacked/win32/$name/Osmeric.mexw32"
tests/check_windows_plugin_binary.sh x86_64-w64-mingw32-objdump "$unpacked/win64/$name/Osmeric.mexw64"
tests/check_macos_plugin_binary.sh llvm-objdump "$unpacked/maci64/$name/Osmeric.mexmaci64"
tests/check_macos_plugin_binary.sh llvm-objdump "$unpacked/maca64/$name/Osmeric.mexmaca64"

"$build/tests/known_sums_check" "$unpacked/glnxa64/$name/Osmeric.mexa64"
# From a folder of the unpacked tree: Wine's current drive then maps / .
(cd "$unpacked" &&
 "$root/cmake/wine-run.sh" "$build_w32/wine-prefix" "$build_w32/bin/known_sums_check.exe" \
   "$unpacked/win32/$name/Osmeric.mexw32" &&
 "$root/cmake/wine-run.sh" "$build_w64/wine-prefix" "$build_w64/bin/known_sums_check.exe" \
   "$unpacked/win64/$name/Osmeric.mexw64")

# The Octave package: its own layout, the tree's licence and changelog.
package=$unpacked/octave
mkdir -p "$package"
tar -xzf "$dist/$name.tar.gz" -C "$package"
outside=$(tar -tzf "$dist/$name.tar.gz" | grep -v "^$name/" || true)
[ -z "$outside" ] || fail "$name.tar.gz holds entries outside $name/: $outside"
strays=$(tar -tzf "$dist/$name.tar.gz" | grep -E '(^|/)(tests?|build[^/]*|CMakeFiles)/|_tests?\.|CMake' || true)
[ -z "$strays" ] || fail "$name.tar.gz holds: $strays"
no_build_paths "$package"
cmp -s "$package/$name/COPYING" LICENSE || fail "the package's COPYING is not LICENSE"
cmp -s "$package/$name/NEWS" CHANGELOG.md || fail "the package's NEWS is not CHANGELOG.md"
grep -qx "Version: $version" "$package/$name/DESCRIPTION" || fail "DESCRIPTION does not give version $version"
tests/octave/package_test.sh octave-cli "$dist/$name.tar.gz"
echo "ok: the release archives of $name"
