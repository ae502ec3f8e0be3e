#!/usr/bin/env python3
"""The roll-out of upgrade.yml over a fleet of 12 local hosts, with the Linux tarball and its
simulated printers, checked from the reports, the summary and the simulator's journals:

  check    --check on the fresh fleet: the plan of each host, per printer what the upgrade would
           do; no download
  upgrade  the roll-out: every host's outcome and changed state, every image where the summary
           says, the failing host failed
  again    the same roll-out once the printers keep what they took and the failing printer is
           mended: nothing changes on the healthy hosts, no download there
  canary   the failing host first: the canary batch stops the roll-out, no other host is touched
  guard    a host whose last report says a run is under way: nothing is pushed or started
           there, the healthy host beside it is upgraded, an unreachable one is told apart
  signed   a signed fleet: keys made here with openssl, the settings rendered and signed on the
           controller and pushed byte for byte with their signature and the trusted key; --check,
           the roll-out, a second run that changes nothing; one host whose settings were changed
           after signing fails with the tool's refusal and no library call
  refused  --check where a host's plan fails (a printer newer than the upgrade, a named printer
           not connected): that host fails, the one beside it says what it would take

    tests/fleet/fleet_test.py PACKAGE MKIMAGE FLEET-FOLDER"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fleet as F  # noqa: E402

OLD = {"USB": "02.01", "MAIN": "03.01", "DSP": "01.09", "TABLE": "00.06"}  # older than expected
CURRENT = dict(F.EXPECTED)


def fleet_hosts():
    """Most hosts healthy; one whose second printer fails its MAIN transfer, one with a printer
    already current, one with a current printer beside an old one, one that names one of its two
    printers, one with no printer at all, one whose printers go side by side."""
    def printers(host, *kinds):
        return [F.Printer("QX4A%02d%02d" % (host, n), CURRENT if kind == "current" else OLD,
                          fails_main=kind == "fails")
                for n, kind in enumerate(kinds, 1)]
    return [
        F.Host("kiosk01", printers(1, "old", "old")),
        F.Host("kiosk02", printers(2, "old", "old")),
        F.Host("kiosk03", printers(3, "old", "current")),
        # Its three printers side by side (qx40fwup_parallel).
        F.Host("kiosk04", printers(4, "old", "old", "old"), extra={"qx40fwup_parallel": True}),
        F.Host("kiosk05", printers(5, "old")),
        F.Host("kiosk06", printers(6, "old", "old"), named=["QX4A0602"]),
        F.Host("kiosk07", printers(7, "old", "old")),
        F.Host("kiosk08", printers(8, "old", "old")),
        F.Host("kiosk09", printers(9, "old", "old")),
        F.Host("kiosk10", printers(10, "old", "fails")),
        F.Host("kiosk11", printers(11, "current")),
        F.Host("kiosk12", []),
    ]


FAILED = []


class Failures:
    def __init__(self):
        self.lines = []

    def expect(self, condition, text):
        if not condition:
            self.lines.append(text)

    def valid_reports(self, fleet, hosts):
        faults = F.schema_faults([fleet.path("reports", h.name + ".json") for h in hosts])
        self.expect(faults == "", "reports that do not match docs/report.schema.json:\n    " +
                    faults.replace("\n", "\n    "))

    def end(self, scenario, fleet):
        """Says how the scenario went; the later scenarios run all the same, so that one run
        shows every fault."""
        if self.lines:
            print("fleet test, %s: %d fault(s) (the fleet is in %s):\n  %s" %
                  (scenario, len(self.lines), fleet.top, "\n  ".join(self.lines)))
            FAILED.append(scenario)
        else:
            print("fleet test, %s: passed" % scenario)


def printer_outcome(host, printer, planning):
    """What the report must say of a printer on its first run."""
    if host.named is not None and printer.serial not in host.named:
        return "skipped"
    if printer.current():
        return "current"
    if planning:
        return "planned"
    return "failed" if printer.fails_main else "upgraded"


def plan_line(host, number, printer):
    """The plan's line for a printer, as README's "The plan of a run" gives it (no history yet,
    so no estimate)."""
    name = "No%d [%s] " % (number, printer.serial)
    if host.named is not None and printer.serial not in host.named:
        return name + "is not named in the settings; left as it is."
    if printer.current():
        return name + "already shows every expected version; left as it is."
    changes = ["%s %s -> %s" % (kind, printer.versions[kind], F.EXPECTED[kind])
               for kind in F.KINDS if printer.versions[kind] != F.EXPECTED[kind]]
    current = [kind for kind in F.KINDS if printer.versions[kind] == F.EXPECTED[kind]]
    text = name + "would take USB, MAIN, DSP and TABLE: " + ", ".join(changes)
    if current:
        text += "; %s already current" % " and ".join(
            [", ".join(current[:-1]), current[-1]] if len(current) > 1 else current)
    return text + "."


def host_result(outcomes):
    if "failed" in outcomes:
        return "failed"
    return "changed" if {"upgraded", "planned"} & set(outcomes) else "ok"


def check_host_reports(fleet, failures, planning, expect_outcomes):
    """Reports, summary and CSV agree with each other and with what every printer must show."""
    summary = fleet.summary()
    failures.expect(summary["mode"] == ("check" if planning else "upgrade"),
                    "summary mode is %s" % summary["mode"])
    rows = fleet.summary_rows()
    failures.expect(rows[0] == ["host", "result", "run_outcome", "serial", "printer_outcome"] +
                    F.KINDS, "summary.csv header %s" % rows[0])
    for host in fleet.hosts:
        report = fleet.report(host)
        entry = summary["hosts"].get(host.name)
        if report is None or entry is None:
            failures.expect(False, "%s: no report or no summary entry" % host.name)
            continue
        outcomes = expect_outcomes(host)
        got = [p["outcome"] for p in report["printers"]]
        failures.expect(got == outcomes, "%s: printer outcomes %s, expected %s" %
                        (host.name, got, outcomes))
        failures.expect(report["mode"] == ("plan" if planning else "upgrade"),
                        "%s: report mode %s" % (host.name, report["mode"]))
        # A kiosk without a printer: the tool fails the run, the role leaves the host ok.
        run = "failed" if "failed" in outcomes or not outcomes else "completed"
        failures.expect(report["outcome"] == run == entry["outcome"],
                        "%s: run outcome %s (summary %s), expected %s" %
                        (host.name, report["outcome"], entry["outcome"], run))
        failures.expect(entry["result"] == host_result(outcomes), "%s: summary result %s, "
                        "expected %s" % (host.name, entry["result"], host_result(outcomes)))
        listed = [(p["serial"], p["outcome"], p["versions"]) for p in entry["printers"]]
        if planning:
            said = [p.get("plan") for p in entry["printers"]]
            lines = [plan_line(host, n, p).split("] ", 1)[1] for n, p in enumerate(host.printers, 1)]
            failures.expect(said == lines, "%s: the summary's plans %s, expected %s" %
                            (host.name, said, lines))
        wanted = [(p["serial"], p["outcome"], {k: (p["firmware"] or {}).get(k, {}).get("version")
                                               for k in F.KINDS}) for p in report["printers"]]
        failures.expect(listed == wanted, "%s: summary printers %s, report %s" %
                        (host.name, listed, wanted))
        host_rows = [r for r in rows[1:] if r[0] == host.name]
        csv = [(r[3], r[4], dict(zip(F.KINDS, [v or None for v in r[5:]]))) for r in host_rows]
        failures.expect(csv == listed or (not listed and csv == [("", "", dict.fromkeys(F.KINDS))]),
                        "%s: summary.csv rows %s" % (host.name, host_rows))
        for printer in entry["printers"]:
            if printer["outcome"] in ("upgraded", "current"):
                failures.expect(printer["versions"] == F.EXPECTED, "%s: %s shows %s" % (
                    host.name, printer["serial"], printer["versions"]))
    failures.valid_reports(fleet, fleet.hosts)
    return summary


def check_histories(fleet, failures, runs):
    """Each host's history came back from its default place in the host's folder, valid, with
    `runs` runs of the tool, each ended, and every image a printer took a step done."""
    faults = F.schema_faults([fleet.history_path(h) for h in fleet.hosts], history=True)
    failures.expect(faults == "", "histories that do not match docs/history.schema.json:\n    " +
                    faults.replace("\n", "\n    "))
    for host in fleet.hosts:
        records = fleet.history(host)
        report = fleet.report(host) or {}
        place = fleet.path("hosts", host.name, "state", "qx40fwup", "history.jsonl")
        failures.expect(report.get("history") == place, "%s: the report's history is %s" %
                        (host.name, report.get("history")))
        if records is None:
            failures.expect(False, "%s: no history came back" % host.name)
            continue
        kinds = [r["record"] for r in records]
        failures.expect(kinds.count("run") == runs and kinds.count("end") == runs and
                        kinds[-1] == "end", "%s: the history holds %s" % (host.name, kinds))
        last = max(i for i, r in enumerate(records) if r["record"] == "run")
        done = {}
        for record in records[last:]:
            if record["record"] == "done":
                done.setdefault(record["serial_hex"], set()).add(record["kind"])
        failures.expect(done == fleet.received(host), "%s: steps done %s, images taken %s" %
                        (host.name, done, fleet.received(host)))


def downloads(fleet, host):
    return [line for line in fleet.journal(host)
            if line.split(" ")[0] in ("PrnStartDownload", "PrnSendData", "PrnEndDownload")]


def no_download(fleet, failures, host):
    failures.expect(downloads(fleet, host) == [], "%s: a download in --check: %s" %
                    (host.name, downloads(fleet, host)[:3]))
    failures.expect(os.listdir(fleet.path("received", host.name)) == [],
                    "%s: a printer received an image in --check" % host.name)


def scenario_check(fleet):
    """--check on the fresh fleet: every host runs the plan of its upgrade and says, per printer,
    what the upgrade would do; no printer enters download mode."""
    failures = Failures()
    status, output = fleet.playbook("check", ["--check"], {"rollout_batch": "100%"})
    failures.expect(status == 0, "ansible-playbook --check exited with %d" % status)
    check_host_reports(fleet, failures, True,
                       lambda h: [printer_outcome(h, p, True) for p in h.printers])
    results = F.task_results(output, "qx40fwup : Upgrade result")
    for host in fleet.hosts:
        would = [p.serial for p in host.printers if printer_outcome(host, p, True) == "planned"]
        result = results.get(host.name, {})
        failures.expect(result.get("changed") == bool(would) and not result.get("failed"),
                        "%s: check result %s, expected changed=%s" %
                        (host.name, result, bool(would)))
        said = (["would upgrade: " + ", ".join(would)] if would else []) + \
            [plan_line(host, n, p) for n, p in enumerate(host.printers, 1)]
        if not host.printers:
            said = ["no printer is connected"]
        failures.expect(result.get("msg") == said, "%s: the check says %s, expected %s" %
                        (host.name, result.get("msg"), said))
        no_download(fleet, failures, host)
    failures.end("check", fleet)


def scenario_refused(fleet):
    """--check where one host's plan fails: its first printer runs a newer MAIN than the upgrade
    brings and a printer it names is not connected. That host fails, with the plan's lines and
    the reasons; the host beside it says what it would take; no printer enters download mode."""
    failures = Failures()
    refused, beside = fleet.hosts
    status, output = fleet.playbook("refused", ["--check"], {"rollout_canary": "100%"})
    failures.expect(status == 2, "ansible-playbook --check exited with %d, expected 2" % status)
    results = F.task_results(output, "qx40fwup : Upgrade result")
    newer, current = refused.printers
    said = {
        refused.name: [
            "Error: The printer S/N = [QX4A9999] named in the settings is not connected.",
            "No1 [%s] runs MAIN 03.20, newer than the 03.02 this upgrade brings: left as it "
            "is. Set [VERSIONS] ALLOW_OLDER=1 to install it anyway." % newer.serial,
            plan_line(refused, 2, current)],
        beside.name: ["would upgrade: " + beside.printers[0].serial,
                      plan_line(beside, 1, beside.printers[0])],
    }
    for host in fleet.hosts:
        result = results.get(host.name, {})
        failures.expect((result.get("msg") or [])[:len(said[host.name])] == said[host.name],
                        "%s: the check says %s, expected it to begin with %s" %
                        (host.name, result.get("msg"), said[host.name]))
        no_download(fleet, failures, host)
    result = results.get(refused.name, {})
    failures.expect(result.get("failed") and "printer %s: newer at check: The printer runs MAIN "
                    "03.20, newer than the 03.02 this upgrade brings." % newer.serial in
                    result.get("msg", []) and "printer QX4A9999: named in qx40fwup_printers, "
                    "not connected" in result.get("msg", []),
                    "%s: the failed plan is judged %s" % (refused.name, result))
    result = results.get(beside.name, {})
    failures.expect(result.get("changed") and not result.get("failed"),
                    "%s: result %s" % (beside.name, result))
    entries = fleet.summary()["hosts"]
    got = {name: (entry["result"], entry["outcome"], [p["outcome"] for p in entry["printers"]])
           for name, entry in entries.items()}
    failures.expect(got == {refused.name: ("failed", "failed", ["newer", "current"]),
                            beside.name: ("changed", "completed", ["planned"])},
                    "refused summary %s" % got)
    failures.valid_reports(fleet, fleet.hosts)
    failures.end("refused", fleet)


def check_images_went_where_reported(fleet, failures):
    """Each printer took exactly the images its report says were sent, byte for byte."""
    for host in fleet.hosts:
        taken = fleet.received(host)
        report = fleet.report(host) or {"printers": []}
        reported = {}
        for printer in report["printers"]:
            sent = {k for k, step in (printer["steps"] or {}).items() if step == "sent"}
            if sent:
                reported[printer["serial_hex"]] = sent
            if printer["outcome"] == "upgraded":
                failures.expect(sent == set(F.KINDS), "%s: %s upgraded with steps %s" %
                                (host.name, printer["serial"], printer["steps"]))
        failures.expect(taken == reported, "%s: the printers took %s, the report says %s" %
                        (host.name, taken, reported))


def scenario_upgrade(fleet):
    failures = Failures()
    status, output = fleet.playbook("upgrade", [], {"rollout_batch": "100%"})
    failures.expect(status == 2, "ansible-playbook exited with %d, expected 2 (a host failed)" %
                    status)
    check_host_reports(fleet, failures, False,
                       lambda h: [printer_outcome(h, p, False) for p in h.printers])
    check_images_went_where_reported(fleet, failures)
    # The check before it, a plan, wrote no history: one run.
    check_histories(fleet, failures, 1)
    failed = [r for r in fleet.history(fleet.hosts[9]) or [] if r["record"] == "failed"]
    failures.expect([(r["kind"], r.get("code")) for r in failed] == [("MAIN", 2600)],
                    "kiosk10: the history's failed steps are %s" % failed)
    results = F.task_results(output, "qx40fwup : Upgrade result")
    stats = F.host_stats(output)
    for host in fleet.hosts:
        outcomes = [printer_outcome(host, p, False) for p in host.printers]
        result = results.get(host.name, {})
        failures.expect(result.get("changed") == ("upgraded" in outcomes) and
                        bool(result.get("failed")) == ("failed" in outcomes),
                        "%s: result %s for printers %s" % (host.name, result, outcomes))
        failures.expect((stats[host.name]["failures"] > 0) == ("failed" in outcomes),
                        "%s: stats %s" % (host.name, stats[host.name]))
    # The fault hit the failing printer's MAIN image, as counted.
    journal = fleet.journal(fleet.hosts[9])
    faulted = [i for i, line in enumerate(journal) if "[fault]" in line]
    starts = [line for line in journal[:faulted[0]] if line.startswith("PrnStartDownload")] \
        if faulted else []
    failures.expect(len(faulted) == 1 and starts and starts[-1].startswith(
        "PrnStartDownload kind=%d " % F.KIND_CODES["MAIN"]),
        "kiosk10: the fault did not hit the MAIN transfer: %s" % journal)
    # The batch that failed shows the summary before Ansible ends the roll-out.
    table = F.task_results(output, "qx40fwup : Show the fleet summary")
    lines = [line for r in table.values() for line in r.get("msg") or []]
    failures.expect(any(line.split()[:2] == ["kiosk10", "failed"] for line in lines),
                    "the failed batch did not show the summary: %s" % lines)
    failures.end("upgrade", fleet)


def mend_host(fleet, host):
    """The host's printers keep what they took; a failing printer's cable is replaced."""
    taken = fleet.received(host)
    for printer in host.printers:
        for kind in taken.get(F.serial_hex(printer.serial), set()):
            printer.versions[kind] = F.EXPECTED[kind]
        printer.fails_main = False
    fleet.write_scenario(host)


def mend(fleet):
    for host in fleet.hosts:
        mend_host(fleet, host)
    fleet.start_run("again")


def scenario_again(fleet):
    failures = Failures()
    mend(fleet)
    mended = fleet.hosts[9]
    status, output = fleet.playbook("again", [], {"rollout_batch": "100%"})
    failures.expect(status == 0, "ansible-playbook exited with %d" % status)
    stats = F.host_stats(output)
    for host in fleet.hosts:
        if host is mended:
            continue
        failures.expect(stats[host.name]["changed"] == 0 and stats[host.name]["failures"] == 0,
                        "%s: a second run changed something: %s" % (host.name, stats[host.name]))
        failures.expect(downloads(fleet, host) == [], "%s: downloads in a second run: %s" %
                        (host.name, downloads(fleet, host)[:3]))
    summary = fleet.summary()
    expected = {h.name: "changed" if h is mended else "ok" for h in fleet.hosts}
    got = {name: entry["result"] for name, entry in summary["hosts"].items()}
    failures.expect(got == expected, "summary results %s, expected %s" % (got, expected))
    report = fleet.report(mended)
    failures.expect([p["outcome"] for p in report["printers"]] == ["current", "upgraded"],
                    "kiosk10 mended: %s" % [p["outcome"] for p in report["printers"]])
    # The last play wrote the summary and showed it.
    table = F.task_results(output, "Write and show the fleet summary")
    shown = F.task_results(output, "qx40fwup : Show the fleet summary")
    shown = shown.get(fleet.hosts[0].name, {})
    failures.expect(table != {} and "12 host(s): 1 changed, 11 ok" in (shown.get("msg") or []),
                    "the last play did not show the summary: %s" % shown)
    failures.valid_reports(fleet, fleet.hosts)
    check_histories(fleet, failures, 2)
    failures.end("again", fleet)


def scenario_canary(fleet):
    """The failing host leads: the first batch is that one host, and it stops the roll-out."""
    failures = Failures()
    canary = fleet.hosts[9]
    fleet.write_inventory(order=[canary] + [h for h in fleet.hosts if h is not canary])
    status, output = fleet.playbook("canary")
    failures.expect(status == 2, "ansible-playbook exited with %d, expected 2" % status)
    report = fleet.report(canary)
    failures.expect(report is not None and report["outcome"] == "failed",
                    "kiosk10: the canary's report %s" % (report and report["outcome"]))
    for host in fleet.hosts:
        if host is not canary:
            failures.expect(fleet.journal(host) == [], "%s: library calls after the canary "
                            "failed: %s" % (host.name, fleet.journal(host)[:3]))
            failures.expect(fleet.report(host) is None, "%s: a report" % host.name)
    summary = fleet.summary()
    results = {name: entry["result"] for name, entry in summary["hosts"].items()}
    expected = {h.name: "failed" if h is canary else "not reached" for h in fleet.hosts}
    failures.expect(results == expected, "canary summary %s" % results)
    failures.valid_reports(fleet, [canary])
    failures.end("canary", fleet)


def scenario_guard(fleet):
    """One batch: a host whose report says "running" (a run under way), a healthy one, and one
    that cannot be reached. The first fails without a library call, and the run's report,
    images and settings stay as they were; the healthy one is upgraded all the same; the
    summary tells the three apart."""
    failures = Failures()
    guarded, healthy, away = fleet.hosts
    job = fleet.path("hosts", guarded.name, "job")
    os.makedirs(job)
    running = os.path.join(F.ROOT, "deploy", "ansible", "roles", "qx40fwup", "tests", "reports",
                           "running.json")
    with open(running) as f:
        planted = f.read()
    with open(os.path.join(job, "report.json"), "w") as f:
        f.write(planted)
    status, output = fleet.playbook("guard", [], {"rollout_canary": "100%"})
    failures.expect(status == 2, "ansible-playbook exited with %d, expected 2" % status)
    guard = F.task_results(output, "qx40fwup : Make sure no other run of the tool is under way")
    failures.expect(guard.get(guarded.name, {}).get("failed") and "under way" in
                    guard[guarded.name].get("msg", ""), "guard result %s" % guard)
    failures.expect(fleet.journal(guarded) == [], "library calls: %s" % fleet.journal(guarded)[:3])
    with open(os.path.join(job, "report.json")) as f:
        failures.expect(f.read() == planted, "the report under way was replaced")
    failures.expect(os.listdir(job) == ["report.json"], "the images and settings of the run "
                    "under way were touched: %s" % sorted(os.listdir(job)))
    report = fleet.report(healthy)
    failures.expect(report is not None and [p["outcome"] for p in report["printers"]] ==
                    ["upgraded", "upgraded"], "%s beside the stopped host: %s" % (healthy.name, report))
    entries = fleet.summary()["hosts"]
    results = {name: entry["result"] for name, entry in entries.items()}
    failures.expect(results == {guarded.name: "failed", healthy.name: "changed",
                                away.name: "unreachable"}, "guard summary %s" % results)
    problems = entries[guarded.name]["problems"]
    failures.expect(len(problems) == 1 and "under way" in problems[0],
                    "the stopped host's problems in the summary: %s" % problems)
    failures.valid_reports(fleet, [healthy])
    failures.end("guard", fleet)


# The tool's refusal of settings that do not match their signature (PATH: the settings file).
CHANGED_AFTER_SIGNING = ("Error: The signature %s.sig does not match the settings file for any "
                         "trusted key: the file was changed after it was signed, or another key "
                         "signed it.")
KEY_NAME = "fleet-release"


def make_keys(folder):
    """An ECDSA P-256 key pair, made here and never kept: (private key, public key NAME.pem)."""
    os.makedirs(folder)
    private = os.path.join(folder, "signing.pem")
    public = os.path.join(folder, KEY_NAME + ".pem")
    subprocess.run(["openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out",
                    private], check=True)
    subprocess.run(["openssl", "pkey", "-in", private, "-pubout", "-out", public], check=True)
    return private, public


def verifies(public, signature, data_path):
    return subprocess.run(["openssl", "dgst", "-sha256", "-verify", public, "-signature",
                           signature, data_path], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


def read(path):
    with open(path, "rb") as f:
        return f.read()


def host_job(fleet, host, name):
    return fleet.path("hosts", host.name, "job", name)


def host_keys(fleet, host):
    """The keys folder beside the tool of the host's one unpacked release."""
    releases = fleet.path("hosts", host.name, "release")
    found = []
    for top, folders, _ in os.walk(releases):
        if os.path.basename(top) == "bin":
            found.append(os.path.join(top, "keys"))
    return found


