#!/usr/bin/env python3
"""docs/report.schema.json, docs/history.schema.json and scripts/check-report: the role's fixture
reports (one per outcome the role judges) and a history of every kind of record pass; each fault
below, made in a valid report or history, fails with its reason."""

import copy
import glob
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK_REPORT = os.path.join(ROOT, "scripts", "check-report")
FIXTURES = os.path.join(ROOT, "deploy", "ansible", "roles", "qx40fwup", "tests", "reports")


def load(name):
    with open(os.path.join(FIXTURES, name + ".json")) as f:
        return json.load(f)


def edit(name, change):
    document = copy.deepcopy(load(name))
    change(document)
    return json.dumps(document, indent=2)


def setter(path, value):
    def change(document):
        *parents, last = path
        for part in parents:
            document = document[part]
        document[last] = value
    return change


def remover(key):
    return lambda document: document.pop(key)


def reordered(document):
    document["mode"] = document.pop("mode")  # now after "printers"


# (what is wrong, the report it is made in, the change or the raw text, words of the reason)
CASES = [
    ("a key the schema does not know", "upgraded", setter(["host"], "kiosk"), "Additional properties"),
    ("a run outcome outside the list", "upgraded", setter(["outcome"], "done"), "'done' is not one of"),
    ("a printer outcome outside the list", "upgraded", setter(["printers", 0, "outcome"], "ok"), "'ok' is not one of"),
    ("a step outside the list", "upgraded", setter(["printers", 0, "steps", "USB"], "skipped"), "/printers/0/steps"),
    ("an error step outside the list", "printer-failed", setter(["printers", 1, "error", "step"], "upload"), "/printers/1/error"),
    ("a readout version not as printed", "upgraded", setter(["printers", 0, "firmware", "MAIN", "version"], "3.2"), "/printers/0/firmware"),
    ("a readout version in capitals", "upgraded", setter(["printers", 0, "firmware", "DSP", "version"], "01.0A"), "/printers/0/firmware"),
    ("an expected version not hh.hh", "upgraded", setter(["expected", "USB"], "2.10"), "does not match"),
    ("serial_hex in capitals", "upgraded", setter(["printers", 0, "serial_hex"], "515834413031313A"), "/printers/0/serial_hex"),
    ("an image SHA256 that is not 64 hex digits", "upgraded", setter(["images", 0, "sha256"], "abc"), "does not match"),
    ("an image kind outside the list", "upgraded", setter(["images", 0, "kind"], "BOOT"), "'BOOT' is not one of"),
    ("a time that is not UTC to the second", "upgraded", setter(["started"], "2026-12-18 10:00:00"), "does not match"),
    ("an ended run with no end time", "upgraded", setter(["ended"], None), "/ended:"),
    ("a running run with an end time", "running", setter(["ended"], "2026-12-18T10:03:12Z"), "/ended:"),
    ("no mode", "upgraded", remover("mode"), "'mode' is a required property"),
    ("no library key", "upgraded", remover("library"), "'library' is a required property"),
    ("printers without detected", "upgraded", remover("detected"), "'detected' is a dependency"),
    ("an inventory with steps", "inventory-current", setter(["printers", 0, "steps"], {"USB": "sent", "MAIN": "sent", "DSP": "sent", "TABLE": "sent"}), "/printers/0/steps:"),
    ("an inventory with images", "inventory-current", setter(["images"], load("upgraded")["images"][:1]), "/images:"),
    ("a run error without text", "run-error", setter(["error"], {"code": 1004}), "'text' is a required property"),
    ("keys out of the written order", "upgraded", reordered, "keys out of order"),
    ("not JSON", None, '{"tool": "qx40fwup",', "not JSON"),
    ("a key twice", None, '{"tool": "qx40fwup", "tool": "qx40fwup"}', "comes twice"),
]


RUN = "20261218T140000Z-4242"
STEP = {"run": RUN, "time": "2026-12-18T14:00:01.002Z", "serial": "QX421001",
        "serial_hex": "5158343231303031", "kind": "MAIN"}
