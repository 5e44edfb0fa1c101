#!/bin/bash
# Installs the built program the ways a user does and checks what lands:
#   install_test.sh prefix BUILD VERSION   cmake --install into a temporary prefix
#   install_test.sh manual BUILD VERSION   the manual page, rendered with warnings on
#   install_test.sh deb    BUILD VERSION   the Debian package, built and installed
#                                          into a scratch root by dpkg
set -u

check=$1
build=$2
version=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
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

check_prefix() {
  local prefix=$scratch/prefix
  cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 || {
    cat "$scratch/install.log" >&2
    fail "cmake --install failed"
    return
  }
  local expected=$'bin/tavo\nshare/man/man1/tavo.1'
  local actual
  actual=$(files_under "$prefix")
  [ "$actual" = "$expected" ] || fail "installed files:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"
  [ -x "$prefix/bin/tavo" ] || fail "bin/tavo is not executable"
  expect_version "$prefix/bin/tavo"
}

# Renders a page with every warning on: nothing may come out on stderr.
render_cleanly() {
  local page=$1 errors
  errors=$( { groff -man -ww -z "$page" && groff -man -ww -Tutf8 -z "$page"; } 2>&1 >/dev/null)
  [ -z "$errors" ] || fail "groff warns about $page:"$'\n'"$errors"
}

check_manual() {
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
      "Periferica non disponibile" --help --version; do
    grep -qF -- "$word" <<<"$flowing" || fail "the page does not mention $word"
  done
  grep -qF "TAVO $version" <<<"$text" || fail "the page does not carry version $version"
  # whatis and apropos read the NAME line through lexgrog.
  local whatis
  whatis=$(lexgrog "$page" 2>&1)
  [[ "$whatis" == *'"tavo - '* ]] || fail "lexgrog reads no NAME line: $whatis"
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

check_deb() {
  local out=$scratch/package
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$scratch/cpack.log" 2>&1 || {
    cat "$scratch/cpack.log" >&2
    fail "cpack failed"
    return
  }
  local arch deb
  arch=$(dpkg --print-architecture)
  deb=$out/tavo_${version}_${arch}.deb
  [ -f "$deb" ] || { fail "no $deb; cpack made: $(ls "$out")"; return; }

  local field
  for field in Package Version Architecture Maintainer Section Priority Description Depends; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "field $field is empty"
  done
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is $(dpkg-deb -f "$deb" Version)"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture is not $arch"
  # A one-line synopsis, then the long description, each of its lines
  # indented by exactly one blank.
  local description
  description=$(dpkg-deb -f "$deb" Description)
  [ "$(wc -l <<<"$description")" -ge 3 ] || fail "no long description"
  tail -n +2 <<<"$description" | grep -qv '^ [^ ]' && fail "badly indented description:"$'\n'"$description"
  [ "$(sed -n 2p <<<"$description" | sed 's/^ //')" != "$(head -n 1 <<<"$description")" ] ||
    fail "the synopsis is repeated"

  local depends needed package
  depends=$(dpkg-deb -f "$deb" Depends)
  needed=$(needed_packages "$build/tavo")
  [ -n "$needed" ] || fail "no package found for the libraries of $build/tavo"
  for package in $needed; do
    [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] ||
      fail "Depends ($depends) lacks $package"
  done

  # dpkg itself installs it into an empty root of its own.
  local root=$scratch/root
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  : >"$root/var/lib/dpkg/status"
  dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless --log=/dev/null \
      -i "$deb" >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log" >&2; fail "dpkg -i failed"; return; }
  local expected=$'usr/bin/tavo\nusr/share/man/man1/tavo.1.gz'
  local actual
  actual=$(files_under "$root/usr")
  actual=$(sed 's|^|usr/|' <<<"$actual")
  [ "$actual" = "$expected" ] || fail "packaged files:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"
  expect_version "$root/usr/bin/tavo"
  readelf -S "$root/usr/bin/tavo" | grep -q '\.debug_info' && fail "the packaged binary is not stripped"
  zcat "$root/usr/share/man/man1/tavo.1.gz" >"$scratch/tavo.1"
  render_cleanly "$scratch/tavo.1"
}

case $check in
  prefix) check_prefix ;;
  manual) check_manual ;;
  deb) check_deb ;;
  *) fail "unknown check $check" ;;
esac
[ "$failures" = 0 ]
