#!/usr/bin/env python3
"""Writes the offline list of a built page and its service worker.

    web/offline.py SITE

Every file the build put in SITE (the page, the program, its data, the manifest and icons, and
whatever a later build adds, such as a music file that follows in the background) belongs to one
version of the game; the precompressed copies (.br, .gz) are the same files and are left out, as
are the two files written here. SITE/offline.json lists them with their SHA-256 and names the
version, a digest of them all and of the worker's code; SITE/sw.js is web/sw.js with that list
in it. A new build with any file changed is a new version, and so a new worker, which the
browser installs beside the old one (web/sw.js says how it takes over). Run it last, once every
file of the page is in SITE."""
import hashlib
import json
import os
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
WORKER = HERE / "sw.js"
PLACEHOLDER = "const OFFLINE = null;  // web/offline.py puts the list here"
OWN = {"sw.js", "offline.json"}


def version_files(site):
    files = []
    for path in sorted(site.rglob("*")):
        name = path.relative_to(site).as_posix()
        if (not path.is_file() or name in OWN or path.suffix in (".br", ".gz") or
                any(part.startswith(".") for part in path.relative_to(site).parts)):
            continue
        data = path.read_bytes()
        files.append({"path": name, "size": len(data),
                      "sha256": hashlib.sha256(data).hexdigest()})
    return files


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    site = pathlib.Path(sys.argv[1])
    code = WORKER.read_text(encoding="utf-8")
    if code.count(PLACEHOLDER) != 1:
        sys.exit(f"offline.py: {WORKER} has no line '{PLACEHOLDER}'")
    files = version_files(site)
    if not any(f["path"] == "index.html" for f in files):
        sys.exit(f"offline.py: {site} has no index.html")
    digest = hashlib.sha256(code.encode("utf-8"))
    for f in files:
        digest.update(f"{f['path']} {f['sha256']}\n".encode("utf-8"))
    offline = {"version": digest.hexdigest()[:16], "files": files}
    text = json.dumps(offline, indent=1)
    for name, content in (("offline.json", text + "\n"),
                          ("sw.js", code.replace(PLACEHOLDER, f"const OFFLINE = {text};"))):
        tmp = site / (name + ".tmp")
        tmp.write_text(content, encoding="utf-8")
        os.replace(tmp, site / name)
    total = sum(f["size"] for f in files)
    print(f"== web: offline version {offline['version']}: {len(files)} files, {total} bytes "
          f"(listed in {site / 'offline.json'})")


if __name__ == "__main__":
    main()
