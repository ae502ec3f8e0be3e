"""Measures qx40fwup upgrading the zero-latency simulated fleet, next to the floor of reading
the same image bytes from the page cache and the floor of the read-whole design, and writes
bench/RESULTS.md; where the win32 build and Wine are at hand, also the largest image of each kind
that the 32-bit tool sends."""

import datetime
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


WIN32_TOOL = os.path.join(ROOT, "build", "win32", "bin", "qx40fwup.exe")
PAGE = 4096


def run_measured(command, cwd, env=None, stdout=None):
    """Runs a command; answers wall seconds, CPU seconds, peak resident KiB and minor page
    faults."""
    start = time.perf_counter()
    child = subprocess.Popen(command, cwd=cwd, env=env, stdout=stdout, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: %s" % " ".join(command))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, usage.ru_minflt


def make_images(work, size_mib):
    for seed, kind in enumerate(KINDS, 1):
        path = os.path.join(work, kind + ".fw")
        subprocess.run([os.path.join(BIN, "qx40mkimage"), path, str(size_mib * MIB), str(seed)],
                       check=True)
    with open(os.path.join(work, "upgrade.ini"), "w") as f:
        f.write("[USB]\nFILEPATH=usb.fw\n[MAIN]\nFILEPATH=main.fw\n[DSP]\nFILEPATH=dsp.fw\n"
                "[TABLE]\nFILEPATH=table.fw\n[TIME]\nUSB_WAIT_TIME=0\nDISP_WAIT_TIME=0\n")


def measure(work, size_mib, fleet):
    scenario = os.path.join(work, "scenario.ini")
    with open(scenario, "w") as f:
        f.write("[FLEET]\nCOUNT=%d\nBUSY_COUNT=0\nCALL_DELAY_MS=0\nSTATUS_DELAY_MS=0\n" % fleet)
    # The history of the bench's runs stays in its own folder.
    env = dict(os.environ, QX40SIM_SCENARIO=scenario, XDG_STATE_HOME=os.path.join(work, "state"))
    env.pop("QX40SIM_JOURNAL", None)
    env.pop("QX40SIM_RECEIVED", None)
    output = os.path.join(work, "output.txt")
    files = [k + ".fw" for k in KINDS] * fleet
    best_tool = best_floor = best_design = None
    for _ in range(REPEATS):  # side by side, best of each
        with open(output, "wb") as out:
            tool = run_measured([os.path.join(BIN, "qx40fwup"), "upgrade.ini"], work, env, out)
        floor = run_measured(["cat"] + files, work, stdout=subprocess.DEVNULL)
        with open(os.path.join(work, "floor-output.txt"), "wb") as out:
            design = run_measured([os.path.join(BIN, "qx40_read_floor"), str(fleet)] +
                                  [k + ".fw" for k in KINDS], work, stdout=out)
        if best_tool is None or tool[0] < best_tool[0]:
            best_tool = tool
        if best_floor is None or floor[0] < best_floor[0]:
            best_floor = floor
        if best_design is None or design[0] < best_design[0]:
            best_design = design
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
        "faults": best_tool[3],
        "floor": best_floor[0],
        "design": best_design[0], "design_cpu": best_design[1], "design_faults": best_design[3],
        "sleep": countdowns * COUNTDOWN_SLEEP_S,
        "mib_sent": fleet * 4 * size_mib,
        "need_mib": size_mib,  # one buffer of the largest image for the whole run
        "lines_per_send": progress_lines / sends,
    }


def estimate(rows, size_mib, fleet):
    """Seconds a combination would take, from the fastest measured throughput."""
    rate = max(r["mib_sent"] / max(r["tool"] - r["sleep"], 1e-3) for r in rows) if rows else 2000.0
    per_run = fleet * 4 * size_mib / rate + fleet * COUNTDOWN_SLEEP_S
    return per_run * REPEATS


