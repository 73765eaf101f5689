"""The Debian package, unpacked into a scratch root: the Linux host runs from there, and
its man page and manual are where man and users look for them. Exits 77 (skipped) while
the build has no Linux host to package."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = os.environ.get("PARLOTEX_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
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

    def test_man_page_and_manual_are_installed(self):
        for path in ["usr/share/man/man1/parlotex.1", "usr/share/doc/parlotex/manual.md",
                     "usr/share/doc/parlotex/PARLOTEX.DOC", "usr/share/doc/parlotex/PARLOTEX",
                     "usr/share/doc/parlotex/pictures/menu.svg"]:
            self.assertTrue(os.path.isfile(os.path.join(self.root, path)), path)


if __name__ == "__main__":
    if not os.path.exists(CPACK_CONFIG) or not shutil.which("dpkg-deb"):
        print("no Debian package to test: the build has no parlotex target (or no dpkg-deb)")
        sys.exit(SKIPPED)
    unittest.main()
