"""The Debian package, unpacked into a scratch root: the Linux host runs from there, and
its man page and manual are where man and users look for them; the package is named as
the manual's installing commands name it, and their `make install` (the build's install
step with a prefix) puts the same files under the prefix. Exits 77 (skipped) while the
build has no Linux host to package."""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = os.environ.get("PARLOTEX_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
CPACK_CONFIG = os.path.join(BUILD, "CPackConfig.cmake")
SKIPPED = 77


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="parlotex-deb-")
        packages = os.path.join(cls.scratch, "packages")
        subprocess.run(["cpack", "--config", CPACK_CONFIG, "-B", packages], check=True,
                       capture_output=True)
        debs = glob.glob(os.path.join(packages, "*.deb"))
        assert len(debs) == 1, debs
        cls.deb = debs[0]
        cls.root = os.path.join(cls.scratch, "root")
        subprocess.run(["dpkg-deb", "-x", debs[0], cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_the_installed_host_answers_version(self):
        result = subprocess.run([os.path.join(self.root, "usr", "bin", "parlotex"), "--version"],
                                capture_output=True, timeout=10, stdin=subprocess.DEVNULL)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertIn("PARLOTEX", result.stdout.decode().upper())

    def test_has_the_name_the_manuals_installing_command_gives_it(self):
        named = [line.split()[-1] for line in installing_commands() if line.startswith("sudo apt install ")]
        self.assertEqual(len(named), 1)
        self.assertEqual(os.path.basename(named[0]), os.path.basename(self.deb))

    def test_man_page_and_manual_are_installed(self):
        for path in INSTALLED:
            self.assertTrue(os.path.isfile(os.path.join(self.root, "usr", path)), path)


INSTALLED = ["share/man/man1/parlotex.1", "share/doc/parlotex/manual.md", "share/doc/parlotex/PARLOTEX.DOC",
             "share/doc/parlotex/PARLOTEX", "share/doc/parlotex/pictures/menu.svg"]


def installing_commands():
    """The lines of the manual's block of installing commands on Linux."""
    with open(os.path.join(SOURCE, "docs", "manual.md"), encoding="utf-8") as f:
        found = re.findall(r"^```linux-install\n(.*?)^```", f.read(), re.MULTILINE | re.DOTALL)
    assert len(found) == 1, "the manual shows its installing commands once"
    return found[0].split("\n")[:-1]


class MakeInstall(unittest.TestCase):
    def test_make_install_with_a_prefix_installs_the_host_its_man_page_and_the_manual(self):
        self.assertTrue(any(re.fullmatch(r"make install PREFIX=\S+", line) for line in installing_commands()))
        prefix = tempfile.mkdtemp(prefix="parlotex-prefix-")
        self.addCleanup(shutil.rmtree, prefix, True)
        # What make install runs once the build is up to date.
        subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True)
        for path in INSTALLED:
            self.assertTrue(os.path.isfile(os.path.join(prefix, path)), path)
        result = subprocess.run([os.path.join(prefix, "bin", "parlotex"), "--version"], capture_output=True,
                                timeout=10, stdin=subprocess.DEVNULL)
        self.assertEqual(result.returncode, 0, result.stderr.decode())


if __name__ == "__main__":
    if not os.path.exists(CPACK_CONFIG) or not shutil.which("dpkg-deb"):
        print("no Debian package to test: the build has no parlotex target (or no dpkg-deb)")
        sys.exit(SKIPPED)
    unittest.main()