def win32_sends(work, kind, size_mib, env):
    """True when the 32-bit tool, under Wine, sends one image of `kind` and `size_mib` MiB."""
    path = os.path.join(work, "big.fw")
    with open(path, "wb") as f:
        f.truncate(size_mib * MIB)  # sparse: the bytes do not matter, the memory does
    with open(os.path.join(work, "w32.ini"), "w") as f:
        f.write("[%s]\nFILEPATH=big.fw\n[TIME]\nUSB_WAIT_TIME=0\nDISP_WAIT_TIME=0\n" % kind)
    result = subprocess.run(["wine", WIN32_TOOL, "w32.ini"], cwd=work, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return b"Finished." in result.stdout and b"Memory Full" not in result.stdout


def win32_limits():
    """The largest image of each kind, to 16 MiB, that the win32 build sends under Wine; None
    when the build or Wine is missing."""
    if not os.path.exists(WIN32_TOOL) or shutil.which("wine") is None:
        return None
    work = tempfile.mkdtemp(prefix="qx40-bench-w32-")
    try:
        scenario = os.path.join(work, "scenario.ini")
        with open(scenario, "w") as f:
            f.write("[FLEET]\nCOUNT=1\nBUSY_COUNT=0\nSTATUS_DELAY_MS=0\n")
        # A prefix of its own: its C:\ProgramData, where the history goes, is the bench's too.
        env = dict(os.environ, WINEPREFIX=os.path.join(work, "wine"), WINEDEBUG="-all",
                   QX40SIM_SCENARIO=scenario)
        subprocess.run(["wineboot", "--init"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        limits = {}
        for kind in ["USB", "MAIN", "DSP", "TABLE"]:
            low, high = 0, 2047  # sends `low`; 2 GiB or more is refused at start-up
            while high - low > 16:
                middle = (low + high) // 2
                if win32_sends(work, kind, middle, env):
                    low = middle
                else:
                    high = middle
            limits[kind] = low
            print("win32: %s sends %d MiB" % (kind, low))
        subprocess.run(["wineserver", "-k"], env=env)
        return limits
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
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
    write_results(rows, skipped, None if quick else win32_limits())


# The sections other benches write, each between its marker lines, in this order.
KEPT_SECTIONS = ["fleet-scale", "kiosk-parallel", "kiosk-parallel-wine", "history"]


def kept_sections():
    """The sections bench/fleet-scale, bench/kiosk-parallel and bench/history write, kept as they
    stand: this run does not measure them."""
    try:
        with open(RESULTS) as f:
            text = f.read()
    except OSError:
        return []
    lines = []
    for name in KEPT_SECTIONS:
        begin = text.find("<!-- %s: begin" % name)
        end_marker = "<!-- %s: end -->" % name
        end = text.find(end_marker)
        if begin >= 0 and end >= begin:
            lines += [""] + text[begin:end + len(end_marker)].split("\n")
    return lines


def sha256_cost():
    """Milliseconds per MiB of one SHA-256 over an image in memory."""
    out = subprocess.run([os.path.join(BIN, "qx40_sha256_cost"), "64"], check=True,
                         stdout=subprocess.PIPE).stdout
    return float(out.split()[0])


def write_results(rows, skipped, limits):
    sha_ms = sha256_cost()
    lines = [
        "# Benchmark results",
        "",
        "Written by `bench/run` on %s, on a machine with %d cores. The simulated fleet runs in "
        "zero-latency mode (no call delay, no busy statuses); the tool's output goes to a file. "
        "Each figure is the best of %d runs, the tool's and the floors' side by side."
        % (datetime.date.today().isoformat(), os.cpu_count(), REPEATS),
        "",
        "- floor: `cat` of the four image files, once per printer, to /dev/null (page cache).",
        "- design floor: the least the read-whole design costs (`bench/read_floor.cpp`): each "
        "image read whole into one buffer kept for the run, the USB image rotated as it is read, "
        "the exact length checked, and every progress line the tool prints, to a file; no "
        "printer library.",
        "- fixed waits: the USB countdown's 500 ms sleep after its one line, once per printer, "
        "which the tool must take even with `USB_WAIT_TIME=0`; the tool's own cost is its wall "
        "time less these waits.",
        "- need: one buffer of the largest image, here S.",
        "- minor faults: minor page faults of the whole run (`getrusage`); S / 4 KiB of them are "
        "the buffer's pages, taken once.",
        "",
        "| S (MiB) | F | tool wall (s) | fixed waits (s) | tool less waits (s) | floor (s) "
        "| own cost / floor | design floor (s) | design floor / floor | CPU ms per MiB "
        "| peak RSS (MiB) | need (MiB) | minor faults | design floor's minor faults "
        "| progress lines per send |",
        "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for r in rows:
        own = r["tool"] - r["sleep"]
        lines.append("| %d | %d | %.2f | %.2f | %.2f | %.3f | %.2f | %.3f | %.2f | %.3f | %.1f "
                     "| %d | %d | %d | %.2f |" % (
                         r["S"], r["F"], r["tool"], r["sleep"], own, r["floor"],
                         own / max(r["floor"], 1e-6), r["design"],
                         r["design"] / max(r["floor"], 1e-6), 1000 * r["cpu"] / r["mib_sent"],
                         r["rss_kib"] / 1024, r["need_mib"], r["faults"], r["design_faults"],
                         r["lines_per_send"]))
    for size_mib, fleet, guess in skipped:
        lines.append("| %d | %d | skipped: about %.0f s a run, over a minute "
                     "| | | | | | | | | | | | |" % (size_mib, fleet, guess))
    lines += ["", "## Marks at S = 256 MiB, F = 8", ""]
    mark = [r for r in rows if r["S"] == 256 and r["F"] == 8]
    if not mark:
        lines.append("Not measured in this run (`--quick`, or skipped).")
    else:
        r = mark[0]
        own = r["tool"] - r["sleep"]
        rss = r["rss_kib"] / 1024
        fault_mark = r["S"] * MIB // PAGE + 10000
        cpu_ms = 1000 * r["cpu"] / r["mib_sent"]
        lines += [
            "| mark | measured | holds |",
            "|---|---|---|",
            "| wall time, less the fixed waits, at most 1.75 x the design floor | %.2f s against "
            "%.2f s: %.2f x (against `cat`, %.2f x) | %s |" % (
                own, r["design"], own / r["design"], own / r["floor"],
                "yes" if own <= 1.75 * r["design"] else "no"),
            "| the tool's own time at most 1.1 x the design floor's | %.2f s against %.2f s: "
            "%.2f x | %s |" % (own, r["design"], own / r["design"],
                               "yes" if own <= 1.1 * r["design"] else "no"),
            "| the tool's CPU time at most 1.1 x the design floor's | %.2f s against %.2f s: "
            "%.2f x | %s |" % (r["cpu"], r["design_cpu"], r["cpu"] / max(r["design_cpu"], 1e-6),
                               "yes" if r["cpu"] <= 1.1 * r["design_cpu"] else "no"),
            "| peak resident memory at most the largest image + 16 MiB | %.1f MiB against "
            "%d + 16 MiB | %s |" % (rss, r["S"], "yes" if rss <= r["S"] + 16 else "no"),
            "| minor page faults at most S / 4 KiB + 10,000 | %d against %d | %s |"
            % (r["faults"], fault_mark, "yes" if r["faults"] <= fault_mark else "no"),
            "| CPU time at most 0.25 ms per MiB sent | %.3f ms | %s |"
            % (cpu_ms, "yes" if cpu_ms <= 0.25 else "no"),
            "| one progress line per send | %.2f lines per send | %s |"
            % (r["lines_per_send"], "yes" if abs(r["lines_per_send"] - 1.0) < 1e-9 else "no"),
        ]
        lines += [
            "",
            "The wall-time mark is set against the design floor, not against `cat`: the design "
            "floor itself, which does no more than read each image into the one buffer and print "
            "the progress lines, takes %.2f x `cat` here. Copying each image from the page cache "
            "into a buffer of its whole size moves every byte through main memory, where `cat` "
            "reuses a buffer that stays in the cache." % (r["design"] / r["floor"]),
        ]
    lines += ["", "## Checking an image against its SHA-256", "",
              "Only images whose settings give a `SHA256` are hashed: once at start-up, read "
              "from the file, and once more over the very buffer that is sent: one after another "
              "before each transfer, as the buffer is filled from the file again; side by side "
              "once, as each image is read into a buffer of its own for the whole run. "
              "One hash over an image in memory (`bench/sha256_cost.cpp`, best of five over "
              "64 MiB): %.2f ms per MiB, so a check costs about %.2f s per 256 MiB image."
              % (sha_ms, sha_ms * 256 / 1000)]
    lines += ["", "## The 32-bit build under Wine", ""]
    if limits is None:
        lines.append("Not measured in this run (`--quick`, or no win32 build or Wine).")
    else:
        lines += [
            "The largest image of each kind, to 16 MiB, that `build/win32/bin/qx40fwup.exe` "
            "sends to one simulated printer (one image named, the others `None`):",
            "",
            "| kind | largest image sent (MiB) |",
            "|---|---:|",
        ]
        lines += ["| %s | %d |" % (kind, limits[kind]) for kind in ["USB", "MAIN", "DSP", "TABLE"]]
    lines += kept_sections()
    with open(RESULTS, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", RESULTS)


if __name__ == "__main__":
    main()
