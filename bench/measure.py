"""Measures qx40fwup upgrading the zero-latency simulated fleet, next to the floor of reading
the same image bytes from the page cache, and writes bench/RESULTS.md."""

import datetime
import mmap
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.path.join(ROOT, "build", "default", "bin")
RESULTS = os.path.join(ROOT, "bench", "RESULTS.md")
KINDS = ["usb", "main", "dsp", "table"]
SIZES_MIB = [1, 16, 256]
FLEETS = [1, 8, 128]
REPEATS = 3
LIMIT_S = 60.0
COUNTDOWN_SLEEP_S = 0.5  # the USB countdown sleeps 500 ms after its one line, even at 0 ms
MIB = 1 << 20


def run_measured(command, cwd, env=None, stdout=None):
    """Runs a command; answers wall seconds, CPU seconds and peak resident KiB."""
    start = time.perf_counter()
    child = subprocess.Popen(command, cwd=cwd, env=env, stdout=stdout, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: %s" % " ".join(command))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def make_images(work, size_mib):
    for seed, kind in enumerate(KINDS, 1):
        path = os.path.join(work, kind + ".fw")
        subprocess.run([os.path.join(BIN, "qx40mkimage"), path, str(size_mib * MIB), str(seed)],
                       check=True)
    with open(os.path.join(work, "upgrade.ini"), "w") as f:
        f.write("[USB]\nFILEPATH=usb.fw\n[MAIN]\nFILEPATH=main.fw\n[DSP]\nFILEPATH=dsp.fw\n"
                "[TABLE]\nFILEPATH=table.fw\n[TIME]\nUSB_WAIT_TIME=0\nDISP_WAIT_TIME=0\n")


def design_floor(work, size_mib, fleet):
    """The least the design's memory use costs: each printer reads each image whole into fresh
    zero-filled memory of its size, and the USB image once more into a second buffer."""
    size = size_mib * MIB
    start = time.perf_counter()
    for _ in range(fleet):
        for kind in KINDS:
            buffer = mmap.mmap(-1, size)
            with open(os.path.join(work, kind + ".fw"), "rb", buffering=0) as f:
                f.readinto(buffer)
            if kind == "usb":
                second = mmap.mmap(-1, size)
                second[64:] = memoryview(buffer)[:size - 64]
                second.close()
            buffer.close()
    return time.perf_counter() - start


def measure(work, size_mib, fleet):
    scenario = os.path.join(work, "scenario.ini")
    with open(scenario, "w") as f:
        f.write("[FLEET]\nCOUNT=%d\nBUSY_COUNT=0\nCALL_DELAY_MS=0\nSTATUS_DELAY_MS=0\n" % fleet)
    env = dict(os.environ, QX40SIM_SCENARIO=scenario)
    env.pop("QX40SIM_JOURNAL", None)
    env.pop("QX40SIM_RECEIVED", None)
    output = os.path.join(work, "output.txt")
    files = [k + ".fw" for k in KINDS] * fleet
    best_tool = best_floor = best_design = None
    for _ in range(REPEATS):  # side by side, best of each
        with open(output, "wb") as out:
            tool = run_measured([os.path.join(BIN, "qx40fwup"), "upgrade.ini"], work, env, out)
        floor = run_measured(["cat"] + files, work, stdout=subprocess.DEVNULL)
        # In a process of its own, so that its memory never shows in the tool's measurement.
        design = run_measured([sys.executable, os.path.abspath(__file__), "--design-floor", work,
                               str(size_mib), str(fleet)], work)[0]
        if best_tool is None or tool[0] < best_tool[0]:
            best_tool = tool
        if best_floor is None or floor[0] < best_floor[0]:
            best_floor = floor
        best_design = design if best_design is None else min(best_design, design)
    with open(output, "rb") as f:
        text = f.read()
    progress_lines = text.count(b"Sent ")
    countdowns = text.count(b"Remaining ")
    completed = text.count(b"Completed firmware upgrade.")
    if completed != fleet:
        sys.exit("upgrade of %d printers completed %d" % (fleet, completed))
    size = size_mib * MIB
    sends = fleet * (-(-size // 4096) + 3)
    return {
        "S": size_mib, "F": fleet,
        "tool": best_tool[0], "cpu": best_tool[1], "rss_kib": best_tool[2],
        "floor": best_floor[0],
        "design": best_design,
        "sleep": countdowns * COUNTDOWN_SLEEP_S,
        "mib_sent": fleet * 4 * size_mib,
        "need_mib": 2 * size_mib,  # the USB image twice; the others once each
        "lines_per_send": progress_lines / sends,
    }


def estimate(rows, size_mib, fleet):
    """Seconds a combination would take, from the fastest measured throughput."""
    rate = max(r["mib_sent"] / max(r["tool"] - r["sleep"], 1e-3) for r in rows) if rows else 2000.0
    per_run = fleet * 4 * size_mib / rate + fleet * COUNTDOWN_SLEEP_S
    return per_run * REPEATS


def main():
    if sys.argv[1:2] == ["--design-floor"]:
        design_floor(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
        return
    quick = "--quick" in sys.argv
    sizes = SIZES_MIB[:2] if quick else SIZES_MIB
    rows, skipped = [], []
    work = tempfile.mkdtemp(prefix="qx40-bench-")
    try:
        for size_mib in sizes:
            make_images(work, size_mib)
            for fleet in FLEETS:
                guess = estimate(rows, size_mib, fleet) / REPEATS
                if guess > LIMIT_S:
                    skipped.append((size_mib, fleet, guess))
                    print("S=%d MiB F=%d: skipped, about %.0f s a run" % (size_mib, fleet, guess))
                    continue
                row = measure(work, size_mib, fleet)
                rows.append(row)
                print("S=%(S)d MiB F=%(F)d: tool %(tool).2f s, floor %(floor).2f s" % row)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    write_results(rows, skipped)


def write_results(rows, skipped):
    lines = [
        "# Benchmark results",
        "",
        "Written by `bench/run` on %s, on a machine with %d cores. The simulated fleet runs in "
        "zero-latency mode (no call delay, no busy statuses); the tool's output goes to a file. "
        "Each figure is the best of %d runs, the tool's and the floor's side by side."
        % (datetime.date.today().isoformat(), os.cpu_count(), REPEATS),
        "",
        "- floor: `cat` of the four image files, once per printer, to /dev/null (page cache).",
        "- fixed waits: the USB countdown's 500 ms sleep after its one line, once per printer, "
        "which the tool must take even with `USB_WAIT_TIME=0`; the tool's own cost is its wall "
        "time less these waits.",
        "- need: the memory the design needs, the largest of twice the `USB` image and each other "
        "image, here 2 x S.",
        "",
        "- design floor: what holding each image whole in fresh zero-filled memory costs by itself "
        "(read into a new buffer of its size, the USB image copied into a second one), measured "
        "in the same run; the tool cannot go below it without leaving the design.",
        "",
        "| S (MiB) | F | tool wall (s) | fixed waits (s) | tool less waits (s) | floor (s) "
        "| own cost / floor | design floor (s) | own cost / design floor | CPU ms per MiB "
        "| peak RSS (MiB) | need (MiB) | progress lines per send |",
        "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for r in rows:
        own = r["tool"] - r["sleep"]
        lines.append("| %d | %d | %.2f | %.2f | %.2f | %.3f | %.2f | %.3f | %.2f | %.2f | %.1f | %d "
                     "| %.2f |" % (
                         r["S"], r["F"], r["tool"], r["sleep"], own, r["floor"],
                         own / max(r["floor"], 1e-6), r["design"], own / max(r["design"], 1e-6),
                         1000 * r["cpu"] / r["mib_sent"], r["rss_kib"] / 1024, r["need_mib"],
                         r["lines_per_send"]))
    for size_mib, fleet, guess in skipped:
        lines.append("| %d | %d | skipped: about %.0f s a run, over a minute | | | | | | | | | | |"
                     % (size_mib, fleet, guess))
    lines += ["", "## Marks at S = 256 MiB, F = 8", ""]
    mark = [r for r in rows if r["S"] == 256 and r["F"] == 8]
    if not mark:
        lines.append("Not measured in this run (`--quick`, or skipped).")
    else:
        r = mark[0]
        own = r["tool"] - r["sleep"]
        rss = r["rss_kib"] / 1024
        lines += [
            "| mark | measured | holds |",
            "|---|---|---|",
            "| wall time within 1.5 x the floor | %.2f s (%.2f s less the fixed waits) against "
            "%.2f s: %.2f x (%.2f x less the waits) | %s |" % (
                r["tool"], own, r["floor"], r["tool"] / r["floor"], own / r["floor"],
                "yes" if r["tool"] <= 1.5 * r["floor"] else
                ("less the fixed waits only" if own <= 1.5 * r["floor"] else "no")),
            "| (the same against the design floor) | %.2f s less the waits against %.2f s: %.2f x "
            "| %s |" % (own, r["design"], own / r["design"],
                        "yes" if own <= 1.5 * r["design"] else "no"),
            "| peak resident memory within the need + 8 MiB | %.1f MiB against %d + 8 MiB | %s |"
            % (rss, r["need_mib"], "yes" if rss <= r["need_mib"] + 8 else "no"),
            "| at most one progress line per send | %.2f lines per send | %s |"
            % (r["lines_per_send"], "yes" if r["lines_per_send"] <= 1.0 else "no"),
        ]
        if r["tool"] > 1.5 * r["floor"]:
            lines += [
                "",
                "Why the wall-time mark does not hold within the design. The design holds each "
                "image whole in zero-filled memory that is taken and released inside its "
                "transfer, the USB image twice (read buffer and send buffer): every printer "
                "needs 5 x S = %d MiB of fresh memory. Taking and filling that memory alone, the "
                "design floor above, costs %.2f s here for F = 8, %.1f x the floor's %.2f s, "
                "before anything is sent; the tool's own cost is %.2f x that design floor. On top "
                "of it the USB countdown sleeps 500 ms after its one line for every printer, "
                "%.1f s at F = 8, even with USB_WAIT_TIME=0. Meeting 1.5 x the floor would mean "
                "leaving the design: streaming the image instead of holding it whole, or keeping "
                "buffers from one transfer to the next."
                % (5 * r["S"], r["design"], r["design"] / r["floor"], r["floor"],
                   own / r["design"], r["sleep"]),
            ]
    with open(RESULTS, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", RESULTS)


if __name__ == "__main__":
    main()
