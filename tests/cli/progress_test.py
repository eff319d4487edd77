#!/usr/bin/env python3
"""The progress line of a long run, as a person at a terminal sees it.

The source is a pipe that this test feeds piece by piece, so the run lasts as
long as the test wants, whatever the machine's speed: on a terminal the line
comes once the run has lasted about a second, is redrawn in place and is
wiped before the report; with standard error not a terminal, or with -q,
nothing of it is ever drawn, however long the run.

    progress_test.py QUILLBYTE
"""
import os
import pty
import select
import subprocess
import sys
import tempfile
import time

QUILLBYTE = os.path.abspath(sys.argv[1])
PIECE = b"\xa5" * 65536
failures = []


def fail(what):
    print("FAIL: " + what)
    failures.append(what)


def read_ready(fd, into, wait):
    """Appends what fd has within wait seconds; False once it is closed."""
    ready, _, _ = select.select([fd], [], [], wait)
    if not ready:
        return True
    try:
        data = os.read(fd, 65536)
    except OSError:  # the terminal's other side is gone
        return False
    if not data:
        return False
    into.extend(data)
    return True


def run(case):
    """Runs one case; returns (terminal bytes, standard error bytes or None, status)."""
    work = tempfile.mkdtemp(prefix="qb-progress-")
    fifo = os.path.join(work, "src.fifo")
    os.mkfifo(fifo)
    for name, text in (("src.obj", b"EARLIER MODULE"), ("src.inc", b"EARLIER INCLUDE")):
        with open(os.path.join(work, name), "wb") as f:
            f.write(text)
    master, slave = pty.openpty()
    err_path = os.path.join(work, "stderr.txt")
    err_file = None if case["stderr_tty"] else open(err_path, "wb")
    program = subprocess.Popen(
        [QUILLBYTE] + case["options"] + ["-m", "src.obj", "-l", "src", "src.fifo"],
        cwd=work, stdin=subprocess.DEVNULL, stdout=slave,
        stderr=slave if case["stderr_tty"] else err_file)
    os.close(slave)
    screen = bytearray()
    # Opening blocks until the program opens its end.
    feed = os.open(fifo, os.O_WRONLY)
    pieces = 0
    started = time.monotonic()
    if case["until_line"]:
        # Fed until the line shows; a guard of a minute only ends a broken run.
        while b"MiB" not in screen and time.monotonic() - started < 60:
            os.write(feed, PIECE)
            pieces += 1
            read_ready(master, screen, 0.05)
        # A few more pieces: the line is redrawn in place.
        for _ in range(40):
            os.write(feed, PIECE)
            pieces += 1
            read_ready(master, screen, 0.05)
    else:
        # Well past the second after which a terminal would show the line.
        while time.monotonic() - started < 2.5:
            os.write(feed, PIECE)
            pieces += 1
            read_ready(master, screen, 0.05)
    os.close(feed)
    while read_ready(master, screen, 5):
        pass
    status = program.wait(timeout=60)
    os.close(master)
    errors = None
    if err_file is not None:
        err_file.close()
        with open(err_path, "rb") as f:
            errors = f.read()
    with open(os.path.join(work, "src.obj"), "rb") as f:
        module = f.read()
    subprocess.run(["rm", "-rf", work], check=False)
    return bytes(screen), errors, status, module, pieces


CASES = [
    {"what": "standard error on a terminal", "options": [], "stderr_tty": True,
     "until_line": True, "line": True},
    {"what": "standard error on a terminal, -q", "options": ["-q"], "stderr_tty": True,
     "until_line": False, "line": False},
    {"what": "standard error into a file", "options": [], "stderr_tty": False,
     "until_line": False, "line": False},
]

for case in CASES:
    what = case["what"]
    screen, errors, status, module, pieces = run(case)
    if status != 0:
        fail("%s: exit status %d; terminal: %r; stderr: %r" % (what, status, screen, errors))
        continue
    if len(module) < pieces * len(PIECE):
        fail("%s: the module holds %d bytes, less than the %d fed" %
             (what, len(module), pieces * len(PIECE)))
    report = b"Module file 'src.obj' written to disk"
    if (report in screen) != ("-q" not in case["options"]):
        fail("%s: the report on the terminal: %r" % (what, screen[-400:]))
    if not case["line"]:
        drawn = screen if errors is None else screen + errors
        if b"\r" in drawn.replace(b"\r\n", b"") or b"MiB" in drawn:
            fail("%s: a progress line was drawn: %r" % (what, drawn[-400:]))
        if errors:
            fail("%s: standard error holds %r" % (what, errors[-400:]))
        else:
            print("ok: %s: no progress line after %d pieces" % (what, pieces))
        continue
    # The line: redrawn in place (a carriage return and no line feed between drawings),
    # naming the program and the source, then wiped before the report.
    before_report = screen[:screen.find(b"Raw data size")]
    drawings = [d for d in before_report.split(b"\r") if b"MiB" in d]
    if len(drawings) < 2:
        fail("%s: the line was not redrawn: %r" % (what, before_report[-400:]))
        continue
    if any(b"\n" in d for d in drawings):
        fail("%s: a drawing of the line holds a line break: %r" % (what, drawings))
    first = drawings[0].decode("utf-8", "replace")
    if not first.startswith("quillbyte: 'src.fifo': ") or not first.rstrip().endswith("MiB"):
        fail("%s: the line reads %r" % (what, first))
    last = drawings[-1].rstrip()
    if last == drawings[0].rstrip():
        fail("%s: the line did not move on: %r" % (what, drawings))
    # What is left on the screen's line after its last carriage return before the report:
    # blanks only, the line wiped.
    tail = before_report[before_report.rfind(b"\r", 0, len(before_report) - 1):]
    if tail.strip(b"\r ") != b"":
        fail("%s: the line was not wiped before the report: %r" % (what, tail))
    longest = max(len(d.rstrip()) for d in drawings)
    if before_report.count(b" " * longest) < 1:
        fail("%s: the wipe is shorter than the line" % what)
    if not failures:
        print("ok: %s: %d drawings, first %r, last %r" % (what, len(drawings), first,
                                                           last.decode("utf-8", "replace")))

if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("PASS")
