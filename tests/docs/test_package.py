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


def make_install(prefix, destdir=""):
    """What make install runs once the build is up to date."""
    subprocess.run(["bash", os.path.join(SOURCE, "tools", "install.sh"), BUILD, prefix], check=True,
                   capture_output=True, env=dict(os.environ, DESTDIR=destdir))


def make_uninstall(prefix, destdir=""):
    return subprocess.run(["make", "--no-print-directory", "-C", SOURCE, "uninstall", f"PREFIX={prefix}",
                           f"DESTDIR={destdir}"], capture_output=True, text=True)


def files_under(folder):
    return sorted(os.path.relpath(os.path.join(where, name), folder)
                  for where, folders, names in os.walk(folder) for name in names + folders)


class MakeInstall(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="parlotex-prefix-")
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def test_make_install_with_a_prefix_installs_the_host_its_man_page_and_the_manual(self):
        self.assertTrue(any(re.fullmatch(r"make install PREFIX=\S+", line) for line in installing_commands()))
        prefix = os.path.join(self.scratch, "local")
        make_install(prefix)
        for path in INSTALLED + ["etc/xdg/parlotex/PARLOTEX"]:
            self.assertTrue(os.path.isfile(os.path.join(prefix, path)), path)
        program = os.path.join(prefix, "bin", "parlotex")
        result = subprocess.run([program, "--version"], capture_output=True, timeout=10, stdin=subprocess.DEVNULL)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertNotIn("not stripped", subprocess.run(["file", program], capture_output=True, text=True).stdout)
        # --help and the man page name the manual where this install put it.
        doc = os.path.join(prefix, "share", "doc", "parlotex")
        usage = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=10).stdout
        self.assertIn(f"Manual: man parlotex, and {doc}.", usage)
        man = subprocess.run(["man", "-l", os.path.join(prefix, "share", "man", "man1", "parlotex.1.gz")],
                             capture_output=True, text=True, env=dict(os.environ, MANPAGER="cat", MANWIDTH="200"))
        self.assertIn(f"{doc}/manual.txt", man.stdout)
        self.assertNotIn("/usr/share/doc/parlotex", man.stdout)
        # The installed program reads the configuration installed beside it: a file it
        # refuses shows that it was found.
        config = os.path.join(prefix, "etc", "xdg", "parlotex", "PARLOTEX")
        with open(config, "wb") as f:
            f.write(b"PX0001\r\n" + b"----.----\r\n" * 12)
        result = subprocess.run([program, "-5"], capture_output=True, timeout=10, stdin=subprocess.DEVNULL,
                                cwd=prefix, env={"PATH": "/usr/bin:/bin", "HOME": prefix, "TERM": "screen",
                                                 "XDG_CONFIG_DIRS": os.path.join(prefix, "none")})
        self.assertEqual((result.stderr.decode(), result.returncode),
                         (f"parlotex: {config}:1: This is not the correct version\r\n", 1))
        # make uninstall removes it all again, and the folders it made
        self.assertEqual(make_uninstall(prefix).returncode, 0)
        self.assertEqual(files_under(self.scratch), [])

    def test_uninstall_removes_only_what_that_install_wrote_and_the_folders_it_made(self):
        # A package's files where a staged install would land without its DESTDIR, and a
        # folder of the stage that held something before.
        system, stage = os.path.join(self.scratch, "system"), os.path.join(self.scratch, "stage")
        prefix = os.path.join(system, "usr")
        packaged = ["usr/bin/parlotex", "usr/share/doc/parlotex/manual.txt", "usr/share/man/man1/parlotex.1.gz",
                    "usr/etc/xdg/parlotex/PARLOTEX"]
        for path in packaged:
            os.makedirs(os.path.dirname(os.path.join(system, path)), exist_ok=True)
            with open(os.path.join(system, path), "w") as f:
                f.write("the package's own\n")
        before = files_under(system)
        others = os.path.join(stage + prefix, "share", "man", "man1")
        os.makedirs(others)
        with open(os.path.join(others, "other.1"), "w") as f:
            f.write("another program's\n")
        stage_before = files_under(stage)
        make_install(prefix, destdir=stage)
        self.assertTrue(os.path.isfile(stage + prefix + "/bin/parlotex"))
        self.assertEqual(files_under(system), before)
        # Uninstalling without the DESTDIR finds no install of its own there.
        refused = make_uninstall(prefix)
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn("no make install into", refused.stderr)
        self.assertEqual(files_under(system), before)
        self.assertEqual(make_uninstall(prefix, destdir=stage).returncode, 0)
        self.assertEqual(files_under(system), before)
        self.assertEqual(files_under(stage), stage_before)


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