def check_signed_files(fleet, failures, public, hosts):
    """Each host holds the settings the controller signed, byte for byte, a signature of them
    that the public key verifies, and the trusted key in the keys folder beside its tool."""
    for host in hosts:
        settings = host_job(fleet, host, "upgrade.ini")
        staged = fleet.path("reports", host.name + ".upgrade.ini")
        failures.expect(os.path.exists(settings) and os.path.exists(staged) and
                        read(settings) == read(staged) and b"\r" not in read(settings),
                        "%s: the host's settings are not the ones signed on the controller" %
                        host.name)
        failures.expect(os.path.exists(settings + ".sig") and
                        verifies(public, settings + ".sig", settings),
                        "%s: the host's signature does not verify its settings" % host.name)
        keys = host_keys(fleet, host)
        failures.expect(len(keys) == 1 and os.listdir(keys[0]) == [KEY_NAME + ".pem"] and
                        read(os.path.join(keys[0], KEY_NAME + ".pem")) == read(public),
                        "%s: the keys beside the tool: %s" % (
                            host.name, [(k, os.listdir(k)) for k in keys if os.path.isdir(k)]))


def tool_checks_signatures(fleet, host):
    """Whether the tool checked the host's signature in its last run (its report names it)."""
    return "signature" in (fleet.report(host) or {})


