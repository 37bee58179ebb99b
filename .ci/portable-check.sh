#!/usr/bin/env bash
# Checks that a program built with RASTREL_PORTABLE=ON calls nothing that
# POSIX.1-2008 lacks: no Linux-only function among its imports, no /proc or
# cgroup file named in it. (O_PATH is a flag, not a function: this cannot
# see it.)
#   .ci/portable-check.sh PROGRAM           fails on a finding
#   .ci/portable-check.sh --report PROGRAM  lists the findings, fails only when it cannot check
set -euo pipefail
strict=1
if [[ ${1:-} == --report ]]; then strict=0; shift; fi
program=${1:?usage: portable-check.sh [--report] PROGRAM}
[[ -f $program ]] || { echo "portable-check: no program $program" >&2; exit 2; }

# Linux (or GNU) calls with no POSIX.1-2008 equivalent of the same name.
linux_only='fallocate|fstatfs|statfs|sched_getaffinity|sched_setaffinity|__sched_cpualloc|__sched_cpucount|__sched_cpufree|get_nprocs|get_nprocs_conf|sysinfo|pipe2|dup3|accept4|getrandom|memfd_create|sendfile|splice|tee|vmsplice|copy_file_range|statx|renameat2|syscall|prctl|gettid|sched_getcpu|epoll_[a-z_]+|inotify_[a-z_]+|eventfd|signalfd|timerfd_[a-z]+|madvise|mremap|getauxval|syncfs|readahead|openat2|close_range|name_to_handle_at|open_by_handle_at'
imports=$(nm -D --undefined-only "$program" | awk '{print $NF}' | sed 's/@.*//')
found_calls=$(grep -xE "($linux_only)(64)?" <<<"$imports" | sort -u || true)
found_files=$(strings -a "$program" | grep -E '^/proc/|/sys/fs/cgroup' | sort -u || true)

findings=0
if [[ -n $found_calls ]]; then
  echo "portable-check: Linux-only calls imported by $program:"; sed 's/^/  /' <<<"$found_calls"
  findings=1
fi
if [[ -n $found_files ]]; then
  echo "portable-check: Linux-only files named in $program:"; sed 's/^/  /' <<<"$found_files"
  findings=1
fi
if ((findings == 0)); then
  echo "portable-check: ok: $program imports $(wc -l <<<"$imports") functions, none Linux-only, and names no /proc or cgroup file"
  exit 0
fi
if ((strict)); then
  echo "portable-check: FAILED" >&2
  exit 1
fi
echo "portable-check: (report only: not failing)"
