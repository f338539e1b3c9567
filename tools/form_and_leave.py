#!/usr/bin/env python3
"""Starts a command in an 80x25 pseudo-terminal, waits until pedido's entry
form is on the screen, presses Esc (leaves the form) and Esc (leaves the
program), and exits with the command's own exit status.

    form_and_leave.py SECONDS TRANSCRIPT COMMAND...

Everything the command writes goes to TRANSCRIPT. The plain lines it writes
before the screen starts (the first escape sequence) go to standard output, so
the caller can judge what the user was told while waiting. Exit status 124:
the form did not show within SECONDS, or the program did not end after Esc;
the command's process group is killed then.
"""
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

FORM_SHOWN = b"Incluindo produto..."
ROWS, COLUMNS = 25, 80


def main():
    seconds, transcript_path, command = float(sys.argv[1]), sys.argv[2], sys.argv[3:]
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        os.execvp(command[0], command)

    output = bytearray()

    def read_until(marker, deadline):
        """Reads until marker appears (True), the command closes the terminal or the deadline passes."""
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.2)
            if not ready:
                continue
            try:
                chunk = os.read(master, 65536)
            except OSError:  # EIO: the last process holding the terminal has gone
                return False
            if not chunk:
                return False
            output.extend(chunk)
            if marker and marker in output:
                return True
        return False

    def give_up(why):
        print(f"form_and_leave: {why}", file=sys.stderr)
        os.killpg(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        return 124

    try:
        if not read_until(FORM_SHOWN, time.monotonic() + seconds):
            return give_up(f"no entry form on the screen within {seconds:.0f} s")
        os.write(master, b"\x1b")
        read_until(None, time.monotonic() + 1)  # a lone Esc, not the start of a key sequence
        os.write(master, b"\x1b")
        read_until(None, time.monotonic() + 30)
        for _ in range(300):
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                return os.waitstatus_to_exitcode(status)
            time.sleep(0.1)
        return give_up("the program did not end after Esc, Esc")
    finally:
        with open(transcript_path, "wb") as transcript:
            transcript.write(output)
        before_screen = bytes(output).split(b"\x1b", 1)[0]
        for line in before_screen.decode(errors="replace").splitlines():
            print(line)


if __name__ == "__main__":
    sys.exit(main())
