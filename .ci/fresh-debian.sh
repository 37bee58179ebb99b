#!/usr/bin/env bash
# Runs the README's two commands for Debian on fresh machines: each in a
# Debian 12 of its own, made by `debootstrap --variant=minbase` (nothing
# installed but the base system), with the current commit's tree and, where
# it is there, ../shared beside it. /proc is mounted, /dev/pts is not (no
# terminal to be had, as in a plain chroot), and apt has no package lists
# (as on a container image: a command must fetch them itself). Each command
# must pass alone.
#   .ci/fresh-debian.sh [root|sudo]...      (default: root)
# root runs them as root with no sudo installed; sudo as a user who has
# sudo (without a password). Needs root, debootstrap and Debian's package
# registry; the commands build with -j"$(nproc)", so run it under
# `taskset -c 0-7` on a shared machine. Takes about a minute per command.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
say() { echo "fresh-debian: $*"; }
fail() { echo "fresh-debian: FAILED: $*" >&2; exit 1; }

[[ $(id -u) == 0 ]] || fail "must run as root (debootstrap, chroot)"
command -v debootstrap >/dev/null || fail "debootstrap is not installed (apt-get install debootstrap)"
ways=("$@")
((${#ways[@]})) || ways=(root)
for way in "${ways[@]}"; do
  [[ $way == root || $way == sudo ]] || fail "unknown way '$way' (root or sudo)"
done

# The README's commands, as the tests find them: the line after the marks.
command_marked() {
  awk -v mark="$1" '$0 ~ "^<!-- example: " mark { getline; if ($0 == "```sh") { getline; print; exit } }' README.md
}
quick=$(command_marked build)
tests=$(command_marked ci)
[[ -n $quick && -n $tests ]] || fail "README.md lacks its build or ci command"

work=$(mktemp -d /var/tmp/fresh-debian.XXXXXX)
machine=""
cleanup() {
  local status=$?
  if [[ -n $machine ]] && mountpoint -q "$machine/proc"; then umount "$machine/proc"; fi
  # Only once nothing is mounted in it: never reach through a mount.
  if ! grep -q " $work/" /proc/mounts; then rm -rf --one-file-system "$work"; fi
  exit "$status"
}
trap cleanup EXIT

say "debootstrap --variant=minbase bookworm"
debootstrap --variant=minbase bookworm "$work/base" http://deb.debian.org/debian >"$work/debootstrap.log" 2>&1 ||
  { tail -20 "$work/debootstrap.log" >&2; fail "debootstrap"; }
cp /etc/resolv.conf "$work/base/etc/resolv.conf"
rm -rf "${work:?}/base/var/lib/apt/lists/"*

# run WAY NAME COMMAND: COMMAND in a fresh copy of the base system.
run() {
  local way=$1 name=$2 command=$3 home=/root start
  machine=$work/$way-$name
  cp -a "$work/base" "$machine"
  mkdir -p "$machine/src/rastrel"
  git archive HEAD | tar -x -C "$machine/src/rastrel"
  [[ ! -d ../shared ]] || cp -a ../shared "$machine/src/shared"
  mount -t proc proc "$machine/proc"
  local -a as=(/usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
  if [[ $way == sudo ]]; then
    # A user who may use sudo: the base system has neither.
    chroot "$machine" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin bash -c '
      apt-get update -q >/dev/null && apt-get install -y -q sudo >/dev/null 2>&1 && rm -rf /var/lib/apt/lists/* &&
      useradd -m builder && echo "builder ALL=(ALL) NOPASSWD: ALL" >/etc/sudoers.d/builder &&
      chown -R builder: /src' || fail "$way: making the user with sudo"
    home=/home/builder
    as=(/usr/sbin/runuser -u builder -- "${as[@]}")
  fi
  say "$way, $name: $command"
  start=$SECONDS
  if ! chroot "$machine" "${as[@]}" HOME=$home bash -e -o pipefail -c "cd /src/rastrel && $command" \
      </dev/null >"$work/$way-$name.log" 2>&1; then
    tail -40 "$work/$way-$name.log" >&2
    fail "$way, $name: the command failed (the end of its output above)"
  fi
  say "$way, $name: passed in $((SECONDS - start)) s"
  grep -E '^[0-9]+% tests passed|\(Skipped\)' "$work/$way-$name.log" | sed 's/^/  /' || true
  umount "$machine/proc"
  rm -rf --one-file-system "$machine"
  machine=""
}

for way in "${ways[@]}"; do
  run "$way" "quick start" "$quick"
  run "$way" tests "$tests"
done
say "ok: both commands pass on a fresh Debian 12 (${ways[*]})"
