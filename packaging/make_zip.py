#!/usr/bin/env python3
"""Zips a folder the same way every time: usage make_zip.py OUT.zip FOLDER EPOCH.

The archive holds FOLDER's name as its top folder and every file under it,
in sorted order, each stamped with EPOCH's time in UTC, folders 0755 and
files 0644 (whatever the build's modes and umask), no owner and no extra
fields, so that the bytes depend only on the files' names and contents.
"""
import os
import sys
import time
import zipfile


def entry(name, epoch, mode):
    info = zipfile.ZipInfo(name, time.gmtime(max(epoch, 315532800))[:6])
    info.create_system = 3  # Unix, so that the modes below are read
    info.external_attr = mode << 16
    return info


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: make_zip.py OUT.zip FOLDER EPOCH")
    out, folder, epoch = sys.argv[1], sys.argv[2].rstrip("/"), int(sys.argv[3])
    top = os.path.basename(folder)
    names = []
    for root, dirs, files in os.walk(folder):
        rel = os.path.relpath(root, folder)
        for d in dirs:
            names.append((os.path.normpath(os.path.join(rel, d)), True))
        for f in files:
            names.append((os.path.normpath(os.path.join(rel, f)), False))
    with zipfile.ZipFile(out, "w") as z:
        z.writestr(entry(top + "/", epoch, 0o40755), b"")
        for rel, is_dir in sorted(names):
            name = top + "/" + rel.replace(os.sep, "/")
            if is_dir:
                z.writestr(entry(name + "/", epoch, 0o40755), b"")
            else:
                with open(os.path.join(folder, rel), "rb") as f:
                    data = f.read()
                info = entry(name, epoch, 0o100644)
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, data, compresslevel=9)


if __name__ == "__main__":
    main()
