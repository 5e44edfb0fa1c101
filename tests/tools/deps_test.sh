#!/bin/bash
# tools/deps.sh as a table: which packages count as missing, and what it
# does about them for root (dry run), for a user with and without sudo, and
# on a machine without dpkg:
#   deps_test.sh SOURCE
# dpkg-query and apt-cache are the real ones: dpkg-query reads a status file
# of this test's own (DPKG_ADMINDIR) with packages in every state, apt-cache
# the machine's lists, where cmake is known (it built this) and the packages
# named tavo-test-* are not.
set -u
source=$1
deps=$source/tools/deps.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# The status file: one package installed, one half-configured, one removed
# with its configuration files kept.
export DPKG_ADMINDIR=$scratch/dpkg
mkdir -p "$DPKG_ADMINDIR"
for entry in "tavo-test-installed:install ok installed" "tavo-test-half:install ok half-configured" \
    "tavo-test-removed:deinstall ok config-files"; do
  printf 'Package: %s\nStatus: %s\nPriority: optional\nVersion: 1\nArchitecture: all\n' "${entry%%:*}" "${entry#*:}"
  printf 'Maintainer: TAVO maintainers <tavo@example.org>\nDescription: a package of the test\n\n'
done >"$DPKG_ADMINDIR/status"

# Directories for PATH holding only the tools the script may use: with and
# without dpkg-query, with and without sudo. sudo is not installed here; the
# script only looks for it, so a stand-in that is never run serves.
tools_dir() {
  local dir=$scratch/$1 tool
  shift
  mkdir -p "$dir"
  for tool in sed apt-cache "$@"; do
    ln -s "$("$source/tests/support/system_tool" "$tool")" "$dir/$tool" || { echo "FAIL: no $tool" >&2; exit 1; }
  done
}
tools_dir plain dpkg-query
tools_dir no-dpkg
tools_dir with-sudo dpkg-query
printf '#!/bin/sh\necho "sudo is never run" >&2\nexit 99\n' >"$scratch/with-sudo/sudo"
chmod +x "$scratch/with-sudo/sudo"

# One case a line: name | uid | PATH directory | packages | exit status | output (\n between lines).
lock='apt-get -o DPkg::Lock::Timeout=300'
cases=(
  "EverythingInstalled|0|plain|tavo-test-installed|0|"
  "RootInstallsAKnownPackageWithoutUpdating|0|plain|tavo-test-installed cmake|0|Installing the missing Debian packages: cmake\nwould run: $lock install -y cmake"
  "RootUpdatesFirstForAnUnknownPackage|0|plain|cmake tavo-test-unknown|0|Installing the missing Debian packages: cmake tavo-test-unknown\nwould run: $lock update\nwould run: $lock install -y cmake tavo-test-unknown"
  "HalfConfiguredCountsAsMissing|0|plain|tavo-test-half|0|Installing the missing Debian packages: tavo-test-half\nwould run: $lock update\nwould run: $lock install -y tavo-test-half"
  "ConfigurationFilesOnlyCountAsMissing|0|plain|tavo-test-removed|0|Installing the missing Debian packages: tavo-test-removed\nwould run: $lock update\nwould run: $lock install -y tavo-test-removed"
  "UserWithSudoGetsOneSudoLine|1000|with-sudo|tavo-test-installed cmake tavo-test-half|1|Missing Debian packages: cmake tavo-test-half. Install them as root with:\n  sudo apt-get update && sudo apt-get install -y cmake tavo-test-half"
  "UserWithoutSudoGetsOneSuLine|1000|plain|cmake|1|Missing Debian packages: cmake. Install them as root with:\n  su -c 'apt-get update && apt-get install -y cmake'"
  "UserWithEverythingInstalledGoesOn|1000|plain|tavo-test-installed|0|"
  "NoDpkgNamesThePackagesAndGoesOn|0|no-dpkg|cmake tavo-test-half|0|No dpkg-query here, so no Debian package is checked. Needed, by their Debian names: cmake tavo-test-half\nGoing on to CMake, which names anything that is really missing."
)

for row in "${cases[@]}"; do
  IFS='|' read -r name uid dir packages status expected <<<"$row"
  # shellcheck disable=SC2086 # one word per package
  output=$(env -i PATH="$scratch/$dir" DPKG_ADMINDIR="$DPKG_ADMINDIR" TAVO_DEPS_DRY_RUN=1 TAVO_DEPS_UID="$uid" \
      /bin/sh "$deps" $packages 2>&1)
  actual_status=$?
  expected=$(printf '%b' "$expected")
  if [ "$actual_status" != "$status" ] || [ "$output" != "$expected" ]; then
    echo "FAIL: $name: status $actual_status (expected $status), output:" >&2
    echo "$output" >&2
    echo "expected:" >&2
    echo "$expected" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" = 0 ]
