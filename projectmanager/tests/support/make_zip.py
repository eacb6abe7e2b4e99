"""Writes a ZIP archive from a JSON list of entries.

Usage: make_zip.py ARCHIVE JSON, where each entry is {"name": ..., "data": text} for a
file, {"name": ..., "file": local path} for a file with that file's bytes, {"name":
".../"} for a folder, {"name": ..., "zeros": n} for a file of n zero bytes, or
{"name": ..., "link": target} for a symbolic link. "declare": n with "zeros" writes n as
the entry's unpacked size, whatever it holds. Names are
taken as written. fake_service.py builds its archives with write_archive.
"""
import json
import stat
import sys
import zipfile


def write_archive(target, entries):
    """Writes the entries in order to target, a file name or a binary file object."""
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as archive:
        for entry in entries:
            info = zipfile.ZipInfo(entry["name"])
            info.create_system = 3  # Unix, so the mode bits below count
            if "link" in entry:
                info.external_attr = (stat.S_IFLNK | 0o777) << 16
                archive.writestr(info, entry["link"])
            elif entry["name"].endswith("/"):
                info.external_attr = (stat.S_IFDIR | 0o755) << 16
                archive.writestr(info, "")
            else:
                info.external_attr = (stat.S_IFREG | 0o644) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                if "zeros" in entry:
                    archive.writestr(info, bytes(entry["zeros"]))
                    if "declare" in entry:
                        info.file_size = entry["declare"]
                elif "file" in entry:
                    with open(entry["file"], "rb") as f:
                        archive.writestr(info, f.read())
                else:
                    archive.writestr(info, entry["data"])


if __name__ == "__main__":
    write_archive(sys.argv[1], json.loads(sys.argv[2]))
