"""The Debian package, unpacked into a scratch root: the Linux host runs from there, and
its man page and manual are where man and users look for them; the package is named as
the manual's installing commands name it, and their `make install` (the build's install
step with a prefix) puts the same files under the prefix. Exits 77 (skipped) while the
build has no Linux host to package.

With PARLOTEX_DIST_DEB naming the package that `make dist` made (the test command's
package stage), that package is checked as Debian would take it: lintian, its size, a
stripped and hardened program, its control data."""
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

    def test_man_page_manual_and_system_wide_configuration_are_installed(self):
        for path in INSTALLED:
            self.assertTrue(os.path.isfile(os.path.join(self.root, "usr", path)), path)
        with open(os.path.join(SOURCE, "docs", "PARLOTEX"), "rb") as f:
            sample = f.read()
        with open(os.path.join(self.root, "etc", "xdg", "parlotex", "PARLOTEX"), "rb") as f:
            self.assertEqual(f.read(), sample)
        conffiles = subprocess.run(["dpkg-deb", "-I", self.deb, "conffiles"], capture_output=True, text=True)
        self.assertEqual(conffiles.stdout.split(), ["/etc/xdg/parlotex/PARLOTEX"])


INSTALLED = ["share/man/man1/parlotex.1.gz", "share/doc/parlotex/manual.md", "share/doc/parlotex/manual.txt",
             "share/doc/parlotex/PARLOTEX.DOC", "share/doc/parlotex/PARLOTEX", "share/doc/parlotex/copyright",
             "share/doc/parlotex/changelog.gz", "share/doc/parlotex/pictures/menu.svg"]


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
        subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix, "--strip"], check=True,
                       capture_output=True)
        for path in INSTALLED + ["etc/xdg/parlotex/PARLOTEX"]:
            self.assertTrue(os.path.isfile(os.path.join(prefix, path)), path)
        program = os.path.join(prefix, "bin", "parlotex")
        result = subprocess.run([program, "--version"], capture_output=True, timeout=10, stdin=subprocess.DEVNULL)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertNotIn("not stripped", subprocess.run(["file", program], capture_output=True, text=True).stdout)
        # The installed program reads the configuration installed beside it: a file it
        # refuses shows that it was found.
        with open(os.path.join(prefix, "etc", "xdg", "parlotex", "PARLOTEX"), "wb") as f:
            f.write(b"PX0001\r\n" + b"----.----\r\n" * 12)
        result = subprocess.run([program, "-5"], capture_output=True, timeout=10, stdin=subprocess.DEVNULL,
                                cwd=prefix, env={"PATH": "/usr/bin:/bin", "HOME": prefix, "TERM": "screen"})
        self.assertEqual((result.stderr, result.returncode), (b"This is not the correct version\r\n", 1))
        # make uninstall, on the list this install left
        subprocess.run(["make", "--no-print-directory", "-C", SOURCE, "uninstall", f"DIST_BUILD={BUILD}"],
                       check=True, capture_output=True)
        left = [os.path.join(folder, name) for folder, _, names in os.walk(prefix) for name in names]
        self.assertEqual(left, [])
        self.assertFalse(os.path.exists(os.path.join(prefix, "share", "doc", "parlotex")))


DIST_DEB = os.environ.get("PARLOTEX_DIST_DEB")


@unittest.skipUnless(DIST_DEB, "no PARLOTEX_DIST_DEB: the package of make dist is checked by make test")
class PackageOfMakeDist(unittest.TestCase):
    def test_lintian_finds_no_error_and_no_warning(self):
        result = subprocess.run(["lintian", "--fail-on", "error,warning", DIST_DEB], capture_output=True, text=True)
        tags = [line for line in result.stdout.splitlines() if re.match(r"^[EW]: ", line)]
        self.assertEqual((result.returncode, tags), (0, []), result.stdout + result.stderr)

    def test_is_small_with_a_stripped_hardened_program(self):
        self.assertLess(os.path.getsize(DIST_DEB), 1_000_000)
        root = tempfile.mkdtemp(prefix="parlotex-dist-")
        self.addCleanup(shutil.rmtree, root, True)
        subprocess.run(["dpkg-deb", "-x", DIST_DEB, root], check=True)
        program = os.path.join(root, "usr", "bin", "parlotex")
        self.assertNotIn("not stripped", subprocess.run(["file", program], capture_output=True, text=True).stdout)
        dynamic = subprocess.run(["readelf", "-d", "-l", "-W", program], capture_output=True, text=True).stdout
        self.assertIn("GNU_RELRO", dynamic)
        self.assertRegex(dynamic, r"FLAGS.*BIND_NOW|Flags: NOW")
        symbols = subprocess.run(["nm", "-D", program], capture_output=True, text=True).stdout
        self.assertIn("__stack_chk_fail", symbols)
        self.assertRegex(symbols, r"__\w+_chk@")  # _FORTIFY_SOURCE's checked calls

    def test_control_data_describes_it_and_names_what_it_works_with(self):
        fields = {name: subprocess.run(["dpkg-deb", "-f", DIST_DEB, name], capture_output=True,
                                       text=True).stdout.strip()
                  for name in ("Description", "Recommends", "Suggests")}
        self.assertGreaterEqual(len(fields["Description"].splitlines()), 5)
        self.assertEqual(fields["Recommends"], "espeak-ng")
        self.assertEqual(fields["Suggests"], "speech-dispatcher, cups-client")

    def test_its_man_page_fits_in_300_lines_and_keeps_the_usual_sections(self):
        root = tempfile.mkdtemp(prefix="parlotex-dist-")
        self.addCleanup(shutil.rmtree, root, True)
        subprocess.run(["dpkg-deb", "-x", DIST_DEB, root], check=True)
        page = subprocess.run(["man", "-l", os.path.join(root, "usr", "share", "man", "man1", "parlotex.1.gz")],
                              capture_output=True, text=True, env=dict(os.environ, MANPAGER="cat", MANWIDTH="80"))
        lines = page.stdout.splitlines()
        self.assertLess(len(lines), 300)
        headings = [line for line in lines if re.fullmatch(r"[A-Z][A-Z ]+", line)]
        self.assertEqual(headings, ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "KEYS", "ENVIRONMENT", "FILES",
                                    "EXIT STATUS", "SEE ALSO"])


if __name__ == "__main__":
    if DIST_DEB:
        sys.argv.append("PackageOfMakeDist")
    elif not os.path.exists(CPACK_CONFIG) or not shutil.which("dpkg-deb"):
        print("no Debian package to test: the build has no parlotex target (or no dpkg-deb)")
        sys.exit(SKIPPED)
    unittest.main()
