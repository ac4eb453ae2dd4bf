#!/usr/bin/env bash
# Installs each Debian package alone with apt from the .deb files that
# install_deb_package made (a package's own dependency on tavolixctl comes
# from those files too), runs its command-line programs, purges it and checks
# that nothing of it is left. Needs root; exits 77 (skipped) without it, or
# when a Tavolix package is already on this machine, which the check would
# remove.
# Usage: check_deb_apt.sh DEB_DIR VERSION
set -euo pipefail
dir=$1 version=$2
packages=(tavolixctl tavolixd tavolix)

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }
# The state dpkg knows a package in: installed, config-files, ..., or
# not-installed (also for a package it never saw).
state() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || echo not-installed; }
deb_of() {
  local debs=("$dir/$1_${version}_"*.deb)
  [ -f "${debs[0]}" ] || fail "no $1 package of version $version in $dir"
  echo "${debs[0]}"
}
apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300 \
    --no-install-recommends "$@"
}

[ "$(id -u)" -eq 0 ] || skip "installing packages needs root"
command -v apt-get >/dev/null || skip "apt-get not found"
for p in "${packages[@]}"; do
  deb_of "$p" >/dev/null
  [ "$(state "$p")" = not-installed ] ||
    skip "$p is on this machine ($(state "$p")); the check would remove it"
done

# Whatever a failed step installed goes again.
installed=()
trap '[ ${#installed[@]} -eq 0 ] || apt_get purge "${installed[@]}" >/dev/null 2>&1 || true' EXIT

for p in "${packages[@]}"; do
  installed=("$p")
  if dpkg-deb -f "$(deb_of "$p")" Depends | grep -Eq "(^|, )tavolixctl \(= $version\)"; then
    installed+=(tavolixctl)
  fi
  debs=()
  for q in "${installed[@]}"; do debs+=("$(deb_of "$q")"); done
  echo "== $p: apt-get install ${debs[*]}"
  apt_get install "${debs[@]}" >"$dir/apt-$p.log" 2>&1 || fail "installing $p: $(cat "$dir/apt-$p.log")"

  for q in "${packages[@]}"; do
    want=not-installed
    [[ " ${installed[*]} " == *" $q "* ]] && want=installed
    [ "$(state "$q")" = "$want" ] || fail "after installing $p, $q is $(state "$q"), not $want"
  done
  [ "$(dpkg-query -W -f='${Version}' "$p")" = "$version" ] || fail "$p is not version $version"

  # What the packages put on the system, as dpkg lists it; every file is there.
  paths=$(dpkg -L "${installed[@]}" | grep "^/")
  while read -r path; do
    [ -d "$path" ] || [ -e "$path" ] || fail "$p installed, but $path is missing"
  done <<<"$paths"
  case $p in
    tavolixctl) programs=(tavolixctl) ;;
    tavolixd) programs=(tavolixd tavolixd-demo) ;;
    *) programs=() ;;
  esac
  for program in "${programs[@]}"; do
    said=$("/usr/bin/$program" --version) || fail "$program --version failed"
    [ "$said" = "$program $version" ] || fail "$program --version said '$said'"
  done

  echo "== $p: apt-get purge ${installed[*]}"
  apt_get purge "${installed[@]}" >"$dir/apt-$p.log" 2>&1 || fail "purging $p: $(cat "$dir/apt-$p.log")"
  for q in "${installed[@]}"; do
    [ "$(state "$q")" = not-installed ] || fail "after purging, $q is $(state "$q")"
  done
  installed=()
  # No file is left, nor a folder of the packages' own.
  while read -r path; do
    if [ -d "$path" ] && [[ "$path" != *tavolix* ]]; then continue; fi
    if [ -e "$path" ] || [ -L "$path" ]; then fail "$path is left after purging $p"; fi
  done <<<"$paths"
done
echo "Each of ${packages[*]} installs alone with apt and purges without a trace"
