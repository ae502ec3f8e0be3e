#!/usr/bin/env python3
"""docs/report.schema.json and scripts/check-report: the role's fixture reports (one per outcome
the role judges) pass; each fault below, made in a valid report, fails with its reason."""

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


def check_report(*paths):
    run = subprocess.run([CHECK_REPORT] + list(paths), stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT)
    return run.returncode, run.stdout.decode()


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
    if faults:
        sys.exit("schema test: %d fault(s):\n%s" % (len(faults), "\n".join(faults)))
    print("schema test: %d fixture reports pass, %d faulty reports are refused" %
          (len(fixtures), len(CASES)))


if __name__ == "__main__":
    main()
