#!/usr/bin/env bash
# release.sh [--out DIR] [--work DIR] [--jobs N]
# Builds every plug-in from `git archive` of HEAD (nothing uncommitted
# reaches a release) and writes into DIR (default: dist/):
#   osmeric-VERSION-glnxa64.zip  Osmeric.mexa64     (preset linux)
#   osmeric-VERSION-win32.zip    Osmeric.mexw32     (preset windows-x86)
#   osmeric-VERSION-win64.zip    Osmeric.mexw64     (preset windows-x64)
#   osmeric-VERSION-maci64.zip   Osmeric.mexmaci64  (preset macos-x64)
#   osmeric-VERSION-maca64.zip   Osmeric.mexmaca64  (preset macos-arm64)
#   osmeric-VERSION.tar.gz       the Octave package, as pkg install takes it
#   SHA256SUMS                   over all of them
# Each zip holds the folder osmeric-VERSION/ with the plug-in, its help, the
# tiled and file functions with private/, README.md, LICENSE, CHANGELOG.md.
# VERSION is project(VERSION) of CMakeLists.txt, and must head CHANGELOG.md.
#
# The same commit gives the same bytes in any folder: SOURCE_DATE_EPOCH is
# the commit's time in every compile, link and pack, the compilers map the
# source and build paths away (OSMERIC_REPRODUCIBLE), and the archives list
# their entries sorted, with that time, fixed modes and no owner.
#   --out DIR   write the archives there instead of into dist/
#   --work DIR  build there (kept) instead of in a temporary folder (removed)
#   --jobs N    parallel jobs per build (default: OSMERIC_JOBS, else all cores)
set -euo pipefail
usage() { sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0" >&2; exit "$1"; }

root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/dist
work=
jobs=${OSMERIC_JOBS:-$(nproc)}
while (($#)); do
  case $1 in
    --out) out=${2:?--out needs a folder}; shift 2 ;;
    --work) work=${2:?--work needs a folder}; shift 2 ;;
    --jobs) jobs=${2:?--jobs needs a number}; shift 2 ;;
    -h|--help) usage 0 ;;
    *) echo "release.sh: unknown argument $1" >&2; usage 2 ;;
  esac
done

cd "$root"
bash scripts/install-deps.sh release
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release.sh: uncommitted changes are not in the release; it packs HEAD $(git rev-parse --short HEAD)" >&2
fi