def scenario_signed(fleet, private, public):
    """A signed fleet: --check and the roll-out run only signed settings; one host's settings
    are changed on the controller after they were signed (their time kept, as a copy that keeps
    times does), so that the role takes the signature for theirs: that host fails with the
    tool's refusal and no library call; a second run changes nothing."""
    failures = Failures()
    *signed, changed = fleet.hosts
    status, output = fleet.playbook("signed-check", ["--check"], {"rollout_canary": "100%"})
    failures.expect(status == 0, "ansible-playbook --check exited with %d" % status)
    check_signed_files(fleet, failures, public, fleet.hosts)
    checked = all(tool_checks_signatures(fleet, h) for h in fleet.hosts)
    if checked:
        for host in fleet.hosts:
            failures.expect(fleet.report(host)["signature"] == {
                "key": KEY_NAME, "file": host_job(fleet, host, "upgrade.ini.sig")},
                "%s: the plan's signature %s" % (host.name, fleet.report(host)["signature"]))
    # Changed after signing: the host's wait limit, in its inputs and in its staged settings.
    staged = fleet.path("reports", changed.name + ".upgrade.ini")
    times = os.stat(staged)
    text = read(staged).replace(b"WAIT_LIMIT=60\n", b"WAIT_LIMIT=61\n")
    failures.expect(text != read(staged), "%s: no WAIT_LIMIT=60 in %s" % (changed.name, staged))
    with open(staged, "wb") as f:
        f.write(text)
    os.utime(staged, ns=(times.st_atime_ns, times.st_mtime_ns))
    changed.extra["qx40fwup_wait_limit"] = 61
    fleet.write_inventory(group_vars={"qx40fwup_signing_key": private,
                                      "qx40fwup_trusted_keys": [public]})
    fleet.start_run("signed")
    status, output = fleet.playbook("signed", [], {"rollout_canary": "100%"})
    results = F.task_results(output, "qx40fwup : Upgrade result")
    check_signed_files(fleet, failures, public, signed)
    for host in signed:
        report = fleet.report(host) or {"printers": []}
        failures.expect([p["outcome"] for p in report["printers"]] ==
                        ["upgraded"] * len(host.printers) and results.get(host.name, {}).get(
                            "changed"), "%s: the signed roll-out: %s" % (host.name, report))
        if checked:
            failures.expect(report.get("signature", {}).get("key") == KEY_NAME,
                            "%s: the report's signature %s" % (host.name, report.get("signature")))
            runs = [r for r in fleet.history(host) or [] if r["record"] == "run"]
            failures.expect(runs and runs[-1].get("signed_by") == KEY_NAME,
                            "%s: the history's run %s" % (host.name, runs[-1:]))
    settings = host_job(fleet, changed, "upgrade.ini")
    failures.expect(read(settings) == text and not verifies(public, settings + ".sig", settings),
                    "%s: the changed settings did not reach the host" % changed.name)
    if checked:
        failures.expect(status == 2, "ansible-playbook exited with %d, expected 2" % status)
        result = results.get(changed.name, {})
        refusal = CHANGED_AFTER_SIGNING % settings
        failures.expect(result.get("failed") and "run outcome failed: " + refusal[len(
            "Error: "):] in result.get("msg", []), "%s: judged %s" % (changed.name, result))
        run = F.task_results(output, "qx40fwup : Run the tool").get(changed.name, {})
        failures.expect(refusal in run.get("stdout_lines", []), "%s: the tool said %s" %
                        (changed.name, run.get("stdout_lines")))
        failures.expect(fleet.journal(changed) == [], "%s: library calls: %s" %
                        (changed.name, fleet.journal(changed)[:3]))
        failures.valid_reports(fleet, fleet.hosts)
    else:
        print("fleet test, signed: SKIPPED the tool's side (the refusal of settings changed after "
              "signing and of unsigned settings where a key is trusted, the report's signature, "
              "the history's signed_by): this build of qx40fwup checks no signature (its "
              "reports name none)")
    # The second run: the signatures already made are kept, so the signed hosts change nothing.
    for host in signed:
        mend_host(fleet, host)
    fleet.start_run("signed-again")
    status, output = fleet.playbook("signed-again", ["--limit", ",".join(h.name for h in signed)],
                                    {"rollout_canary": "100%"})
    stats = F.host_stats(output)
    failures.expect(status == 0 and all(stats[h.name]["changed"] == 0 for h in signed),
                    "a second signed run changed something (status %d): %s" % (status, stats))
    check_signed_files(fleet, failures, public, signed)
    # Unsigned again: the signature of the signed roll-out is gone from the job folder; the key
    # once pushed is still trusted there, so the tool refuses the unsigned settings.
    host = signed[0]
    fleet.write_inventory()
    fleet.start_run("unsigned")
    status, output = fleet.playbook("unsigned", ["--check", "--limit", host.name])
    settings = host_job(fleet, host, "upgrade.ini")
    failures.expect(os.path.exists(settings) and not os.path.exists(settings + ".sig"),
                    "%s: unsigned settings beside a signature: %s" %
                    (host.name, sorted(os.listdir(os.path.dirname(settings)))))
    if checked:
        run = F.task_results(output, "qx40fwup : Run the tool").get(host.name, {})
        refusal = ("Error: The settings file %s has no signature %s.sig; this computer runs only "
                   "signed settings." % (settings, settings))
        failures.expect(status == 2 and refusal in run.get("stdout_lines", []),
                        "%s: unsigned settings where a key is trusted: status %d, %s" %
                        (host.name, status, run.get("stdout_lines")))
        failures.expect(fleet.journal(host) == [], "%s: library calls: %s" %
                        (host.name, fleet.journal(host)[:3]))
    failures.end("signed", fleet)


