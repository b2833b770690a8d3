"""What the package tests share: collected failures, one checker, one way
to run a command, and the closing report."""
import subprocess

failures = []


def check(cond, message):
    if not cond:
        failures.append(message)
    return cond


def run(argv, timeout=300, **kw):
    return subprocess.run(argv, capture_output=True, text=True, timeout=timeout, **kw)


def report():
    """Prints the result; the test's exit code."""
    if failures:
        print("FAILED:\n  " + "\n  ".join(failures))
        return 1
    print("passed")
    return 0
