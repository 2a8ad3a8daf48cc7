#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The far end for korvane_win32_port_tests under wine: a pseudo-terminal that
# wine presents as COM ports, echoing back every byte that arrives, like a
# loopback plug. Used by scripts/windows-check.sh, on Linux only.
#
#   win32_loopback.py LOW HIGH -- COMMAND...   (LOW, HIGH: port numbers)
#
# Links $WINEPREFIX/dosdevices/com<LOW> and com<HIGH> to the pseudo-terminal,
# runs COMMAND with KORVANE_LOOPBACK_PORT=COM<LOW> and
# KORVANE_LOOPBACK_PORT_HIGH=COM<HIGH>, removes the links again and exits
# with COMMAND's status.
import os
import pty
import select
import subprocess
import sys
import termios
import time

RUN_LIMIT_S = 300


def cooked(fd):
    # Start from a terminal's usual defaults (echo, line editing, XON/XOFF,
    # CR/LF mapping), so that the test sees the open switch them off.
    attrs = termios.tcgetattr(fd)
    attrs[0] |= termios.IXON | termios.IXOFF | termios.ICRNL
    attrs[1] |= termios.OPOST | termios.ONLCR
    attrs[3] |= termios.ECHO | termios.ICANON | termios.ISIG | termios.IEXTEN
    termios.tcsetattr(fd, termios.TCSANOW, attrs)


def main():
    if len(sys.argv) < 5 or sys.argv[3] != "--":
        sys.exit("usage: win32_loopback.py LOW HIGH -- COMMAND...")
    numbers = [int(sys.argv[1]), int(sys.argv[2])]
    command = sys.argv[4:]
    devices = os.path.join(os.environ["WINEPREFIX"], "dosdevices")
    present = [name for name in os.listdir(devices) if name.lower().startswith("com")]
    if present:
        sys.exit("win32_loopback.py: %s already has %s" % (devices, ", ".join(present)))

    master, slave = pty.openpty()
    # The slave stays open here too: the terminal then keeps its settings
    # between the test's opens, and the master never reads end-of-file.
    cooked(slave)
    slave_path = os.ttyname(slave)
    if not slave_path.startswith("/dev/pts/"):
        sys.exit("win32_loopback.py: unexpected pseudo-terminal " + slave_path)

    links = [os.path.join(devices, "com%d" % n) for n in numbers]
    env = dict(os.environ)
    env["KORVANE_LOOPBACK_PORT"] = "COM%d" % numbers[0]
    env["KORVANE_LOOPBACK_PORT_HIGH"] = "COM%d" % numbers[1]
    status = 1
    try:
        for link in links:
            os.symlink(slave_path, link)
        child = subprocess.Popen(command, env=env)
        deadline = time.monotonic() + RUN_LIMIT_S
        while child.poll() is None:
            if time.monotonic() > deadline:
                sys.stderr.write("win32_loopback.py: stopping the test after %d s\n" % RUN_LIMIT_S)
                child.kill()
                child.wait()
                break
            ready, _, _ = select.select([master], [], [], 0.05)
            if ready:
                data = os.read(master, 4096)
                os.write(master, data)
        status = child.returncode if child.returncode is not None else 1
        if status < 0:
            status = 1
    finally:
        for link in links:
            if os.path.islink(link):
                os.unlink(link)
        # wineserver opened the terminal itself and took it as its controlling
        # terminal; closing the master before it has gone would hang it up.
        wineserver = os.environ.get("WINESERVER")
        if wineserver:
            try:
                subprocess.run([wineserver, "-w"], timeout=60, check=False)
            except subprocess.TimeoutExpired:
                subprocess.run([wineserver, "-k"], check=False)
        os.close(slave)
        os.close(master)
    sys.exit(status)


if __name__ == "__main__":
    main()
