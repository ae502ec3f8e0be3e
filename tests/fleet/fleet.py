"""A fleet of local hosts for the Ansible role: each host has its own folder, its own simulated
printers (a scenario) and its own journal, all on this machine (ansible_connection: local).
Used by tests/fleet/fleet_test.py and bench/fleet-scale."""

import json
import os
import shutil
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ANSIBLE_DIR = os.path.join(ROOT, "deploy", "ansible")
CHECK_REPORT = os.path.join(ROOT, "scripts", "check-report")

KINDS = ["USB", "MAIN", "DSP", "TABLE"]
# The library's code for each kind, as the simulator's journal shows it (PrnStartDownload kind=).
KIND_CODES = {"USB": 6, "MAIN": 1, "DSP": 0, "TABLE": 2}
# What the tool offers per send: the USB image in 4096-byte pieces, any other image whole.
USB_SEND_REQUEST = 4096

EXPECTED = {"USB": "02.10", "MAIN": "03.02", "DSP": "01.0a", "TABLE": "00.07"}
# Small images, each with the program block that a printer shows once it has taken it.
IMAGES = {
    "USB": (8192, 1, "QX40USB", "USB CONTROLLER", "2026/11/02"),
    "MAIN": (12288, 2, "QX40MAIN", "MAIN CONTROLLER", "2026/11/20"),
    "DSP": (8192, 3, "QX40DSP", "IMAGE PROCESSOR", "2026/11/12"),
    "TABLE": (4096, 4, "QX40TBL", "COLOR TABLE", "2026/10/30"),
}


class Printer:
    """A simulated printer: its serial, the versions it runs, and whether its MAIN transfer
    fails."""

    def __init__(self, serial, versions=None, fails_main=False):
        self.serial = serial
        self.versions = dict(versions or {})
        self.fails_main = fails_main

    def current(self):
        return all(self.versions.get(kind) == EXPECTED[kind] for kind in KINDS)


class Host:
    def __init__(self, name, printers, named=None, extra=None):
        self.name = name
        self.printers = printers
        self.named = named  # the serials of qx40fwup_printers, or None
        self.extra = extra or {}


