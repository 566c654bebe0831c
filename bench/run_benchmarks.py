#!/usr/bin/env python3
"""Times rs_extract and rs_inject against the I/O floor on each workload.

    run_benchmarks.py BUILD_DIR [--runs N]

For each workload (see workload.h) it times rs_extract, then rs_inject on the
unchanged files that the extraction wrote, each in a fresh copy of the
workload's folder on a RAM-backed folder where there is one (/dev/shm), and
the I/O floor doing the same file work. It prints the median wall time of
each, their ratio and the peak resident memory of each; then the
instructions per archive byte of the scan against a plain byte loop, counted
by callgrind; then the micro-benchmarks.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

WORKLOADS = ["noise", "packed16", "packed32", "tiny", "mix"]


def timed(launch, argv, cwd):
    """Runs argv in cwd through launch; gives (seconds, peak resident KiB)."""
    result = subprocess.run([launch, cwd] + argv, check=True, capture_output=True, text=True)
    nanoseconds, kib, exit_code = (int(field) for field in result.stdout.split())
    if exit_code != 0:
        sys.exit(f"{argv[0]} failed in {cwd} with exit code {exit_code}")
    return nanoseconds / 1e9, kib


def fresh_folder(root, archive, images_from=None):
    folder = tempfile.mkdtemp(dir=root)
    shutil.copyfile(archive, os.path.join(folder, "QV7_rs.bin"))
    if images_from:
        for name in os.listdir(images_from):
            if name.endswith(".tga"):
                os.link(os.path.join(images_from, name), os.path.join(folder, name))
    return folder


def measure(build, root, workload, runs):
    tools = {
        "rs_extract": [os.path.join(build, "rs_extract", "rs_extract")],
        "rs_inject": [os.path.join(build, "rs_inject", "rs_inject")],
    }
    floor = os.path.join(build, "bench", "io_floor")
    launch = os.path.join(build, "bench", "launch")
    base = os.path.join(root, workload)
    os.makedirs(base)
    archive = os.path.join(base, "QV7_rs.bin")
    subprocess.run([os.path.join(build, "bench", "bench_workload"), "make", workload, archive], check=True)
    extract_list = os.path.join(base, "extract.tasks")
    inject_list = os.path.join(base, "inject.tasks")
    subprocess.run([os.path.join(build, "bench", "bench_workload"), "list", archive, extract_list, inject_list],
                   check=True)
    extracted = fresh_folder(base, archive)
    timed(launch, tools["rs_extract"], extracted)

    cases = {
        "rs_extract": (tools["rs_extract"], [floor, "extract", extract_list], None),
        "rs_inject": (tools["rs_inject"], [floor, "inject", inject_list], extracted),
    }
    rows = []
    for tool, (tool_argv, floor_argv, images) in cases.items():
        times = {"tool": [], "floor": []}
        memory = {"tool": 0, "floor": 0}
        for _ in range(runs):
            # Alternate, so that a slow moment of the machine hits both.
            for who, argv in (("tool", tool_argv), ("floor", floor_argv)):
                folder = fresh_folder(base, archive, images)
                seconds, kib = timed(launch, argv, folder)
                times[who].append(seconds)
                memory[who] = max(memory[who], kib)
                shutil.rmtree(folder)
        tool_median = statistics.median(times["tool"])
        floor_median = statistics.median(times["floor"])
        rows.append((workload, tool, tool_median, floor_median, tool_median / floor_median,
                     memory["tool"], memory["floor"]))
    shutil.rmtree(base)
    return rows


def callgrind_instructions(build, root):
    if shutil.which("valgrind") is None:
        return None
    base = os.path.join(root, "scan")
    os.makedirs(base)
    archive = os.path.join(base, "QV7_rs.bin")
    subprocess.run([os.path.join(build, "bench", "bench_workload"), "make", "noise", archive], check=True)
    counts = {}
    for mode, function in (("library", "scan_with_library"), ("plain", "scan_with_plain_loop")):
        out = os.path.join(base, f"callgrind.{mode}")
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                        f"--toggle-collect={function}",
                        os.path.join(build, "bench", "scan_instructions"), mode, archive],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out) as f:
            totals = re.search(r"^(?:summary|totals):\s*(\d+)", f.read(), re.M)
        counts[mode] = int(totals.group(1)) / os.path.getsize(archive)
    shutil.rmtree(base)
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="a build folder of the release preset")
    parser.add_argument("--runs", type=int, default=31)
    args = parser.parse_args()
    # One core for every run: less noise from moving between cores.
    if hasattr(os, "sched_setaffinity"):
        os.sched_setaffinity(0, {max(os.sched_getaffinity(0))})
    build = os.path.abspath(args.build)
    shm = "/dev/shm"
    root = tempfile.mkdtemp(prefix="rs_bench_", dir=shm if os.path.isdir(shm) else None)
    try:
        print(f"Whole runs, median of {args.runs}, in {root} "
              f"({os.cpu_count()} cores; {os.uname().sysname} {os.uname().release})\n")
        print("| workload | tool | tool ms | floor ms | ratio | tool peak RSS KiB | floor peak RSS KiB | RSS above floor KiB |")
        print("|---|---|---:|---:|---:|---:|---:|---:|")
        for workload in WORKLOADS:
            for w, tool, t, f, ratio, tool_kib, floor_kib in measure(build, root, workload, args.runs):
                print(f"| {w} | {tool} | {t * 1000:.2f} | {f * 1000:.2f} | {ratio:.3f} | "
                      f"{tool_kib} | {floor_kib} | {tool_kib - floor_kib} |", flush=True)

        counts = callgrind_instructions(build, root)
        print()
        if counts is None:
            print("valgrind is not installed: no instruction counts")
        else:
            print("Scan of the noise workload, instructions per archive byte (callgrind):\n")
            print("| scan | instructions per byte |")
            print("|---|---:|")
            print(f"| RecordScanner | {counts['library']:.3f} |")
            print(f"| plain byte loop | {counts['plain']:.3f} |")
            print(f"| ratio | {counts['library'] / counts['plain']:.3f} |")
        micro = os.path.join(build, "bench", "micro_benchmarks")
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
