#!/usr/bin/env python3
"""Writes a Python wheel that installs native executables on the PATH.

The executables go to <name>-<version>.data/scripts/, which pip installs into
the bin directory of the environment (the venv's bin/, ~/.local/bin with
--user), keeping their executable bit. A --package directory (pure Python,
its .py files) goes to the root of the wheel, which pip installs into the
environment's site-packages.

    make_wheel.py --name specprobe --version 2.1.0 --summary TEXT \
        --home-page URL --readme README.md [--license SPDX] \
        [--requires-python SPEC] --tag py3-none-manylinux_2_17_x86_64 ... \
        --script FILE ... [--package DIR ...] OUT_DIR

Only the standard library is used, so it runs wherever python3 does. The
archive is reproducible: fixed entry order and times (SOURCE_DATE_EPOCH when
set).
"""

import argparse
import base64
import hashlib
import os
import re
import sys
import time
import zipfile

# A plain release version (what CMake's project VERSION allows) is also a
# valid, normalised version for the package index.
VERSION_RE = re.compile(r"^[0-9]+(\.[0-9]+)*$")
NAME_RE = re.compile(r"^[a-z0-9]+(-[a-z0-9]+)*$")
TAG_RE = re.compile(r"^[a-z0-9_.]+-[a-z0-9_.]+-[a-z0-9_.]+$")


def record_hash(data):
    digest = hashlib.sha256(data).digest()
    return "sha256=" + base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii")


def metadata_text(args, readme):
    lines = [
        "Metadata-Version: 2.1",
        "Name: " + args.name,
        "Version: " + args.version,
        "Summary: " + args.summary,
        "Home-page: " + args.home_page,
    ]
    if args.license:
        lines.append("License: " + args.license)
    if args.requires_python:
        lines.append("Requires-Python: " + args.requires_python)
    lines += [
        "Platform: Linux",
        "Classifier: Operating System :: POSIX :: Linux",
        "Classifier: Topic :: Software Development :: Testing",
        "Description-Content-Type: text/markdown",
    ]
    # The long description is the message body, after an empty line.
    return "\n".join(lines) + "\n\n" + readme


def wheel_text(args):
    lines = [
        "Wheel-Version: 1.0",
        "Generator: specprobe packaging/make_wheel.py",
        # Platform-specific: pip must install it into platlib and check the
        # platform tag.
        "Root-Is-Purelib: false",
    ]
    # A compressed tag set (a.b-none-x.y) stands for every combination; the
    # WHEEL file lists them one by one.
    for tag in args.tag:
        python, abi, platform = tag.split("-")
        for p in python.split("."):
            for a in abi.split("."):
                for plat in platform.split("."):
                    lines.append("Tag: %s-%s-%s" % (p, a, plat))
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--name", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--summary", required=True)
    parser.add_argument("--home-page", required=True)
    parser.add_argument("--readme", required=True)
    parser.add_argument("--license", default="")
    parser.add_argument("--requires-python", default="")
    parser.add_argument("--tag", action="append", required=True)
    parser.add_argument("--script", action="append", required=True)
    parser.add_argument("--package", action="append", default=[])
    parser.add_argument("out_dir")
    args = parser.parse_args()

    if not NAME_RE.match(args.name):
        sys.exit("make_wheel: not a normalised package name: %r" % args.name)
    if not VERSION_RE.match(args.version):
        sys.exit("make_wheel: not a release version: %r" % args.version)
    if len(args.tag) != 1 or not TAG_RE.match(args.tag[0]):
        sys.exit("make_wheel: give one (possibly compressed) tag: %r" % args.tag)

    # The distribution name in file names has "_" where the name has "-".
    dist = "%s-%s" % (args.name.replace("-", "_"), args.version)
    data_dir = dist + ".data"
    info_dir = dist + ".dist-info"
    with open(args.readme, encoding="utf-8") as f:
        readme = f.read()

    # (archive path, content, executable)
    entries = []
    for path in args.script:
        with open(path, "rb") as f:
            content = f.read()
        if content.startswith(b"#!python"):
            # pip would rewrite such a first line; these are executables.
            sys.exit("make_wheel: %s starts with #!python" % path)
        entries.append(("%s/scripts/%s" % (data_dir, os.path.basename(path)), content, True))
    for directory in args.package:
        package = os.path.basename(os.path.normpath(directory))
        # The modules only, sorted: no tests, caches or other files.
        for name in sorted(os.listdir(directory)):
            if name.endswith(".py") and not name.endswith("_test.py"):
                with open(os.path.join(directory, name), "rb") as f:
                    entries.append(("%s/%s" % (package, name), f.read(), False))
    entries.append(("%s/METADATA" % info_dir, metadata_text(args, readme).encode("utf-8"), False))
    entries.append(("%s/WHEEL" % info_dir, wheel_text(args).encode("utf-8"), False))

    record = "".join(
        "%s,%s,%d\n" % (name, record_hash(content), len(content)) for name, content, _ in entries
    )
    # RECORD lists itself without hash or size, and comes last.
    record += "%s/RECORD,,\n" % info_dir
    entries.append(("%s/RECORD" % info_dir, record.encode("utf-8"), False))

    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    stamp = time.gmtime(max(epoch, 315532800))[:6]  # zip cannot go before 1980
    os.makedirs(args.out_dir, exist_ok=True)
    wheel_path = os.path.join(args.out_dir, "%s-%s.whl" % (dist, args.tag[0]))
    with zipfile.ZipFile(wheel_path + ".tmp", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as wheel:
        for name, content, executable in entries:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3  # Unix, so that the mode bits below count
            info.external_attr = (0o100755 if executable else 0o100644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, content)
    os.replace(wheel_path + ".tmp", wheel_path)
    print(wheel_path)


if __name__ == "__main__":
    main()
