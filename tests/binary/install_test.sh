#!/bin/bash
# Installs the built program the ways a user does, and packages it the way
# Debian does, and checks what lands:
#   install_test.sh prefix       BUILD VERSION SOURCE  cmake --install --strip into a temporary prefix
#   install_test.sh manual       BUILD VERSION SOURCE  the manual page, rendered with warnings on
#   install_test.sh dist         BUILD VERSION SOURCE  make dist in a repository of the tracked
#                                                      files: reproducible, whole (BUILD/dist-test)
#   install_test.sh dist-build   BUILD VERSION SOURCE  the tarball unpacked in an empty directory
#                                                      builds, and its unit tests pass
#   install_test.sh package      BUILD VERSION SOURCE  make deb in two unpacked copies of the
#                                                      tarball, in two directories (BUILD/package-test)
#   install_test.sh reproducible BUILD VERSION SOURCE  the two packages are byte for byte the same
#   install_test.sh lintian      BUILD VERSION SOURCE  lintian finds no tag, at pedantic level
#   install_test.sh deb          BUILD VERSION SOURCE  the package's fields, and its files as dpkg
#                                                      installs them into a scratch root
set -u

check=$1
build=$2
version=$3
source=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
# The two package builds, and the package the later checks look at.
packages=$build/package-test
first_copy=$packages/one/tavo
second_copy=$packages/a-second-and-longer-path/to/the/tavo-source
# The release tarball, made from a scratch repository; the package builds
# and the build from the tarball unpack it.
dists=$build/dist-test
dist_repo=$dists/repo
tarball=$dists/tavo-$version.tar.gz
# The commit time of the scratch repository, which every file of the tarball carries.
commit_time="2026-12-24 12:00:00"

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Makes sure that the system tools a check runs are installed, looking for
# them where Debian puts them (tests/support/system_tool), and puts their
# directories at the end of PATH: a user's PATH has no /usr/sbin. A missing
# tool fails the check, named with its package.
needs() {
  local paths path
  paths=$("$source/tests/support/system_tool" "$@") || { fail "a tool this check needs is missing"; return 1; }
  for path in $paths; do
    case ":$PATH:" in
      *":${path%/*}:"*) ;;
      *) PATH=$PATH:${path%/*} ;;
    esac
  done
}

# The program's answer to --version: "TAVO <major>.<minor> (<version>)".
expect_version() {
  local binary=$1 out status
  out=$("$binary" --version)
  status=$?
  [ "$status" = 0 ] || fail "$binary --version ended with $status"
  [ "$out" = "TAVO ${version%.*} ($version)" ] || fail "$binary --version printed '$out'"
}

# Every file under a directory, relative to it, sorted, one a line.
files_under() {
  (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
}

# The menu entry: a valid desktop file that starts the program in a terminal.
check_desktop_entry() {
  local entry=$1 line
  [ -f "$entry" ] || { fail "no $entry"; return; }
  for line in Type=Application Exec=tavo Terminal=true; do
    grep -qx "$line" "$entry" || fail "$entry lacks $line"
  done
  local errors
  errors=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate finds fault with $entry:"$'\n'"$errors"
}

# The README and NEWS as installed (gzipped or not): the source's own.
check_installed_docs() {
  local doc=$1 name suffix=$2 text
  for name in README.md NEWS; do
    text=$(if [ -n "$suffix" ]; then zcat "$doc/$name$suffix"; else cat "$doc/$name"; fi) ||
      { fail "no $doc/$name$suffix"; continue; }
    [ "$text" = "$(cat "$source/$name")" ] || fail "$doc/$name$suffix is not the source's $name"
  done
  grep -q "^Version $version " "$source/NEWS" || fail "NEWS has no section for version $version"
}

check_prefix() {
  needs cmake readelf desktop-file-validate || return
  local prefix=$scratch/prefix
  cmake --install "$build" --prefix "$prefix" --strip >"$scratch/install.log" 2>&1 || {
    cat "$scratch/install.log" >&2
    fail "cmake --install failed"
    return
  }
  local expected=$'bin/tavo\nshare/applications/tavo.desktop\nshare/doc/tavo/NEWS\nshare/doc/tavo/README.md\nshare/man/man1/tavo.1'
  local actual
  actual=$(files_under "$prefix")
  [ "$actual" = "$expected" ] || fail "installed files:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"
  [ -x "$prefix/bin/tavo" ] || fail "bin/tavo is not executable"
  readelf -S "$prefix/bin/tavo" | grep -q '\.debug_info' && fail "cmake --install --strip left bin/tavo unstripped"
  expect_version "$prefix/bin/tavo"
  check_desktop_entry "$prefix/share/applications/tavo.desktop"
  check_installed_docs "$prefix/share/doc/tavo" ""
}

# Renders a page with every warning on: nothing may come out on stderr.
render_cleanly() {
  local page=$1 errors
  errors=$( { groff -man -ww -z "$page" && groff -man -ww -Tutf8 -z "$page"; } 2>&1 >/dev/null)
  [ -z "$errors" ] || fail "groff warns about $page:"$'\n'"$errors"
}

check_manual() {
  needs groff lexgrog || return
  local page=$build/man/tavo.1
  [ -f "$page" ] || { fail "no $page"; return; }
  render_cleanly "$page"
  local text
  text=$(groff -man -Tutf8 -P -cbou "$page" 2>/dev/null)
  # The same text with its lines joined, for phrases that a line break splits.
  local flowing
  flowing=$(tr -s ' \n' '  ' <<<"$text")
  local section
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS ENVIRONMENT "EXIT STATUS" FILES BUGS; do
    grep -qx "$section" <<<"$text" || fail "no section $section"
  done
  local word
  for word in TAVO_LPT1 cups:NAME CUPS_SERVER COLORTERM TERM /dev/lp0 /dev/usb/lp0 130 255 \
      "Periferica non disponibile" --help --version -h -V; do
    grep -qF -- "$word" <<<"$flowing" || fail "the page does not mention $word"
  done
  grep -qF "TAVO $version" <<<"$text" || fail "the page does not carry version $version"
  # The terminals with the kitty keyboard protocol: one list, the same in the README.
  local page_terminals readme_terminals
  page_terminals=$(grep -o 'kitty keyboard protocol ([^)]*)' <<<"$flowing")
  readme_terminals=$(tr -s ' \n' '  ' <"$source/README.md" | tr -d '`' | grep -o 'kitty keyboard protocol ([^)]*)')
  [ "$(wc -l <<<"$page_terminals")" = 1 ] && [ -n "$page_terminals" ] ||
    fail "the page lists the kitty keyboard terminals not once: '$page_terminals'"
  [ "$page_terminals" = "$readme_terminals" ] ||
    fail "the page and the README list other terminals:"$'\n'"$page_terminals"$'\n'"$readme_terminals"
  # whatis and apropos read the NAME line through lexgrog.
  local whatis
  whatis=$(lexgrog "$page" 2>&1)
  [[ "$whatis" == *'"tavo - '* ]] || fail "lexgrog reads no NAME line: $whatis"
}

# A copy of the source, as a packager has it: without git's files, build
# directories and what an earlier package build left.
copy_source() {
  local to=$1 excludes=(--exclude=./.git --exclude=./build --exclude='./build-*' --exclude='./obj-*'
      --exclude=./debian/tavo --exclude=./debian/.debhelper --exclude=./debian/files
      --exclude='./debian/*.substvars' --exclude=./debian/debhelper-build-stamp)
  local real_build real_source
  real_build=$(realpath "$build")
  real_source=$(realpath "$source")
  [[ "$real_build" == "$real_source"/* ]] && excludes+=("--exclude=./${real_build#"$real_source"/}")
  mkdir -p "$to" && tar -C "$source" "${excludes[@]}" -cf - . | tar -C "$to" -xf -
}

# A make above this test (make sanitize runs make test with BUILD and
# CMAKE_FLAGS on its command line) exports its variables: none reach the
# make run here.
plain_make() {
  env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS -u BUILD -u CMAKE_FLAGS -u DEB_FLAGS make "$@"
}

# The files a release holds: those git tracks here, or, where this is no
# git checkout (the copy that make test-as-user tests), the whole copy.
copy_release_files() {
  local to=$1
  if git -C "$source" rev-parse --show-prefix 2>/dev/null | grep -qx ''; then
    mkdir -p "$to" &&
      git -C "$source" ls-files -z | tar -C "$source" --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$to" -xf -
  else
    copy_source "$to"
  fi
}

# The files of a gzipped tarball, without its directories, sorted.
tarball_files() { tar -tzf "$1" | grep -v '/$' | sort; }

# make dist in a scratch repository that holds the release's files in one
# commit; made twice, the second time with another umask and time zone.
check_dist() {
  needs git make gzip tar cmp || return
  rm -rf "$dists" && mkdir -p "$dists"
  copy_release_files "$dist_repo" || { fail "cannot copy the source to $dist_repo"; return; }
  (
    cd "$dist_repo" && git init -q && git add -A &&
      GIT_AUTHOR_DATE="$commit_time +0000" GIT_COMMITTER_DATE="$commit_time +0000" \
        git -c user.name="The TAVO developers" -c user.email=tavo@example.org -c commit.gpgsign=false commit -q -m "Release $version"
  ) >"$dists/git.log" 2>&1 || { cat "$dists/git.log" >&2; fail "cannot commit the files in $dist_repo"; return; }
  local made=$dist_repo/build/tavo-$version.tar.gz
  (cd "$dist_repo" && plain_make dist) >"$dists/dist.log" 2>&1 && [ -f "$made" ] ||
    { cat "$dists/dist.log" >&2; fail "make dist made no build/tavo-$version.tar.gz"; return; }
  mv "$made" "$tarball"
  (cd "$dist_repo" && umask 0002 && TZ=Pacific/Kiritimati plain_make dist) >>"$dists/dist.log" 2>&1
  cmp -s "$tarball" "$made" || fail "make dist made two different tarballs from one commit"

  local expected actual
  expected=$(git -C "$dist_repo" ls-files | sed "s|^|tavo-$version/|" | sort)
  actual=$(tarball_files "$tarball")
  [ "$actual" = "$expected" ] || fail "the tarball's files are not the committed ones:"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"
  local times
  times=$(TZ=UTC tar --full-time -tvzf "$tarball" | awk '{print $4 " " $5}' | sort -u)
  [ "$times" = "$commit_time" ] || fail "the tarball's files are not all of the commit's time: $times"
  # gzip -n: no file name (flag bit 3) and no time in the header.
  [ "$(od -An -tx1 -j3 -N5 "$tarball" | tr -d ' ')" = 0000000000 ] || fail "the gzip header keeps a name or a time"
}

# The tarball unpacked in an empty directory: the program and the unit
# tests build, and the unit tests pass.
check_dist_build() {
  needs cmake tar || return
  [ -f "$tarball" ] || { fail "no $tarball: Dist.tarball failed"; return; }
  local unpacked=$scratch/unpacked tree=$scratch/unpacked/tavo-$version
  mkdir "$unpacked" && tar -C "$unpacked" -xzf "$tarball" || { fail "cannot unpack $tarball"; return; }
  {
    cmake -S "$tree" -B "$tree/build" -G Ninja -DTAVO_TESTS=ON &&
      cmake --build "$tree/build" -j 4 --target tavo tavo_unit_tests &&
      (cd "$tree/build" && ctest -L unit -j 8 --output-on-failure)
  } >"$scratch/dist-build.log" 2>&1 || {
    tail -n 40 "$scratch/dist-build.log" >&2
    fail "the unpacked tarball did not build and pass its unit tests"
  }
}

# make deb in a copy of the release tarball; the package must land in the copy's build/.
build_copy() {
  local copy=$1 log=$2
  [ -f "$tarball" ] || { fail "no $tarball: Dist.tarball failed"; return; }
  mkdir -p "$copy" && tar -C "$copy" --strip-components=1 -xzf "$tarball" || { fail "cannot unpack $tarball in $copy"; return; }
  (cd "$copy" && plain_make deb DEB_JOBS=4) >"$log" 2>&1 || {
    tail -n 40 "$log" >&2
    fail "make deb failed in $copy (log: $log)"
    return
  }
  [ -f "$copy/build/$(deb_name)" ] || fail "make deb left no build/$(deb_name) in $copy: $(ls "$copy/build")"
}

deb_name() { echo "tavo_${version}_$(dpkg --print-architecture).deb"; }

# Two builds of the same source in two directories, the second also with
# another umask and time zone, and without the unit tests (nocheck), which
# must not change the package; each from a fresh copy.
check_package() {
  needs make dpkg dpkg-buildpackage dpkg-checkbuilddeps dh || return
  rm -rf "$packages"
  mkdir -p "$packages"
  build_copy "$first_copy" "$packages/one.log"
  (
    umask 0002
    export TZ=Pacific/Kiritimati DEB_BUILD_OPTIONS=nocheck
    build_copy "$second_copy" "$packages/two.log"
    [ "$failures" = 0 ]
  ) || failures=$((failures + 1))
}

# The package that make deb left in a copy; a failure when there is none.
built_package() {
  deb=$1/build/$(deb_name)
  [ -f "$deb" ] || { fail "no $deb: Package.build failed"; return 1; }
}

# Byte for byte the same; otherwise which members and files differ.
check_reproducible() {
  needs dpkg-deb cmp diff || return
  local deb one two
  built_package "$first_copy" && one=$deb || return
  built_package "$second_copy" && two=$deb || return
  cmp -s "$one" "$two" && return
  fail "the two builds differ: $one and $two"
  diff <(dpkg-deb -I "$one") <(dpkg-deb -I "$two") >&2
  diff <(dpkg-deb -c "$one") <(dpkg-deb -c "$two") >&2
  mkdir -p "$scratch/one" "$scratch/two"
  dpkg-deb -x "$one" "$scratch/one" && dpkg-deb -x "$two" "$scratch/two" && diff -r "$scratch/one" "$scratch/two" >&2
}

# Every tag fails, at pedantic level too.
check_lintian() {
  needs lintian || return
  local deb report
  built_package "$first_copy" || return
  report=$(lintian --pedantic --fail-on error,warning,info,pedantic --no-cfg "$deb" 2>&1)
  local status=$?
  echo "$report"
  [ "$status" = 0 ] || fail "lintian ended with $status"
  grep -q '^[EWIP]: ' <<<"$report" && fail "lintian reports a tag, at pedantic level"
}

# The packages that hold the libraries the binary names itself (its NEEDED
# entries), where ldd finds them (on a merged /usr, dpkg may know a library
# under /lib or /usr/lib). What those libraries need in turn, their own
# packages depend on.
needed_packages() {
  local soname path
  for soname in $(objdump -p "$1" | awk '$1 == "NEEDED" {print $2}'); do
    path=$(ldd "$1" | awk -v lib="$soname" '$1 == lib && $3 ~ /^\// {print $3}')
    [ -n "$path" ] || continue
    { dpkg -S "$path" || dpkg -S "${path#/usr}" || dpkg -S "/usr$path"; } 2>/dev/null | head -n 1 | cut -d: -f1
  done | sort -u
}

# Debian's hardening as dpkg-buildflags gives it: PIE, full RELRO with
# bind-now, the stack protector and the fortified functions, no .comment.
check_hardening() {
  local binary=$1 dynamic
  dynamic=$(readelf -d "$binary")
  grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || fail "$binary is not PIE"
  grep -q 'BIND_NOW' <<<"$dynamic" || fail "$binary is not linked with bind-now"
  readelf -l "$binary" | grep -q GNU_RELRO || fail "$binary has no RELRO segment"
  local symbols
  symbols=$(objdump -T "$binary")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$binary is built without the stack protector"
  grep -q '__[a-z]*_chk\b' <<<"$symbols" || fail "$binary calls no fortified function"
  readelf -S "$binary" | grep -q '\.comment' && fail "$binary keeps a .comment section"
  readelf -S "$binary" | grep -q '\.debug_info' && fail "$binary is not stripped"
}

check_deb() {
  needs dpkg dpkg-deb objdump readelf ldconfig start-stop-daemon groff desktop-file-validate || return
  local deb arch
  built_package "$first_copy" || return
  arch=$(dpkg --print-architecture)

  local field
  for field in Package Version Architecture Maintainer Section Priority Description Depends; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "field $field is empty"
  done
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is $(dpkg-deb -f "$deb" Version)"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture is not $arch"
  [ "$(dpkg-deb -f "$deb" Recommends)" = fonts-dejavu-core ] ||
    fail "Recommends is '$(dpkg-deb -f "$deb" Recommends)'"
  # A one-line synopsis, then the long description, each of its lines
  # indented by exactly one blank.
  local description
  description=$(dpkg-deb -f "$deb" Description)
  [ "$(wc -l <<<"$description")" -ge 3 ] || fail "no long description"
  tail -n +2 <<<"$description" | grep -qv '^ [^ ]' && fail "badly indented description:"$'\n'"$description"
  [ "$(sed -n 2p <<<"$description" | sed 's/^ //')" != "$(head -n 1 <<<"$description")" ] ||
    fail "the synopsis is repeated"

  # dpkg itself installs it into an empty root of its own.
  local root=$scratch/root
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  : >"$root/var/lib/dpkg/status"
  dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless --log=/dev/null \
      -i "$deb" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; fail "dpkg -i failed"; return; }
  local expected=$'usr/bin/tavo\nusr/share/applications/tavo.desktop\nusr/share/doc/tavo/NEWS.gz\nusr/share/doc/tavo/README.md.gz\nusr/share/doc/tavo/changelog.gz\nusr/share/doc/tavo/copyright\nusr/share/man/man1/tavo.1.gz'
  local actual
  actual=$(files_under "$root/usr")
  actual=$(sed 's|^|usr/|' <<<"$actual")
  [ "$actual" = "$expected" ] || fail "packaged files:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"
  local binary=$root/usr/bin/tavo
  expect_version "$binary"
  check_hardening "$binary"
  zcat "$root/usr/share/man/man1/tavo.1.gz" >"$scratch/tavo.1"
  render_cleanly "$scratch/tavo.1"
  grep -q '^License: Expat' "$root/usr/share/doc/tavo/copyright" || fail "the copyright file names no Expat (MIT) licence"
  # Whose the code is, and whose the program's texts and design are.
  local whose
  for whose in "The TAVO developers" "Quarvenzio Sandorio's"; do
    tr -s ' \n' '  ' <"$root/usr/share/doc/tavo/copyright" | grep -qF "$whose" || fail "the copyright file does not name $whose"
  done
  check_desktop_entry "$root/usr/share/applications/tavo.desktop"
  check_installed_docs "$root/usr/share/doc/tavo" .gz

  # The libraries the binary links come from the shared-library scan; the
  # CUPS library is named too, since the program may load it itself.
  local depends needed package
  depends=$(dpkg-deb -f "$deb" Depends)
  needed=$( (needed_packages "$binary"; echo libcups2) | sort -u)
  for package in $needed; do
    [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] ||
      fail "Depends ($depends) lacks $package"
  done
}

case $check in
  prefix) check_prefix ;;
  dist) check_dist ;;
  dist-build) check_dist_build ;;
  manual) check_manual ;;
  package) check_package ;;
  reproducible) check_reproducible ;;
  lintian) check_lintian ;;
  deb) check_deb ;;
  *) fail "unknown check $check" ;;
esac
[ "$failures" = 0 ]
