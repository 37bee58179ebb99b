#!/usr/bin/env python3
"""Every system call of a run failed in turn, one at a time.

For each shape of run (a replacement of a source, a file replaced by
another's result, a new file, standard output to a pipe and opened onto a
file, a source from a pipe, a destination with two hard links, in place
from itself, `not`, --explain of an old and of a new destination, and a
big picture), the run is traced once to list its system calls; then each
occurrence of each call (counted per thread, as strace counts them) is
made to fail with EIO, and with the other errors that call can give
(ENOSPC, EINTR, ENOMEM, EAGAIN, EBUSY, EACCES), in a fresh directory each
time (strace -f --seccomp-bpf -e inject=CALL:error=E:when=N). Each run
must end in one of the outcomes the program promises:

  same         status 0 and exactly the files of the run without a fault
               (bytes, mode, owner, group, links), synced where a file
               was replaced and its name synced after a rename
  refused      a message, status 1, every file of the directory as it
               was before the run (bytes, inode, mode, owner, links) and
               nothing new in it
  unconfirmed  status 2 and its message: the new picture holds the name,
               whose sync failed; the files are those of the run without
               a fault

and never hang or crash. Faults of the tracer's own machinery are not
made: execve (the tracer's start of the program), exit, rt_sigreturn,
futex and brk (the C library's own locks and heap), nor of the calls that
cannot fail (umask, getpid and the like). A fault that the dynamic loader
meets before the program's own code runs ends in its own refusal (status
127 and its message, or a crash of the loader) with nothing touched:
counted apart, as "loader". Prints the points
and the outcomes of each shape, and every broken promise; exits 1 when
there is one, 77 (skipped) without strace or where it cannot trace.

  fault_sweep.py RASTREL [--jobs N] [--shape NAME]... [--without NAME]...
"""

import argparse
import collections
import concurrent.futures
import hashlib
import os
import re
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile

SKIP = 77
NOT_FAILED = {"execve", "exit", "exit_group", "rt_sigreturn", "futex", "brk",
              # Calls that cannot fail: an injected error is a value no system gives.
              "umask", "getpid", "gettid", "getuid", "geteuid", "getgid", "getegid", "getppid"}
# The errors a call can give beyond EIO, each made in turn.
MORE_ERRORS = {
    "openat": ["ENOSPC", "EACCES", "ENOMEM", "EINTR"],
    "open": ["ENOSPC", "EACCES", "ENOMEM", "EINTR"],
    "read": ["EINTR"],
    "pread64": ["EINTR"],
    "write": ["ENOSPC", "EINTR"],
    "pwrite64": ["ENOSPC", "EINTR"],
    "writev": ["ENOSPC", "EINTR"],
    "fallocate": ["ENOSPC"],
    "ftruncate": ["EINTR"],
    "fsync": ["ENOSPC", "EINTR"],
    "fdatasync": ["ENOSPC", "EINTR"],
    "linkat": ["ENOSPC", "EACCES"],
    "renameat": ["ENOSPC", "EBUSY"],
    "renameat2": ["ENOSPC", "EBUSY"],
    "unlinkat": ["EBUSY"],
    "fcntl": ["EAGAIN", "EINTR"],
    "ioctl": ["EAGAIN"],
    "mmap": ["ENOMEM"],
    "clone": ["EAGAIN"],
    "clone3": ["EAGAIN"],
    "close": ["EINTR"],
    "newfstatat": ["ENOMEM"],
    "fstat": ["ENOMEM"],
}
TIMEOUT = 60
OTHER_OWNER = 65534  # nobody, for a destination of another owner (as root)


def bmp(width, height, bits, seed):
    """A bottom-up BMP of `bits` bits with pixels from seed."""
    row = (width * bits + 31) // 32 * 4
    table = b""
    if bits == 8:
        table = b"".join(bytes([(i * 7 + seed) & 255, (i * 13) & 255, (255 - i), 0]) for i in range(256))
    offset = 54 + len(table)
    pixels = bytearray(row * height)
    for y in range(height):
        base = y * row
        for i in range(row):
            pixels[base + i] = (i * 31 + y * 17 + seed) & 255
    header = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + table + bytes(pixels)


class Fixtures:
    def __init__(self):
        self.s8 = bmp(300, 200, 8, 3)
        self.s24 = bmp(300, 200, 24, 5)
        self.s32 = bmp(300, 200, 32, 9)
        self.big = bmp(2000, 1500, 24, 11)
        self.old = bytes((i * 5 + 1) & 255 for i in range(100000))
        self.longer = bytes((i * 3 + 7) & 255 for i in range(400000))


