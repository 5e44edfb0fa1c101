#!/bin/sh
# Makes sure that the Debian packages a make target needs are installed:
#   tools/deps.sh PACKAGE...
# A package counts as installed only when dpkg says "install ok installed"
# (a half-configured one is missing). Run as root, it installs the missing
# ones with apt-get, waiting up to DEPS_LOCK_SECONDS for an apt or dpkg that
# is already running, and updates the package lists first only when a
# package is not in them. Run as another user, it prints the one command
# that installs them and fails. Without dpkg it names the packages and goes
# on: CMake then says what is really missing.
#
# TAVO_DEPS_DRY_RUN=1 prints the commands a root run would run instead of
# running them; TAVO_DEPS_UID stands for the user's id. Both are for its test.
lock_seconds=${DEPS_LOCK_SECONDS:-300}

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "No dpkg-query here, so no Debian package is checked. Needed, by their Debian names: $*"
  echo "Going on to CMake, which names anything that is really missing."
  exit 0
fi

missing=""
for package in "$@"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)
  [ "$status" = "install ok installed" ] || missing="$missing $package"
done
missing=${missing# }
[ -z "$missing" ] && exit 0

# Runs a command, or shows it in a dry run.
run() {
  if [ "${TAVO_DEPS_DRY_RUN:-}" = 1 ]; then
    echo "would run: $*"
  else
    "$@"
  fi
}

# True when apt knows no version of some package: the lists need updating.
lists_lack_one() {
  for package in "$@"; do
    candidate=$(apt-cache policy "$package" 2>/dev/null | sed -n 's/^ *Candidate: //p')
    { [ -z "$candidate" ] || [ "$candidate" = "(none)" ]; } && return 0
  done
  return 1
}

if [ "${TAVO_DEPS_UID:-$(id -u)}" = 0 ]; then
  echo "Installing the missing Debian packages: $missing"
  apt="apt-get -o DPkg::Lock::Timeout=$lock_seconds"
  # shellcheck disable=SC2086 # one word per package
  if lists_lack_one $missing; then
    run $apt update || exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  # Lists that are known but stale name files the archive no longer has:
  # that install fails, and one update and a second try mend it.
  # shellcheck disable=SC2086
  if ! run $apt install -y $missing; then
    run $apt update && run $apt install -y $missing
  fi
  exit
fi

if command -v sudo >/dev/null 2>&1; then
  line="sudo apt-get update && sudo apt-get install -y $missing"
else
  line="su -c 'apt-get update && apt-get install -y $missing'"
fi
echo "Missing Debian packages: $missing. Install them as root with:" >&2
echo "  $line" >&2
exit 1
