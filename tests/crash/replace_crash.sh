#!/usr/bin/env bash
# A run that reports success has its result on the disk: for XFS, ext4 and
# btrfs, each on a small file system on a loop device, a picture is
# replaced in place (a.bmp = a.bmp add :1), a second one is written onto
# an existing file, and a file with two hard links is written in place;
# right after each run the file system is shut down as a power cut would
# stop it (with the log flushed, and without), mounted again, and the
# destination must hold the new picture byte for byte.
#
# Usage: replace_crash.sh RASTREL. Needs root, loop devices, mkfs of each
# file system and xfs_io (its shutdown command reaches the shutdown ioctl
# of all three). What is missing is said, and skipped; with nothing left to
# try the script ends with status 77 (ctest's "skipped").
set -u
rastrel=$(realpath "$1")
skip() { echo "SKIP: $*"; exit 77; }

((EUID == 0)) || skip "not root: loop devices and mounts need root"
for tool in losetup mount umount xfs_io; do
  command -v "$tool" >/dev/null 2>&1 || skip "no $tool"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/rastrel-crash.XXXXXX")
loop=""
mnt=$work/mnt
cleanup() {
  mountpoint -q "$mnt" 2>/dev/null && umount "$mnt"
  [[ -n $loop ]] && losetup -d "$loop" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$mnt"

# A 24-bit picture of w x h pixels of random bytes (rows of 3w bytes, w a
# multiple of 4 so that no row needs padding).
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"; }
write_bmp24() {
  local file=$1 w=$2 h=$3 pixels=$(($2 * $3 * 3))
  {
    printf 'BM'; le32 $((54 + pixels)); le32 0; le32 54
    le32 40; le32 "$w"; le32 "$h"; printf '\x01\x00\x18\x00'; le32 0; le32 "$pixels"
    le32 2835; le32 2835; le32 0; le32 0
    head -c "$pixels" /dev/urandom
  } >"$file"
}

# 4096 x 2048: a result of 32 MiB and 54 bytes, which a run on four CPUs or
# more fills through mappings of its file rather than write it.
write_bmp24 "$work/pic.bmp" 4096 2048
write_bmp24 "$work/old.bmp" 512 512
"$rastrel" "$work/expected.bmp" = "$work/pic.bmp" add :1 >/dev/null || { echo "FAIL: the reference run"; exit 1; }

truncate -s 320M "$work/disk"
loop=$(losetup --find --show "$work/disk" 2>/dev/null) || { loop=""; skip "no free loop device"; }

failures=0 tried=0
# One case: $1 file system, $2 shutdown command, $3 the case's name; the
# files are set up by setup_$3, and the run is run_$3.
setup_in_place() { cp "$work/pic.bmp" "$mnt/a.bmp"; }
run_in_place() { "$rastrel" "$mnt/a.bmp" = "$mnt/a.bmp" add :1; }
setup_onto_other() { cp "$work/pic.bmp" "$mnt/a.bmp"; cp "$work/old.bmp" "$mnt/b.bmp"; }
run_onto_other() { "$rastrel" "$mnt/b.bmp" = "$mnt/a.bmp" add :1; }
setup_hard_links() { cp "$work/pic.bmp" "$mnt/b.bmp"; ln "$mnt/b.bmp" "$mnt/link.bmp"; }
run_hard_links() { "$rastrel" "$mnt/b.bmp" = "$mnt/b.bmp" add :1; }
result_in_place=a.bmp result_onto_other=b.bmp result_hard_links=b.bmp

one_case() {
  local fs=$1 how=$2 name=$3 label="$1, $3, $2"
  local result_var=result_$3
  local result=${!result_var}
  mount "$loop" "$mnt" || { echo "FAIL: $label: mount"; failures=$((failures + 1)); return; }
  rm -rf "${mnt:?}"/*
  "setup_$name"
  sync -f "$mnt"
  if ! "run_$name" >/dev/null; then
    echo "FAIL: $label: the run failed"
    failures=$((failures + 1))
    umount "$mnt"
    return
  fi
  xfs_io -x -c "$how" "$mnt" 2>"$work/shutdown.err"
  if touch "$mnt/.probe" 2>/dev/null; then
    echo "SKIP: $fs: no shutdown ($(cat "$work/shutdown.err"))"
    umount "$mnt"
    return 1
  fi
  umount "$mnt"
  mount "$loop" "$mnt" || { echo "FAIL: $label: mount after the shutdown"; failures=$((failures + 1)); return; }
  tried=$((tried + 1))
  if cmp -s "$mnt/$result" "$work/expected.bmp"; then
    echo "ok: $label"
  else
    echo "FAIL: $label: $result is $(stat -c %s "$mnt/$result" 2>/dev/null || echo missing) bytes, not the new picture"
    failures=$((failures + 1))
  fi
  umount "$mnt"
}

for fs in xfs ext4 btrfs; do
  mkfs=mkfs.$fs
  if ! command -v "$mkfs" >/dev/null 2>&1; then
    echo "SKIP: $fs: no $mkfs"
    continue
  fi
  case $fs in
    xfs | btrfs) "$mkfs" -q -f "$loop" >/dev/null 2>&1 ;;
    ext4) "$mkfs" -q -F "$loop" >/dev/null 2>&1 ;;
  esac || { echo "SKIP: $fs: $mkfs failed"; continue; }
  for how in "shutdown -f" "shutdown"; do
    for name in in_place onto_other hard_links; do
      one_case "$fs" "$how" "$name" || continue 3
    done
  done
done

((tried)) || skip "no file system could be tried"
echo "$tried cases tried, $failures failed"
((failures == 0))