# One record of each kind, in the order the tool writes their keys.
HISTORY = [
    {"record": "run", "run": RUN, "time": "2026-12-18T14:00:00.120Z", "computer": "KIOSK-07",
     "mode": "upgrade", "version": "1.0.0", "settings": "C:\\fw\\upgrade.ini",
     "rehearsal": True},
    dict([("record", "pending"), ("run", RUN), ("time", STEP["time"]), ("computer", "KIOSK-07"),
          ("serial", "QX421001"), ("serial_hex", STEP["serial_hex"]), ("kind", "MAIN"),
          ("image", {"path": "C:\\fw\\main.fw", "size": 4096, "sha256": "ab" * 32}),
          ("before", "03.01"), ("expected", "03.02")]),
    dict([("record", "failed")] + list(STEP.items()) +
         [("code", 2600), ("text", "USB communication error"), ("duration_ms", 1890)]),
    dict([("record", "done")] + list(STEP.items()) + [("duration_ms", 5)]),
    dict([("record", "interrupted")] + list(STEP.items()) + [("duration_ms", 5)]),
    dict([("record", "unfinished")] + list(STEP.items()) + [("seen_by", RUN)]),
    {"record": "versions", "run": RUN, "time": STEP["time"], "serial": "QX421001",
     "serial_hex": STEP["serial_hex"],
     "versions": {"USB": "02.10", "MAIN": "03.02", "DSP": "01.0a", "TABLE": "00.07"}},
    {"record": "end", "run": RUN, "time": STEP["time"], "outcome": "failed"},
]


def history_with(index, change):
    records = copy.deepcopy(HISTORY)
    if change is not None:
        change(records[index])
    return "".join(json.dumps(record) + "\n" for record in records)


def moved(key):
    return lambda record: record.update({key: record.pop(key)})


# (what is wrong, the record it is made in, the change, words of the reason)
HISTORY_CASES = [
    ("a kind of record the schema does not know", 0, setter(["record"], "start"), "line 1"),
    ("a pending step without its image", 1, remover("image"), "line 2"),
    ("a failed step without its text", 2, remover("text"), "line 3"),
    ("a duration that is not whole milliseconds", 3, setter(["duration_ms"], 1.5), "line 4"),
    ("a run id that is not its start and process", 0, setter(["run"], "run-1"), "line 1"),
    ("an end outside the report's words", 7, setter(["outcome"], "running"), "line 8"),
    ("keys of a record out of the written order", 1, moved("kind"), "keys out of order"),
]


def check_report(*paths):
    run = subprocess.run([CHECK_REPORT] + list(paths), stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT)
    return run.returncode, run.stdout.decode()


def check_histories(faults, scratch):
    good = os.path.join(scratch, "good.jsonl")
    with open(good, "w") as f:
        f.write(history_with(0, None))
    status, output = check_report("--history", good)
    if status != 0:
        faults.append("a history of every record does not pass:\n" + output)
    torn = os.path.join(scratch, "torn.jsonl")
    with open(torn, "w") as f:
        f.write(history_with(0, None) + '{"record": "pend')
    for what, index, change, reason in HISTORY_CASES + [("a torn last line", None, None, "")]:
        path = torn
        if index is not None:
            path = os.path.join(scratch, "bad.jsonl")
            with open(path, "w") as f:
                f.write(history_with(index, change))
        status, output = check_report("--history", good, path)
        if status != 1 or reason not in output or good in output:
            faults.append("%s: status %d, expected 1 naming only %s with %r:\n%s" %
                          (what, status, path, reason, output))


def main():
    faults = []
    fixtures = sorted(glob.glob(os.path.join(FIXTURES, "*.json")))
    status, output = check_report(*fixtures)
    if status != 0 or not fixtures:
        faults.append("the fixture reports do not pass:\n" + output)
    with tempfile.TemporaryDirectory() as scratch:
        for what, base, change, reason in CASES:
            text = change if base is None else edit(base, change)
            path = os.path.join(scratch, "bad.json")
            with open(path, "w") as f:
                f.write(text)
            status, output = check_report(fixtures[0], path)
            if status != 1 or reason not in output or fixtures[0] in output:
                faults.append("%s: status %d, expected 1 naming only %s with %r:\n%s" %
                              (what, status, path, reason, output))
        check_histories(faults, scratch)
    if faults:
        sys.exit("schema test: %d fault(s):\n%s" % (len(faults), "\n".join(faults)))
    print("schema test: %d fixture reports pass, %d faulty reports are refused; a history of "
          "every record passes, %d faulty histories are refused" %
          (len(fixtures), len(CASES), len(HISTORY_CASES) + 1))


if __name__ == "__main__":
    main()