def main(package, mkimage, top):
    fleet = F.Fleet(os.path.join(top, "rollout"), package, mkimage)
    fleet.create(fleet_hosts())
    fleet.write_inventory()
    scenario_check(fleet)
    fleet.start_run("upgrade")
    scenario_upgrade(fleet)
    scenario_again(fleet)

    canary = F.Fleet(os.path.join(top, "canary"), package, mkimage)
    canary.create(fleet_hosts())
    scenario_canary(canary)

    guarded = F.Fleet(os.path.join(top, "guard"), package, mkimage)
    guarded.create(fleet_hosts()[:2] + [F.Host("kiosk13", [], extra={
        "ansible_connection": "ssh", "ansible_host": "127.0.0.1", "ansible_port": 9,
        "ansible_ssh_common_args": "-o ConnectTimeout=5 -o BatchMode=yes"})])
    guarded.write_inventory()
    scenario_guard(guarded)

    signed = F.Fleet(os.path.join(top, "signed"), package, mkimage)
    signed.create([F.Host("kiosk31", [F.Printer("QX4A3101", OLD), F.Printer("QX4A3102", OLD)]),
                   F.Host("kiosk32", [F.Printer("QX4A3201", OLD)]),
                   F.Host("kiosk33", [F.Printer("QX4A3301", OLD)])])
    private, public = make_keys(signed.path("keys"))
    signed.write_inventory(group_vars={"qx40fwup_signing_key": private,
                                       "qx40fwup_trusted_keys": [public]})
    scenario_signed(signed, private, public)

    refused = F.Fleet(os.path.join(top, "refused"), package, mkimage)
    newer = dict(OLD, MAIN="03.20")
    refused.create([
        F.Host("kiosk21", [F.Printer("QX4A2101", newer), F.Printer("QX4A2102", CURRENT)],
               named=["QX4A2101", "QX4A2102", "QX4A9999"]),
        F.Host("kiosk22", [F.Printer("QX4A2201", dict(CURRENT, DSP=OLD["DSP"],
                                                      TABLE=OLD["TABLE"]))])])
    refused.write_inventory()
    scenario_refused(refused)
    if FAILED:
        sys.exit("fleet test: failed: %s" % ", ".join(FAILED))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1].strip())
    main(*sys.argv[1:])
