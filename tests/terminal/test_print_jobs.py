"""A printer that is a command (PARLOTEX_P1=lp), as a user meets its failures in tmux: a
command that is missing is off line at once; a job that ends with a status other than 0
makes the next line sent to that printer "Off line" with the beep, once, and the line
after it goes again; when parlotex ends, each failed job is named on standard error."""

import os
import unittest

import test_terminal_host
from test_terminal_host import HostedShell, wait_for_file

LINE = "a line to print"


class PrintJobs(HostedShell):
    open_menu_with_line = test_terminal_host.Devices.open_menu_with_line

    def open_menu_again(self, pane):
        """The menu open again, the WRITE field still p1, the line typed anew."""
        pane.keys("M-m")
        pane.wait_for(lambda s: s.split("\n")[0].endswith("═Write═p1"), "the menu with p1")
        pane.keys("F9")
        pane.text(LINE)
        pane.keys("Home")
        pane.wait_for(lambda s: s.split("\n")[1] == LINE, "the line")

    def print_command(self, status):
        """A print command on the PATH that keeps each job in jobs.txt and ends with `status`."""
        folder = os.path.join(self.folder, "bin")
        os.makedirs(folder, exist_ok=True)
        script = os.path.join(folder, "printjob")
        with open(script, "w") as f:
            f.write(f"#!/bin/sh\ncat >> {os.path.join(self.folder, 'jobs.txt')}\nexit {status}\n")
        os.chmod(script, 0o755)
        return {"PARLOTEX_P1": "printjob", "PATH": f"{folder}:{os.environ.get('PATH', '/usr/bin:/bin')}"}

    def bottom_row(self, screen):
        return screen.split("\n")[4]

    def test_a_missing_command_is_off_line_at_once_and_named_at_the_end(self):
        pane = self.start_shell(PARLOTEX_P1="parlotex-no-such-printer")
        self.open_menu_with_line(pane, LINE, "p1")
        pane.keys("M-l")
        pane.wait_for(lambda s: self.bottom_row(s).startswith("Off line ═══"), "Off line")
        pane.keys("Escape")
        pane.wait_for(lambda s: not s.startswith("Read═"), "the menu to close")
        pane.line("exit")
        pane.wait_for_text("EXIT 0")
        self.assertIn("parlotex: printer 1: parlotex-no-such-printer: No such file or directory", pane.screen())

    def test_a_failed_job_makes_the_next_line_off_line_once(self):
        jobs = os.path.join(self.folder, "jobs.txt")
        for status in (0, 3):
            with self.subTest(status=status):
                if os.path.exists(jobs):
                    os.remove(jobs)
                pane = self.start_shell(**self.print_command(status))
                self.open_menu_with_line(pane, LINE, "p1")
                pane.keys("M-l", "Escape")  # the job starts as the menu closes
                wait_for_file(jobs, (LINE + "\r\n").encode())
                pane.wait_for(lambda s: not s.startswith("Read═"), "the menu to close")
                self.open_menu_again(pane)
                pane.keys("M-l")
                if status != 0:
                    pane.wait_for(lambda s: self.bottom_row(s).startswith("Off line ═══"), "Off line")
                    pane.keys("M-l")  # told once: this one goes
                pane.keys("Escape")
                twice = ((LINE + "\r\n") * 2).encode()
                self.assertEqual(wait_for_file(jobs, twice), twice)
                pane.wait_for(lambda s: not s.startswith("Read═"), "the menu to close")
                pane.line("exit")
                pane.wait_for_text("EXIT 0")
                told = "parlotex: printer 1: printjob ended with status 3; its job was not printed"
                self.assertEqual(told in pane.screen(), status != 0, pane.screen())
                pane.close()

if __name__ == "__main__":
    unittest.main()