def chown_other(path):
    if os.geteuid() == 0:
        os.chown(path, OTHER_OWNER, OTHER_OWNER)


# Each shape: the files it starts from, its words, its standard input and
# where its standard output goes ("pipe", or "file:NAME", the file opened
# read-write onto its old bytes, as `1<>NAME` does).
def shape_table(f):
    def files(*entries):
        return list(entries)

    return {
        "replace-source": dict(files=files(("s24.bmp", f.s24, 0o644, False)),
                               words=["s24.bmp", "=", "s24.bmp", "add", ":1"]),
        "onto-other": dict(files=files(("s8.bmp", f.s8, 0o644, False), ("s32.bmp", f.s32, 0o644, False),
                                       ("old.bmp", f.old, 0o640, True)),
                           words=["old.bmp", "=", "s8.bmp", "add", "s32.bmp"]),
        "new-file": dict(files=files(("s8.bmp", f.s8, 0o644, False), ("s32.bmp", f.s32, 0o644, False)),
                         words=["new.bmp", "=", "s8.bmp", "add", "s32.bmp"]),
        "stdout-pipe": dict(files=files(("s8.bmp", f.s8, 0o644, False), ("s32.bmp", f.s32, 0o644, False)),
                            words=["/dev/stdout", "=", "s8.bmp", "add", "s32.bmp"]),
        "stdout-file": dict(files=files(("s8.bmp", f.s8, 0o644, False), ("s32.bmp", f.s32, 0o644, False),
                                        ("out.bmp", f.longer, 0o644, False)),
                            words=["/dev/stdout", "=", "s8.bmp", "add", "s32.bmp"], stdout="file:out.bmp"),
        "source-pipe": dict(files=files(("s32.bmp", f.s32, 0o644, False), ("d.bmp", f.old, 0o644, False)),
                            words=["d.bmp", "=", "/dev/stdin", "add", "s32.bmp"], stdin=f.s24),
        "two-links": dict(files=files(("s8.bmp", f.s8, 0o644, False), ("s32.bmp", f.s32, 0o644, False),
                                      ("d.bmp", f.old, 0o644, False)),
                          links=[("d.bmp", "twin.bmp")], words=["d.bmp", "=", "s8.bmp", "add", "s32.bmp"]),
        "two-links-source": dict(files=files(("d.bmp", f.s24, 0o644, False)), links=[("d.bmp", "twin.bmp")],
                                 words=["d.bmp", "=", "d.bmp", "sub", ":1"]),
        "not": dict(files=files(("s24.bmp", f.s24, 0o644, False), ("d.bmp", f.old, 0o600, True)),
                    words=["d.bmp", "=", "not", "s24.bmp"]),
        "explain-old": dict(files=files(("s8.bmp", f.s8, 0o644, False), ("s32.bmp", f.s32, 0o644, False),
                                        ("old.bmp", f.old, 0o644, False)),
                            words=["--explain", "old.bmp", "=", "s8.bmp", "add", "s32.bmp"], explain=True),
        "explain-new": dict(files=files(("s8.bmp", f.s8, 0o644, False), ("s32.bmp", f.s32, 0o644, False)),
                            words=["--explain", "new.bmp", "=", "s8.bmp", "add", "s32.bmp"], explain=True),
        "big-replace": dict(files=files(("b24.bmp", f.big, 0o644, False)),
                            words=["b24.bmp", "=", "b24.bmp", "add", ":1"]),
    }


def lay_out(directory, shape):
    for name, data, mode, other in shape["files"]:
        path = os.path.join(directory, name)
        with open(path, "wb") as out:
            out.write(data)
        os.chmod(path, mode)
        if other:
            chown_other(path)
    for target, name in shape.get("links", []):
        os.link(os.path.join(directory, target), os.path.join(directory, name))


