#!/usr/bin/env python3
"""The role's two host task files, tasks/windows.yml and tasks/posix.yml: the same steps in the
same order, registering the same names; Windows steps only with modules that run on Windows,
the task files that windows.yml includes too; and every module argument one that the module
documents (ansible-lint does not look into the
arguments of PowerShell modules, and the Windows steps cannot run here)."""

import json
import os
import subprocess
import sys

import yaml

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TASKS = os.path.join(ROOT, "deploy", "ansible", "roles", "qx40fwup", "tasks")
KEYWORDS = {"name", "loop", "loop_control", "when", "register", "check_mode", "changed_when",
            "failed_when", "environment", "delegate_to", "run_once", "vars", "no_log"}
# Builtin modules that Ansible runs on a Windows host too (action plugins, or redirected to
# their ansible.windows implementation).
WINDOWS_BUILTINS = {"ansible.builtin.assert", "ansible.builtin.slurp", "ansible.builtin.fetch",
                    "ansible.builtin.include_tasks"}


def steps(name):
    with open(os.path.join(TASKS, name)) as f:
        tasks = yaml.safe_load(f)
    result = []
    for task in tasks:
        modules = [key for key in task if key not in KEYWORDS]
        if len(modules) != 1:
            sys.exit("%s: task %r has %s where one module is expected" %
                     (name, task.get("name"), modules))
        result.append((task["name"], modules[0], task[modules[0]] or {}, task.get("register")))
    return result


def documented_options(modules):
    out = subprocess.run(["ansible-doc", "--json"] + sorted(modules), stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, check=True).stdout
    docs = json.loads(out)
    options = {}
    for module in modules:
        names = set()
        for option, facts in (docs[module]["doc"].get("options") or {}).items():
            names.add(option)
            names.update(facts.get("aliases") or [])
        options[module] = names
    return options


def main():
    windows = steps("windows.yml")
    posix = steps("posix.yml")
    faults = []
    if [(s[0], s[3]) for s in windows] != [(s[0], s[3]) for s in posix]:
        faults.append("the steps differ:\n  windows %s\n  posix   %s" % (
            [(s[0], s[3]) for s in windows], [(s[0], s[3]) for s in posix]))
    included = [(a["file"], steps(a["file"])) for _, m, a, _ in windows
                if m == "ansible.builtin.include_tasks"]
    for file_name, file_steps in [("windows.yml", windows)] + included:
        for name, module, _, _ in file_steps:
            if not (module.startswith(("ansible.windows.", "community.windows.")) or
                    module in WINDOWS_BUILTINS):
                faults.append("%s: %r uses %s, which does not run on Windows" %
                              (file_name, name, module))
    for name, module, _, _ in posix:
        if not module.startswith("ansible.builtin."):
            faults.append("posix.yml: %r uses %s, not a builtin module" % (name, module))
    every = windows + posix + [s for _, file_steps in included for s in file_steps]
    options = documented_options({s[1] for s in every})
    for file_name, file_steps in [("windows.yml", windows), ("posix.yml", posix)] + included:
        for name, module, arguments, _ in file_steps:
            unknown = sorted(set(arguments) - options[module])
            if unknown:
                faults.append("%s: %r gives %s options it does not have: %s" %
                              (file_name, name, module, ", ".join(unknown)))
    if faults:
        sys.exit("role files test: %d fault(s):\n%s" % (len(faults), "\n".join(faults)))
    print("role files test: windows.yml and posix.yml take the same %d steps, with documented "
          "options; windows.yml includes %s" % (len(windows), ", ".join(f for f, _ in included)))


if __name__ == "__main__":
    main()
