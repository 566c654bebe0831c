#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a package of the files in a folder, the same to the byte from every
build of the same sources:

    write_package.py FOLDER PACKAGE EPOCH [TOP]

PACKAGE ends in .zip or .tar.gz. Every member has the time EPOCH (seconds
since 1970, UTC: the commit's time), owner and group 0 without names, and
the mode 0755 if its owner may run it (a program, a folder) or 0644 (a
text); the members are in sorted order, and the gzip header holds neither a
name nor a time. TOP, when given, is the folder that the tar.gz unpacks
into. Nothing of the builder's (user, umask, time zone, file system, the
folder's depth) reaches the package.
"""
import gzip
import io
import os
import stat
import sys
import tarfile
import time
import zipfile


def members(folder):
    """The files below FOLDER, as sorted paths with '/' (a folder sorts
    before what it holds)."""
    found = []
    for root, folders, files in os.walk(folder):
        here = os.path.relpath(root, folder)
        for name in folders + files:
            found.append(name if here == "." else here.replace(os.sep, "/") + "/" + name)
    return sorted(found)


def mode_of(path):
    return 0o755 if os.stat(path).st_mode & stat.S_IXUSR else 0o644


def write_zip(folder, package, epoch):
    # A zip holds its times in the DOS form, as a date and time of day with
    # no zone: written here in UTC, not in the builder's zone.
    when = time.gmtime(max(epoch, 315532800))[:6]  # DOS time starts in 1980
    with zipfile.ZipFile(package, "w") as archive:
        for name in members(folder):
            path = os.path.join(folder, name)
            directory = os.path.isdir(path)
            info = zipfile.ZipInfo(name + "/" if directory else name, when)
            info.create_system = 3  # Unix, so that the modes below count
            info.external_attr = ((stat.S_IFDIR if directory else stat.S_IFREG) |
                                  mode_of(path)) << 16
            if directory:
                archive.writestr(info, b"")
                continue
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as source:
                archive.writestr(info, source.read(), compresslevel=9)


def write_tar_gz(folder, package, epoch, top):
    names = members(folder)
    entries = [(top, folder)] + [(top + "/" + name, os.path.join(folder, name)) for name in names]
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.USTAR_FORMAT) as archive:
        for name, path in entries:
            info = tarfile.TarInfo(name)
            info.mtime = epoch
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            info.mode = mode_of(path)
            if os.path.isdir(path):
                info.type = tarfile.DIRTYPE
                archive.addfile(info)
                continue
            info.size = os.path.getsize(path)
            with open(path, "rb") as source:
                archive.addfile(info, source)
    with open(package, "wb") as out:
        # No file name and a time of 0 ("none") in the gzip header.
        with gzip.GzipFile(filename="", mode="wb", fileobj=out, compresslevel=9,
                           mtime=0) as packed:
            packed.write(raw.getvalue())


def main(arguments):
    if len(arguments) not in (3, 4):
        sys.exit(__doc__)
    folder, package, epoch = arguments[0], arguments[1], int(arguments[2])
    if package.endswith(".zip"):
        write_zip(folder, package, epoch)
    elif package.endswith(".tar.gz") and len(arguments) == 4:
        write_tar_gz(folder, package, epoch, arguments[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