def snapshot(directory):
    """What a user sees of every file in the directory."""
    seen = {}
    for name in sorted(os.listdir(directory)):
        st = os.lstat(os.path.join(directory, name))
        digest = ""
        if stat.S_ISREG(st.st_mode):
            with open(os.path.join(directory, name), "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
        seen[name] = (stat.S_IFMT(st.st_mode), stat.S_IMODE(st.st_mode), st.st_uid, st.st_gid, st.st_nlink,
                      st.st_size, digest, st.st_ino)
    return seen


def without_inodes(seen):
    return {name: facts[:-1] for name, facts in seen.items()}


def run(program, directory, shape, strace_args, log):
    """Runs the shape under strace; gives (status, stdout, stderr, timed out)."""
    # Only the calls asked for stop the program (--seccomp-bpf), where some are.
    only = ["--seccomp-bpf"] if strace_args else []
    argv = ["strace", "-f", "-qq"] + only + ["-o", log] + strace_args + [program] + shape["words"]
    out_file = None
    stdout = subprocess.PIPE
    target = shape.get("stdout", "pipe")
    if target.startswith("file:"):
        out_file = os.open(os.path.join(directory, target[5:]), os.O_RDWR)
        stdout = out_file
    stdin_data = shape.get("stdin")
    try:
        # A group of its own: a run that hangs is killed with its tracer.
        child = subprocess.Popen(argv, cwd=directory, stdin=subprocess.PIPE if stdin_data is not None else subprocess.DEVNULL,
                                 stdout=stdout, stderr=subprocess.PIPE, env={"PATH": os.environ.get("PATH", ""),
                                                                           "LC_ALL": "C"},
                                 start_new_session=True)
    finally:
        if out_file is not None:
            os.close(out_file)
    try:
        out, err = child.communicate(input=stdin_data, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        # strace killed alone would leave the program running, holding the pipes.
        os.killpg(child.pid, signal.SIGKILL)
        child.communicate()
        return None, b"", b"", True
    return child.returncode, out or b"", err, False


SYSCALL = re.compile(r"^(\d+)\s+([a-z_0-9]+)\(")


def call_counts(log):
    """The most times any one thread made each call, and how many of each
    the dynamic loader made before the program's own code ran (its calls
    end with the unmapping of its cache)."""
    per = collections.Counter()
    loader = collections.Counter()
    first = None
    loading = True
    with open(log, errors="replace") as f:
        for line in f:
            m = SYSCALL.match(line)
            if not m:
                continue
            per[(m.group(1), m.group(2))] += 1
            first = first or m.group(1)
            if loading and m.group(1) == first:
                loader[m.group(2)] += 1
                loading = m.group(2) != "munmap"
    most = collections.Counter()
    for (_, name), n in per.items():
        most[name] = max(most[name], n)
    return most, loader


def syncs(log):
    """Successful data syncs, directory syncs (a sync of the whole system
    where the directory cannot be opened to sync it) and renames in a
    traced run."""
    data = directory = renames = 0
    with open(log, errors="replace") as f:
        for line in f:
            m = SYSCALL.match(line)
            if not m or not re.search(r"\) += 0\b", line):
                continue
            if m.group(2) == "fdatasync":
                data += 1
            elif m.group(2) in ("fsync", "sync"):
                directory += 1
            elif m.group(2) in ("renameat", "renameat2", "rename"):
                renames += 1
    return data, directory, renames


class Sweep:
    def __init__(self, program, fixtures, work):
        self.program = program
        self.work = work
        self.shapes = shape_table(fixtures)
        self.base = {}

    def fresh(self, tag):
        directory = tempfile.mkdtemp(prefix=tag + "-", dir=self.work)
        os.chmod(directory, 0o755)
        return directory

    def baseline(self, name):
        shape = self.shapes[name]
        directory = self.fresh(name)
        lay_out(directory, shape)
        before = snapshot(directory)
        log = directory + ".log"
        status, out, err, hung = run(self.program, directory, shape, [], log)
        if hung or status != 0:
            raise SystemExit(f"{name}: the run without a fault failed ({status}): {err.decode(errors='replace')}")
        counts, loader = call_counts(log)
        self.base[name] = dict(before=before, after=snapshot(directory), out=out, counts=counts, loader=loader,
                               syncs=syncs(log))
        shutil.rmtree(directory)
        os.unlink(log)

    def points(self, name):
        for call, n in sorted(self.base[name]["counts"].items()):
            if call in NOT_FAILED:
                continue
            for error in ["EIO"] + MORE_ERRORS.get(call, []):
                for when in range(1, n + 1):
                    yield (name, call, error, when)

    def judge(self, point):
        name, call, error, when = point
        shape = self.shapes[name]
        base = self.base[name]
        directory = self.fresh(name)
        try:
            lay_out(directory, shape)
            before = snapshot(directory)
            log = directory + ".log"
            inject = f"inject={call}:error={error}:when={when}"
            status, out, err, hung = run(self.program, directory, shape,
                                         ["-e", f"trace={call},fdatasync,fsync,sync,renameat,renameat2", "-e", inject],
                                         log)
            if when <= base["loader"][call] and not hung and snapshot(directory) == before:
                # The loader refused to start the program (status 127 and
                # its message, or a crash of its own): nothing of the
                # program ran, and nothing was touched.
                if status == 127 or (status < 0 and -status in (6, 7, 11)):
                    return "loader", ""
            return self.verdict(shape, base, before, directory, log, status, out, err, hung)
        finally:
            shutil.rmtree(directory, ignore_errors=True)
            try:
                os.unlink(directory + ".log")
            except FileNotFoundError:
                pass

    def verdict(self, shape, base, before, directory, log, status, out, err, hung):
        if hung:
            return "broken", "it hung"
        if status < 0:
            return "broken", f"it died of signal {-status}"
        now = snapshot(directory)
        to_stdout = shape["words"][0 if not shape.get("explain") else 1] == "/dev/stdout"
        piped = shape.get("stdout", "pipe") == "pipe"
        if shape.get("explain"):
            if now != before:
                return "broken", "--explain changed the directory: " + changed(before, now)
            if status == 0:
                return ("same", "") if out == base["out"] else ("broken", "status 0 with another answer: " +
                                                                out.decode(errors="replace"))
            return "refused", ""
        if status == 0:
            if without_inodes(now) != without_inodes(base["after"]):
                return "broken", "status 0 with other files: " + changed(base["after"], now)
            if to_stdout and piped and out != base["out"]:
                return "broken", f"status 0 with {len(out)} other bytes on standard output"
            data, dirsync, renames = syncs(log)
            if base["syncs"][0] and not data:
                return "broken", "status 0 without the sync of the new bytes"
            if renames and base["syncs"][1] and not dirsync:
                return "broken", "status 0 with a renamed name never synced"
            return "same", ""
        message = err.decode(errors="replace")
        if status == 2:
            if "could not confirm it is on the disk" not in message:
                return "broken", "status 2 without its message: " + message
            if without_inodes(now) != without_inodes(base["after"]):
                return "broken", "status 2 with other files: " + changed(base["after"], now)
            return "unconfirmed", ""
        if not message.strip():
            return "broken", f"status {status} and no message"
        if status != 1:
            return "broken", f"status {status}: {message.strip()}"
        if now != before:
            return "broken", f"failed ({message.strip()}) but changed: " + changed(before, now)
        if to_stdout and piped and not base["out"].startswith(out):
            return "broken", "standard output is not a part of the picture (the echo in it?)"
        return "refused", ""


def changed(before, after):
    parts = []
    for name in sorted(set(before) | set(after)):
        if name not in after:
            parts.append(f"{name} gone")
        elif name not in before:
            parts.append(f"{name} new")
        elif before[name] != after[name]:
            fields = ["kind", "mode", "owner", "group", "links", "size", "bytes", "inode"]
            diff = [fields[i] for i in range(len(fields)) if before[name][i] != after[name][i]]
            parts.append(f"{name} ({', '.join(diff)})")
    return "; ".join(parts) or "nothing"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("--shape", action="append", default=[])
    # The POSIX-only build cannot follow /dev/stdout into /proc.
    parser.add_argument("--without", action="append", default=[])
    args = parser.parse_args()
    if shutil.which("strace") is None:
        print("fault sweep: strace is not installed (Debian: strace): skipped")
        return SKIP
    probe = subprocess.run(["strace", "-f", "-qq", "--seccomp-bpf", "-o", "/dev/null", "-e", "inject=getpid:error=EIO",
                            "/bin/true"], capture_output=True)
    if probe.returncode != 0:
        print("fault sweep: strace cannot trace here (" + probe.stderr.decode(errors="replace").strip() + "): skipped")
        return SKIP
    if os.geteuid() != 0:
        print("fault sweep: not root: destinations of another owner are left out")
    program = os.path.abspath(args.program)
    work = tempfile.mkdtemp(prefix="rastrel-fault-sweep-")
    os.chmod(work, 0o755)
    try:
        sweep = Sweep(program, Fixtures(), work)
        names = [n for n in args.shape or list(sweep.shapes) if n not in args.without]
        for name in names:
            sweep.baseline(name)
        points = [p for name in names for p in sweep.points(name)]
        tally = collections.defaultdict(collections.Counter)
        broken = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            for point, (outcome, why) in zip(points, pool.map(sweep.judge, points)):
                tally[point[0]][outcome] += 1
                if outcome == "broken":
                    broken.append((point, why))
        total = collections.Counter()
        for name in names:
            counts = tally[name]
            total.update(counts)
            print(f"{name:18} {sum(counts.values()):5} points: " +
                  ", ".join(f"{k} {counts[k]}" for k in ("same", "refused", "unconfirmed", "loader", "broken")))
        print(f"{'all':18} {sum(total.values()):5} points: " +
              ", ".join(f"{k} {total[k]}" for k in ("same", "refused", "unconfirmed", "loader", "broken")))
        for (name, call, error, when), why in broken:
            print(f"BROKEN {name}: {call} {error} when={when}: " + " ".join(why.split()))
        return 1 if broken else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