class Fleet:
    """The folders of one fleet: FLEET/hosts/H (the host's own folder), FLEET/scenarios/H.ini,
    FLEET/journals/H.txt, FLEET/received/H/ (each image a printer took), FLEET/reports/."""

    def __init__(self, top, package, mkimage):
        self.top = os.path.abspath(top)
        self.package = os.path.abspath(package)
        self.mkimage = os.path.abspath(mkimage)
        self.images = {}
        self.hosts = []
        # The [FLEET] timings of every host's printers.
        self.timings = {"BUSY_COUNT": 2}

    def path(self, *parts):
        return os.path.join(self.top, *parts)

    def create(self, hosts, timings=None):
        shutil.rmtree(self.top, ignore_errors=True)
        for folder in ["hosts", "scenarios", "journals", "received", "reports", "images", "tmp",
                       "locks"]:
            os.makedirs(self.path(folder))
        self.hosts = hosts
        self.timings.update(timings or {})
        for kind, (size, seed, name, program_type, date) in IMAGES.items():
            path = self.path("images", "qx40_%s.fw" % kind.lower())
            subprocess.run([self.mkimage, path, str(size), str(seed), name, program_type, date,
                            EXPECTED[kind]], check=True, stdout=subprocess.DEVNULL)
            self.images[kind] = path
        for host in hosts:
            os.makedirs(self.path("received", host.name))
            os.makedirs(self.path("locks", host.name))
            self.write_scenario(host)

    def image_bytes(self, kind):
        with open(self.images[kind], "rb") as f:
            return f.read()

    def write_scenario(self, host, fault_after=None):
        """The host's printers as they stand; a printer that fails its MAIN transfer gets a
        fault on the first send of its MAIN image, counted from the plan of the run."""
        lines = ["[FLEET]", "COUNT=%d" % len(host.printers)]
        lines += ["%s=%s" % item for item in self.timings.items()]
        for n, printer in enumerate(host.printers, 1):
            lines += ["", "[PRINTER%d]" % n, "SERIAL=%s" % printer.serial]
            lines += ["%s_VERSION=%s" % item for item in printer.versions.items()]
        at = self.main_fault_send(host)
        if at is not None:
            lines += ["", "[FAULT1]", "OP=PrnSendData", "AT=%d" % at, "TIMES=1", "ACTION=FAIL",
                      "CODE=2600"]
        with open(self.path("scenarios", host.name + ".ini"), "w") as f:
            f.write("\n".join(lines) + "\n")

    def main_fault_send(self, host):
        """Which PrnSendData call of the run is the first of the failing printer's MAIN image:
        every printer before it that gets images takes one send per image (the USB image one
        per 4096 bytes), then the failing printer's USB image."""
        sends_per_printer = -(-IMAGES["USB"][0] // USB_SEND_REQUEST) + len(KINDS) - 1
        calls = 0
        for printer in host.printers:
            named = host.named is None or printer.serial in host.named
            if printer.fails_main:
                return calls + -(-IMAGES["USB"][0] // USB_SEND_REQUEST) + 1
            if named and not printer.current():
                calls += sends_per_printer
        return None

    def write_inventory(self, order=None, group_vars=None):
        hosts = {}
        for host in order or self.hosts:
            variables = {
                "qx40fwup_remote_dir": self.path("hosts", host.name),
                "qx40fwup_environment": {
                    "QX40SIM_SCENARIO": self.path("scenarios", host.name + ".ini"),
                    "QX40SIM_JOURNAL": self.path("journals", host.name + ".txt"),
                    "QX40SIM_RECEIVED": self.path("received", host.name),
                    # The history at its default place, in the host's own folder.
                    "XDG_STATE_HOME": self.path("hosts", host.name, "state"),
                    # Each simulated host is a computer of its own, with its own run lock.
                    "XDG_RUNTIME_DIR": self.path("locks", host.name),
                },
            }
            if host.named is not None:
                variables["qx40fwup_printers"] = host.named
            variables.update(host.extra)
            hosts[host.name] = variables
        kiosk_vars = {
            "qx40fwup_package": self.package,
            "qx40fwup_images": self.images,
            "qx40fwup_expected_versions": EXPECTED,
            "qx40fwup_usb_wait_time": 0,
            "qx40fwup_disp_wait_time": 0,
            "qx40fwup_wait_limit": 60,
            "qx40fwup_reports_dir": self.path("reports"),
        }
        kiosk_vars.update(group_vars or {})
        inventory = {"all": {
            "vars": {"ansible_connection": "local",
                     "ansible_python_interpreter": "{{ ansible_playbook_python }}"},
            "children": {"kiosks": {"vars": kiosk_vars, "hosts": hosts}}}}
        path = self.path("inventory.yml")
        with open(path, "w") as f:
            json.dump(inventory, f, indent=2)  # JSON is YAML
        return path

    def playbook(self, name, extra_args=(), extra_vars=None):
        """Runs upgrade.yml over the fleet; answers (exit status, the JSON callback's output)."""
        env = dict(os.environ,
                   ANSIBLE_CONFIG=os.path.join(ANSIBLE_DIR, "ansible.cfg"),
                   ANSIBLE_STDOUT_CALLBACK="json",
                   ANSIBLE_NOCOLOR="1",
                   ANSIBLE_LOCAL_TEMP=self.path("tmp"),
                   ANSIBLE_REMOTE_TEMP=self.path("tmp"))
        command = ["ansible-playbook", "-i", self.path("inventory.yml"), "upgrade.yml"]
        command += list(extra_args)
        if extra_vars:
            command += ["-e", json.dumps(extra_vars)]
        output = self.path("%s.json" % name)
        with open(output, "wb") as out, open(self.path("%s.stderr" % name), "wb") as err:
            status = subprocess.run(command, cwd=ANSIBLE_DIR, env=env, stdout=out,
                                    stderr=err).returncode
        with open(output) as f:
            text = f.read()
        try:
            return status, json.loads(text[text.index("{"):])
        except ValueError:
            raise SystemExit("%s: ansible-playbook gave no JSON (status %d); see %s and %s" %
                             (name, status, output, self.path("%s.stderr" % name)))

    def journal(self, host):
        """The library calls in the host's journal (notes left out)."""
        path = self.path("journals", host.name + ".txt")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")]

    def history_path(self, host):
        """The copy of the host's history that the role fetched."""
        return self.path("reports", host.name + ".history.jsonl")

    def history(self, host):
        """The records of the host's fetched history, or None when none came back."""
        path = self.history_path(host)
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return [json.loads(line) for line in f if line.strip()]

    def report(self, host):
        path = self.path("reports", host.name + ".json")
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return json.load(f)

    def summary(self):
        with open(self.path("reports", "summary.json")) as f:
            return json.load(f)

    def summary_rows(self):
        with open(self.path("reports", "summary.csv")) as f:
            return [line.rstrip("\n").split(",") for line in f if line.strip()]

    def received(self, host):
        """The complete images each printer took, by serial as 16 hex digits: {serial: {kind}}.
        A download cut short leaves a shorter file, which does not count."""
        taken = {}
        folder = self.path("received", host.name)
        for name in sorted(os.listdir(folder)):
            serial_hex, kind = name[:-len(".bin")].split("-")
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            image = self.image_bytes(kind)
            # The USB image goes with its last 64 bytes first.
            sent = image[-64:] + image[:-64] if kind == "USB" else image
            if data == sent:
                taken.setdefault(serial_hex, set()).add(kind)
            elif len(data) >= len(image):
                raise AssertionError("%s: %s took %s bytes that are not its image" %
                                     (host.name, serial_hex, kind))
        return taken

    def start_run(self, run):
        """Keeps the last run's journals and received images aside, so that each run is seen on
        its own."""
        for folder in ["journals", "received"]:
            os.rename(self.path(folder), self.path("%s-before-%s" % (folder, run)))
            os.makedirs(self.path(folder))
        for host in self.hosts:
            os.makedirs(self.path("received", host.name))


def serial_hex(serial):
    return serial.encode().hex().ljust(16, "0")


def host_stats(output):
    return output.get("stats", {})


def task_results(output, task_name):
    """Every host's result of the task of this name, across the batches: {host: result}."""
    results = {}
    for play in output.get("plays", []):
        for task in play.get("tasks", []):
            if task["task"]["name"] == task_name:
                results.update(task["hosts"])
    return results


def schema_faults(paths, history=False):
    """Every report (or history) against the published schema: scripts/check-report's lines, or
    ""."""
    run = subprocess.run([CHECK_REPORT] + (["--history"] if history else []) + list(paths),
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return run.stdout.decode().strip() if run.returncode != 0 else ""