if [ -z "$work" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/osmeric-release.XXXXXX")
  trap 'rm -rf "$work"' EXIT
elif [ -e "$work" ] && [ -n "$(ls -A "$work")" ]; then
  echo "release.sh: $work is not empty" >&2
  exit 1
fi
mkdir -p "$work/src" "$work/stage" "$work/dist"
work=$(cd "$work" && pwd)
src=$work/src

export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
export TZ=UTC LC_ALL=C
umask 022
git archive --format=tar HEAD | tar -x -C "$src"

version=$(sed -n 's/^project(Osmeric VERSION \([0-9][0-9.]*\) .*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || { echo "release.sh: no project(Osmeric VERSION ...) in CMakeLists.txt" >&2; exit 1; }
newest=$(sed -n 's/^## \([^ ]*\).*/\1/p' "$src/CHANGELOG.md" | head -n1)
if [ "$newest" != "$version" ]; then
  echo "release.sh: CHANGELOG.md's newest heading is '$newest', not the version $version" >&2
  exit 1
fi
name=osmeric-$version
echo "== $name from $(git rev-parse --short HEAD), SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH, in $work"

# The macOS toolchain files find Zig's headers in build-toolchain/ of the
# source tree (scripts/install-deps.sh release puts it in this checkout):
# the unpacked tree links to it, so the paths map away with the tree's own.
ln -s "$root/build-toolchain" "$src/build-toolchain"

# build PRESET TARGET...: configures the preset in the unpacked tree and
# builds the targets, without the tests.
build() {
  local preset=$1
  shift
  echo "-- $preset"
  (cd "$src" &&
   cmake --preset "$preset" -DOSMERIC_TESTS=OFF -DOSMERIC_REPRODUCIBLE=ON >/dev/null &&
   cmake --build --preset "$preset" -j"$jobs" --target "$@" >/dev/null)
}

# fix_times DIR: every entry under DIR gets the commit's time.
fix_times() { find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +; }

# readme PLATFORM PLUGIN FOOTPRINT MEMBERS: the archive's README.md.
readme() {
  local macos='/^@MACOS@/d'
  [[ $2 == *.mexmac* ]] && macos='s/^@MACOS@//'
  sed -e "$macos" -e "s/@VERSION@/$version/g" -e "s/@PLATFORM@/$1/g" -e "s/@PLUGIN@/$2/g" \
      -e "s/@FOOTPRINT@/$3/g" -e "s/@MEMBERS@/$4/g" "$src/release/archive-README.md"
}

# pack_zip SUFFIX TREE PLUGIN PLATFORM FOOTPRINT MEMBERS: osmeric-VERSION-SUFFIX.zip
# from the plug-in at the top of TREE and the help configured beside it.
pack_zip() {
  local suffix=$1 tree=$src/$2 plugin=$3
  local stage=$work/stage/$suffix
  local folder=$stage/$name
  [ -f "$tree/$plugin" ] || { echo "release.sh: $2/$plugin was not built" >&2; exit 1; }
  mkdir -p "$folder/private"
  cp "$tree/$plugin" "$tree/Osmeric.m" "$src/LICENSE" "$src/CHANGELOG.md" "$folder/"
  cp "$src/host/tiles/OsmericTiled.m" "$src/host/tiles/OsmericFile.m" "$folder/"
  cp "$src/host/tiles/private/"*.m "$folder/private/"
  readme "$4" "$plugin" "$5" "$6" >"$folder/README.md"
  find "$stage" -type d -exec chmod 755 {} +
  find "$stage" -type f -exec chmod 644 {} +
  chmod 755 "$folder/$plugin"
  fix_times "$stage"
  (cd "$stage" && find "$name" -type f | sort | zip -X -D -q -@ "$work/dist/$name-$suffix.zip")
}

# The Octave package as CMake lays it out, packed here with sorted entries.
pack_octave_package() {
  local layout=$src/build/octave-package
  [ -d "$layout/$name" ] || { echo "release.sh: no Octave package layout in build/octave-package" >&2; exit 1; }
  fix_times "$layout/$name"
  tar -C "$layout" --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 \
      --numeric-owner --mode='u=rwX,go=rX' -cf - "$name" | gzip -9n >"$work/dist/$name.tar.gz"
}

build linux osmeric_volumetric osmeric_octave_package
build windows-x86 osmeric_volumetric
build windows-x64 osmeric_volumetric
build macos-x64 osmeric_planar
build macos-arm64 osmeric_planar

# The README's first call: zeros and diameter 3 give the footprint's size,
# 19 points of a ball, 9 of a disc.
pack_zip glnxa64 build Osmeric.mexa64 "64-bit Linux" ball 19
pack_zip win32 build-w32 Osmeric.mexw32 "32-bit Windows" ball 19
pack_zip win64 build-w64 Osmeric.mexw64 "64-bit Windows" ball 19
pack_zip maci64 build-maci64 Osmeric.mexmaci64 "macOS on Intel" disc 9
pack_zip maca64 build-maca64 Osmeric.mexmaca64 "macOS on Apple silicon" disc 9
pack_octave_package

(cd "$work/dist" && sha256sum -- "$name"* >SHA256SUMS)
mkdir -p "$out"
rm -f "$out/osmeric-"*.zip "$out/osmeric-"*.tar.gz "$out/SHA256SUMS"
cp "$work/dist/"* "$out/"
echo "== $out:"
(cd "$out" && ls -l -- "$name"* SHA256SUMS && cat SHA256SUMS)
