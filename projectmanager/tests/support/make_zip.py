"""Writes a ZIP archive from a JSON list of entries.

Usage: make_zip.py ARCHIVE JSON, where each entry is {"name": ..., "data": text} for a
file, {"name": ".../"} for a folder, or {"name": ..., "link": target} for a symbolic link.
"""
import json
import stat
import sys
import zipfile

with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    for entry in json.loads(sys.argv[2]):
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
            archive.writestr(info, entry["data"])
