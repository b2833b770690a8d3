#!/usr/bin/env python3
"""Checks every served column of mibVariableTable against the MIB modules:
its OID must resolve, through snmptranslate with the standard and the
private modules, to the same name, its type must agree with the object's
SYNTAX, and its access with the MAX-ACCESS.

usage: check_mib_table.py DUMP_PROGRAM STANDARD_MIB_DIR PRIVATE_MIB_DIR
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_common as e2e  # noqa: E402

# SNMP type tag -> base syntaxes snmptranslate may print for it.
TYPE_SYNTAX = {
    0x02: ("INTEGER", "Integer32"),
    0x04: ("OCTET STRING",),
    0x06: ("OBJECT IDENTIFIER",),
    0x41: ("Counter32",),
    0x42: ("Gauge32", "Unsigned32"),
    0x43: ("TimeTicks",),
}
ACCESS = {0x20: "read-only", 0x21: "read-write"}


def describe(env, mib_path, oids):
    """snmptranslate -Td of many OIDs; returns {oid: (name, syntax, access)}."""
    out = {}
    for oid in oids:
        r = subprocess.run(["snmptranslate", "-M", mib_path, "-m", "ALL", "-Td", "-OS", oid],
                           capture_output=True, text=True, env=env)
        if r.returncode != 0:
            out[oid] = (None, None, r.stderr.strip())
            continue
        lines = r.stdout.splitlines()
        name = lines[0].split("::")[-1] if lines else None
        syntax = access = None
        for line in lines:
            s = line.strip()
            if s.startswith("SYNTAX"):
                syntax = s[len("SYNTAX"):].strip()
            elif s.startswith("MAX-ACCESS"):
                access = s[len("MAX-ACCESS"):].strip()
        out[oid] = (name, syntax, access)
    return out


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    e2e.require_tools("snmptranslate")
    dump, std_dir, private_dir = sys.argv[1:]
    rows = subprocess.run([dump], capture_output=True, text=True, check=True).stdout.split("\n")
    entries = [r.split() for r in rows if r.strip()]
    if len(entries) != 237:
        print(f"mibVariableTable has {len(entries)} entries, 237 expected")
        return 1
    with tempfile.TemporaryDirectory(prefix="qs-mibcheck-") as tmp:
        env = dict(os.environ, SNMP_PERSISTENT_DIR=tmp, SNMPCONFPATH=tmp, MIBS="")
        info = describe(env, std_dir + ":" + private_dir, [e[1] for e in entries])
    faults = []
    for name, oid, type_hex, access_hex in entries:
        got_name, syntax, access = info[oid]
        if got_name != name:
            faults.append(f"{oid}: table says {name}, the MIB says {got_name}")
            continue
        allowed = TYPE_SYNTAX.get(int(type_hex, 16), ())
        if syntax is None or not any(syntax == a or syntax.startswith(a + " ") or syntax.startswith(a + "(")
                                     or syntax.startswith(a + " {") for a in allowed):
            faults.append(f"{name}: type {type_hex} but SYNTAX {syntax}")
        if access != ACCESS.get(int(access_hex, 16)):
            faults.append(f"{name}: access {access_hex} but MAX-ACCESS {access}")
    for f in faults:
        print(f)
    print(f"{len(entries)} columns checked, {len(faults)} disagreement(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
