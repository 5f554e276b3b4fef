#!/usr/bin/env python3
"""The Debian packages a program is built from, with their licences, as JSON for the notices.

Usage: notices-debian.py [--exe FILE]... [--file FILE]...
  --exe   an executable or library: every shared library it needs (its NEEDED entries)
  --file  any installed file (a header, a font): the package that holds it

Each package's licence identifiers and texts come from its Debian copyright file; an identifier
whose text the file does not carry takes Debian's common licence text. A package whose licence
cannot be found ends the run with an error, so that nothing ships unlisted.
"""
import json
import os
import re
import subprocess
import sys

COMMON = "/usr/share/common-licenses"


def run(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


def needed(exe):
    out = run("readelf", "-d", exe)
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def library_paths():
    """soname -> path, the 64-bit entry of the linker's cache first."""
    paths = {}
    for line in run("ldconfig", "-p").splitlines():
        m = re.match(r"\s*(\S+) \(([^)]*)\) => (\S+)", line)
        if not m:
            continue
        name, arch, path = m.groups()
        if name not in paths or ("64" in arch and "64" not in paths[name][0]):
            paths[name] = (arch, path)
    return {name: path for name, (_, path) in paths.items()}


def owner(path):
    for candidate in (path, os.path.realpath(path)):
        try:
            out = run("dpkg", "-S", candidate)
        except subprocess.CalledProcessError:
            continue
        return out.splitlines()[0].split(":")[0].strip()
    raise SystemExit(f"notices: no Debian package holds {path}")


def version(pkg):
    return run("dpkg-query", "-W", "-f", "${Version}", pkg).strip()


def copyright_file(pkg):
    base = pkg.split(":")[0]
    path = f"/usr/share/doc/{base}/copyright"
    if not os.path.exists(path):
        # Packages built from one source can share the doc folder of another (a symlink).
        for line in run("dpkg", "-L", base).splitlines():
            if line.endswith("/copyright") and os.path.isfile(line):
                return line
        raise SystemExit(f"notices: {pkg} ships no copyright file")
    return path


def paragraphs(text):
    return [p for p in re.split(r"\n\s*\n", text) if p.strip()]


def field(par, name):
    m = re.search(rf"^{name}:[ \t]*(.*(?:\n[ \t].*)*)", par, re.M | re.I)
    return m.group(1) if m else None


# Identifiers whose common text goes by another name there.
COMMON_ALIASES = {"bsd-3-clause": "BSD", "bsd-3": "BSD", "lgpl-2.0": "LGPL-2", "gpl-2.0": "GPL-2", "gpl-3.0": "GPL-3",
                  "lgpl-3.0": "LGPL-3", "apache-2": "Apache-2.0", "mpl-2": "MPL-2.0"}


def common_text(ident):
    base = re.sub(r"\s+with\s+.*$", "", ident, flags=re.I).strip()
    base = re.sub(r"\+$|-or-later$|-only$", "", base)
    names = {n.lower(): n for n in os.listdir(COMMON)}
    name = names.get(base.lower()) or COMMON_ALIASES.get(base.lower())
    if name and os.path.isfile(os.path.join(COMMON, name)):
        return open(os.path.join(COMMON, name), encoding="utf-8", errors="replace").read()
    return None


def body(value):
    lines = value.split("\n")[1:]
    out = []
    for l in lines:
        l = l[1:] if l.startswith(" ") else l.lstrip("\t")
        out.append("" if l.strip() == "." else l)
    return "\n".join(out).strip()


def licences(pkg):
    """[(identifier, text)] of one package."""
    text = open(copyright_file(pkg), encoding="utf-8", errors="replace").read()
    if not re.match(r"Format:\s*\S*copyright-format", text):
        # Not machine-readable: the file itself is the licence statement.
        return [(f"{pkg.split(':')[0]} copyright", text.strip())]
    used, texts = [], {}
    for par in paragraphs(text):
        value = field(par, "License")
        if value is None:
            continue
        ident = value.split("\n")[0].strip()
        own = body(value)
        if field(par, "Files") is not None:
            for part in re.split(r"\s+or\s+|\s+and\s+|\s*,\s*", ident):
                part = part.strip("() ")
                if part and part not in used:
                    used.append(part)
        if own:
            texts.setdefault(ident, own)
    out = []
    for ident in used:
        t = texts.get(ident) or next((v for k, v in texts.items() if k.lower() == ident.lower()), None)
        t = t or common_text(ident)
        if not t:
            raise SystemExit(f"notices: {pkg} names the licence {ident} without its text")
        out.append((ident, t))
    if not out:
        raise SystemExit(f"notices: {pkg} names no licence")
    return out


def main(argv):
    exes, files = [], []
    it = iter(argv)
    for a in it:
        if a == "--exe":
            exes.append(next(it))
        elif a == "--file":
            files.append(next(it))
        else:
            raise SystemExit(f"notices: unknown argument {a}")
    paths = library_paths() if exes else {}
    pkgs = []
    for exe in exes:
        for so in needed(exe):
            if so not in paths:
                raise SystemExit(f"notices: {exe} needs {so}, which is not installed")
            pkgs.append(owner(paths[so]))
    pkgs += [owner(f) for f in files]
    seen, components, texts = set(), [], {}
    for pkg in pkgs:
        if pkg in seen:
            continue
        seen.add(pkg)
        found = licences(pkg)
        for ident, t in found:
            texts.setdefault(ident, t)
        components.append(
            {"name": pkg, "version": version(pkg), "license": " and ".join(i for i, _ in found)}
        )
    json.dump({"components": components, "licenses": texts}, sys.stdout, indent=1)


if __name__ == "__main__":
    main(sys.argv[1:])
