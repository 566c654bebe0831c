#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Measures rs_extract and rs_inject against the minimal I/O floor.

    run_benchmarks.py BUILD_DIR [--pairs N] [--cpu N] [--workloads NAME,...]

BUILD_DIR is a build folder of the bench preset. For each workload (see
workload.h) it measures rs_extract into an empty folder, rs_extract again
over the unchanged files that the first extraction wrote ("rs_extract
again"), and rs_inject on those files, each against io_floor doing the same
file work, always in a fresh folder on /dev/shm. It prints, as Markdown
tables:

- the machine, the build and the CPU that every run is pinned to;
- wall time: the median of N interleaved pairs (tool then floor, floor then
  tool, in turn), the ratio of the medians and the middle half of the ratios
  of the single pairs as the spread between runs. Only a case whose floor
  takes 5 ms or more is judged against 1.10; shorter ones are marked too
  short to judge. Peak resident memory and minor page faults (median runs);
- system calls by kind per run and per image file (strace -f), tool and
  floor side by side; a file's calls are those from its open up to the next
  file's open, averaged over every file but the first and the last;
- user instructions per run, per archive byte, per pixel and per record that
  the run handles (callgrind);
- the scan alone on every workload: instructions per archive byte and per
  record of the library's scan, against a plain loop that applies the record
  test at every byte (callgrind);
- the micro-benchmarks, when Google Benchmark was found.

The system call and instruction counts repeat exactly from run to run; wall
times depend on whatever else the machine does. strace and valgrind are
optional: without them their tables are left out.
"""
import argparse
import fnmatch
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

JUDGED_FLOOR_SECONDS = 0.005
TARGET_RATIO = 1.10
RSS_ALLOWANCE_KIB = 1024
# The same environment for every run, so that the counts repeat.
ENVIRONMENT = {"PATH": "/usr/bin:/bin", "LC_ALL": "C"}

KINDS = [
    ("open", {"open", "openat", "openat2", "creat"}),
    ("read", {"read", "pread64", "readv", "preadv", "preadv2"}),
    ("write", {"write", "pwrite64", "writev", "pwritev", "pwritev2"}),
    ("close", {"close"}),
    ("lseek", {"lseek"}),
    ("stat", {"newfstatat", "fstat", "stat", "lstat", "statx", "fstatat64"}),
    ("ioctl", {"ioctl"}),
    ("fsync", {"fsync", "fdatasync"}),
]
KIND_NAMES = [kind for kind, _ in KINDS] + ["other"]
# The file names the tools use, asked of the build (see file_names).
NAMES = {}
SYSCALL = re.compile(r"^(?:\d+\s+)?(\w+)\(")
FIRST_PATH = re.compile(r'^\w+\([^"]*"([^"]*)"')


def kind_of(name):
    for kind, names in KINDS:
        if name in names:
            return kind
    return "other"


class Case:
    """One tool and its floor on one workload: the tool's program, its label and
    the floor's mode."""

    def __init__(self, build, workload, program, label, floor_mode, facts):
        self.workload = workload
        self.tool = label
        self.argv = {
            "tool": [os.path.join(build, program, program)],
            "floor": [os.path.join(build, "bench", "io_floor"), floor_mode],
        }
        self.archive_bytes = facts["bytes"]
        # Both tools handle the file of the last record of each name.
        self.records = facts["named_records"]
        self.pixels = facts["named_pixels"]
        self.times = {"tool": [], "floor": []}
        self.rss = {"tool": [], "floor": []}
        self.faults = {"tool": [], "floor": []}
        self.calls = {}
        self.instructions = {}

    def ratio(self):
        return statistics.median(self.times["tool"]) / statistics.median(self.times["floor"])

    def pair_ratios(self):
        return [t / f for t, f in zip(self.times["tool"], self.times["floor"])]


def run_checked(argv, **kwargs):
    return subprocess.run(argv, check=True, env=ENVIRONMENT, **kwargs)


def file_names(build):
    """The archive's file name and a shell pattern of the image files' names, as the tools
    make them: {"archive": ..., "image_files": ...}."""
    result = run_checked([os.path.join(build, "tools", "sample_archive"), "names"],
                         capture_output=True, text=True)
    return dict(line.split("=", 1) for line in result.stdout.splitlines())


def workload_names(build):
    """Every workload's name, as bench_workload lists them."""
    result = run_checked([os.path.join(build, "bench", "bench_workload"), "names"],
                         capture_output=True, text=True)
    return result.stdout.split()


def workload_facts(build, workload, archive):
    """Makes the workload; gives its size and the records each tool handles."""
    result = run_checked([os.path.join(build, "bench", "bench_workload"), workload, archive],
                         capture_output=True, text=True)
    fields = dict(re.findall(r"(\w+)=(\d+)", result.stdout))
    return {name: int(value) for name, value in fields.items()}


def fresh_folder(base, archive, images_from=None, copied=False):
    """A folder with the archive and, given images_from, its image files: hard
    links to them, or copies, for rs_extract, which leaves a file of more than
    one name alone."""
    folder = tempfile.mkdtemp(dir=base)
    shutil.copyfile(archive, os.path.join(folder, NAMES["archive"]))
    if images_from:
        for name in os.listdir(images_from):
            if fnmatch.fnmatchcase(name, NAMES["image_files"]):
                put = shutil.copyfile if copied else os.link
                put(os.path.join(images_from, name), os.path.join(folder, name))
    return folder


def timed(launch, argv, folder):
    """Runs argv in folder; gives (seconds, peak resident KiB, minor faults)."""
    result = run_checked([launch, folder] + argv, capture_output=True, text=True)
    nanoseconds, kib, faults, exit_code = (int(field) for field in result.stdout.split())
    if exit_code != 0:
        sys.exit(f"{argv[0]} ended with exit code {exit_code} in {folder}")
    return nanoseconds / 1e9, kib, faults


def count_calls(argv, folder, trace):
    """System calls of one run by kind: (per run, per image file, image files)."""
    run_checked(["strace", "-f", "-qq", "-o", trace, "--"] + argv, cwd=folder,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    per_run = dict.fromkeys(KIND_NAMES, 0)
    segments = []
    opened = None
    with open(trace) as lines:
        for line in lines:
            line = re.sub(r"^\d+\s+", "", line)
            match = SYSCALL.match(line)
            if match is None:
                continue
            kind = kind_of(match.group(1))
            per_run[kind] += 1
            path = FIRST_PATH.match(line)
            # A second open of the same name (made, found taken, then opened)
            # belongs to the same file.
            if (kind == "open" and path and fnmatch.fnmatchcase(path.group(1), NAMES["image_files"])
                    and path.group(1) != opened):
                segments.append(dict.fromkeys(KIND_NAMES, 0))
                opened = path.group(1)
            if segments:
                segments[-1][kind] += 1
    os.remove(trace)
    files = len(segments)
    # The first file's calls also set up standard output and the last file's
    # end the run: the others show the cost of one file alone.
    whole = segments[1:-1] if files > 2 else segments
    per_file = {kind: sum(s[kind] for s in whole) / len(whole) for kind in KIND_NAMES} if whole else None
    return per_run, per_file, files


def count_instructions(argv, folder, out):
    run_checked(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] + argv, cwd=folder,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        totals = re.search(r"^(?:summary|totals):\s*(\d+)", f.read(), re.M)
    os.remove(out)
    return int(totals.group(1))


def measure(build, root, workload, pairs, counters):
    launch = os.path.join(build, "bench", "launch")
    base = os.path.join(root, workload)
    os.makedirs(base)
    archive = os.path.join(base, "archive")
    facts = workload_facts(build, workload, archive)
    extract = Case(build, workload, "rs_extract", "rs_extract", "extract", facts)
    again = Case(build, workload, "rs_extract", "rs_extract again", "extract-again", facts)
    inject = Case(build, workload, "rs_inject", "rs_inject", "inject", facts)
    extracted = fresh_folder(base, archive)
    timed(launch, extract.argv["tool"], extracted)

    # The case, the folder of the image files it finds, and whether it needs
    # copies of them.
    cases = [(extract, None, False), (again, extracted, True), (inject, extracted, False)]
    for case, images, copied in cases:
        for pair in range(pairs):
            # In turn tool first and floor first, so that neither always runs
            # on a machine the other has just warmed up.
            order = ("tool", "floor") if pair % 2 == 0 else ("floor", "tool")
            for who in order:
                folder = fresh_folder(base, archive, images, copied)
                seconds, kib, faults = timed(launch, case.argv[who], folder)
                case.times[who].append(seconds)
                case.rss[who].append(kib)
                case.faults[who].append(faults)
                shutil.rmtree(folder)
        for who in ("tool", "floor"):
            if counters["strace"]:
                folder = fresh_folder(base, archive, images, copied)
                case.calls[who] = count_calls(case.argv[who], folder, os.path.join(base, "trace"))
                shutil.rmtree(folder)
            if counters["valgrind"]:
                folder = fresh_folder(base, archive, images, copied)
                case.instructions[who] = count_instructions(case.argv[who], folder,
                                                            os.path.join(base, "callgrind.out"))
                shutil.rmtree(folder)
    shutil.rmtree(base)
    return [extract, again, inject]


def scan_instructions(build, root, workload):
    """Instructions of the scan alone: {mode: (instructions, records)}, and the size."""
    base = os.path.join(root, "scan")
    os.makedirs(base)
    archive = os.path.join(base, "archive")
    facts = workload_facts(build, workload, archive)
    counts = {}
    for mode, function in (("library", "scan_with_library"), ("plain", "scan_with_plain_loop")):
        out = os.path.join(base, f"callgrind.{mode}")
        result = run_checked(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                              f"--toggle-collect={function}",
                              os.path.join(build, "bench", "scan_instructions"), archive],
                             cwd=base, capture_output=True, text=True)
        records = int(result.stdout.split()[0])
        with open(out) as f:
            totals = re.search(r"^(?:summary|totals):\s*(\d+)", f.read(), re.M)
        counts[mode] = (int(totals.group(1)), records)
    shutil.rmtree(base)
    return counts, facts["bytes"]


def machine(build, cpu):
    model = "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            found = re.search(r"^model name\s*:\s*(.+)$", f.read(), re.M)
            model = found.group(1) if found else model
    except OSError:
        pass
    compiler = ""
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            cache = f.read()
        path = re.search(r"^CMAKE_CXX_COMPILER:\w+=(.+)$", cache, re.M)
        kind = re.search(r"^CMAKE_BUILD_TYPE:\w+=(.*)$", cache, re.M)
        if path:
            version = subprocess.run([path.group(1), "--version"], capture_output=True, text=True)
            compiler = version.stdout.splitlines()[0] if version.stdout else path.group(1)
        if kind:
            compiler += f", {kind.group(1) or 'no'} build type"
    except OSError:
        pass
    load = " ".join(f"{x:.2f}" for x in os.getloadavg())
    return (f"{model}, {os.cpu_count()} cores, {platform.system()} {platform.release()}; "
            f"{compiler}; every run pinned to CPU {cpu}; load average at the start {load}")


def fmt_calls(calls):
    """'open 253, read 598, ... = 2130': the kinds that occur, then the sum."""
    if calls is None:
        return "-"

    def number(x):
        return f"{x:.2f}".rstrip("0").rstrip(".") if isinstance(x, float) else str(x)

    kinds = ", ".join(f"{kind} {number(calls[kind])}" for kind in KIND_NAMES if calls[kind])
    return f"{kinds} = {number(sum(calls.values()))}"


def print_wall_times(cases, pairs):
    print(f"Wall time, median of {pairs} interleaved pairs; spread: the middle half of the "
          f"pair ratios. Judged against {TARGET_RATIO:.2f} when the floor takes "
          f"{JUDGED_FLOOR_SECONDS * 1000:g} ms or more.\n")
    print("| workload | tool | tool ms | floor ms | ratio | spread | judged | "
          "peak RSS KiB tool / floor | above floor KiB | minor faults tool / floor |")
    print("|---|---|---:|---:|---:|---|---|---:|---:|---:|")
    for c in cases:
        tool_ms = statistics.median(c.times["tool"]) * 1000
        floor_ms = statistics.median(c.times["floor"]) * 1000
        quartiles = statistics.quantiles(c.pair_ratios(), n=4)
        if floor_ms / 1000 < JUDGED_FLOOR_SECONDS:
            verdict = "too short to judge"
        else:
            verdict = "within" if c.ratio() <= TARGET_RATIO else f"over {TARGET_RATIO:.2f}"
        rss_tool = statistics.median_low(c.rss["tool"])
        rss_floor = statistics.median_low(c.rss["floor"])
        print(f"| {c.workload} | {c.tool} | {tool_ms:.2f} | {floor_ms:.2f} | {c.ratio():.3f} | "
              f"{quartiles[0]:.3f} to {quartiles[2]:.3f} | {verdict} | {rss_tool} / {rss_floor} | "
              f"{rss_tool - rss_floor} | {statistics.median_low(c.faults['tool'])} / "
              f"{statistics.median_low(c.faults['floor'])} |")


def print_calls(cases):
    print("System calls (strace -f), by kind. 'other' is the start of the process "
          "(execve, mmap, mprotect, brk ...) and anything not named.\n")
    print("| workload | tool | image files | tool per run | floor per run | tool per file | "
          "floor per file |")
    print("|---|---|---:|---|---|---|---|")
    for c in cases:
        tool_run, tool_file, files = c.calls["tool"]
        floor_run, floor_file, _ = c.calls["floor"]
        print(f"| {c.workload} | {c.tool} | {files} | {fmt_calls(tool_run)} | "
              f"{fmt_calls(floor_run)} | {fmt_calls(tool_file)} | {fmt_calls(floor_file)} |")


def print_instructions(cases):
    print("User instructions (callgrind), whole run, tool / floor; per archive byte, per pixel "
          "and per record of the records the run handles.\n")
    print("| workload | tool | records | instructions | per archive byte | per pixel | per record |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for c in cases:
        tool, floor = c.instructions["tool"], c.instructions["floor"]

        def per(unit):
            return f"{tool / unit:.2f} / {floor / unit:.2f}" if unit else "-"

        print(f"| {c.workload} | {c.tool} | {c.records} | {tool:,} / {floor:,} | "
              f"{per(c.archive_bytes)} | {per(c.pixels)} | {per(c.records)} |")


def print_targets(cases):
    print("Targets:\n")
    judged = [c for c in cases if statistics.median(c.times["floor"]) >= JUDGED_FLOOR_SECONDS]
    over = [f"{c.workload} {c.tool} {c.ratio():.3f}" for c in judged if c.ratio() > TARGET_RATIO]
    print(f"- ratio at most {TARGET_RATIO:.2f} on every judged case ({len(judged)} judged): "
          + ("met" if not over else "missed on " + ", ".join(over)))
    common = [c for c in cases if c.workload.startswith("packed") and c.calls]
    if common:
        pairs = [(f"{c.workload} {c.tool}", sum(c.calls["tool"][1].values()),
                  sum(c.calls["floor"][1].values())) for c in common]
        met = all(abs(t - f) < 1e-9 for _, t, f in pairs)
        print("- system calls per common image file as the floor's: "
              + ("met" if met else "missed") + " ("
              + ", ".join(f"{w}: {t:.2f} against {f:.2f}" for w, t, f in pairs) + ")")
    worst = max(cases, key=lambda c: statistics.median_low(c.rss["tool"]) -
                statistics.median_low(c.rss["floor"]))
    above = statistics.median_low(worst.rss["tool"]) - statistics.median_low(worst.rss["floor"])
    print(f"- peak RSS at most {RSS_ALLOWANCE_KIB} KiB above the floor's: "
          + ("met" if above <= RSS_ALLOWANCE_KIB else "missed")
          + f" (at most {above} KiB, {worst.workload} {worst.tool})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="a build folder of the bench preset")
    parser.add_argument("--pairs", type=int, default=31, help="timed pairs per case, at least 21")
    parser.add_argument("--cpu", type=int, help="the CPU to pin every run to (default: the last one)")
    parser.add_argument("--workloads", help="a comma-separated list (default: all)")
    parser.add_argument("--no-micro", action="store_true", help="leave out the micro-benchmarks")
    args = parser.parse_args()
    if args.pairs < 21:
        parser.error("--pairs must be 21 or more")
    cpu = args.cpu if args.cpu is not None else max(os.sched_getaffinity(0))
    os.sched_setaffinity(0, {cpu})
    build = os.path.abspath(args.build)
    workloads = args.workloads.split(",") if args.workloads else workload_names(build)
    NAMES.update(file_names(build))
    counters = {"strace": shutil.which("strace") is not None,
                "valgrind": shutil.which("valgrind") is not None}
    if not os.path.isdir("/dev/shm"):
        sys.exit("run_benchmarks.py needs /dev/shm, a folder in memory")
    root = tempfile.mkdtemp(prefix="rs_bench_", dir="/dev/shm")
    try:
        print(f"Machine: {machine(build, cpu)}\n")
        cases = []
        for workload in workloads:
            cases += measure(build, root, workload, args.pairs, counters)
        print_wall_times(cases, args.pairs)
        print()
        if counters["strace"]:
            print_calls(cases)
        else:
            print("strace is not installed: no system call counts")
        print()
        if counters["valgrind"]:
            print_instructions(cases)
        else:
            print("valgrind is not installed: no instruction counts")
        print()
        print_targets(cases)
        print(f"\nLoad average at the end: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")

        if counters["valgrind"]:
            print("\nThe scan alone (callgrind): instructions per archive byte and per record found.\n")
            print("| workload | records | library scan per byte | per record | plain byte loop per byte "
                  "| library / plain |")
            print("|---|---:|---:|---:|---:|---:|")
            for workload in workloads:
                counts, size = scan_instructions(build, root, workload)
                library, records = counts["library"]
                plain, _ = counts["plain"]
                per_record = f"{library / records:.1f}" if records else "-"
                print(f"| {workload} | {records} | {library / size:.3f} | {per_record} | "
                      f"{plain / size:.3f} | {library / plain:.3f} |", flush=True)

        micro = os.path.join(build, "bench", "micro_benchmarks")
        if not args.no_micro:
            print()
            if os.path.exists(micro):
                sys.stdout.flush()
                subprocess.run([micro, "--benchmark_min_time=0.2"], check=True)
            else:
                print("Google Benchmark was not found when building: no micro-benchmarks")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
