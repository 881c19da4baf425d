#!/usr/bin/env python3
"""Records the answers a real GTK application gives to the AT-SPI calls the adapter makes, and
writes them as seeds of the atspi_replies fuzz target (its input format: a known-signature
index or a spelled-out signature, then the body as it travelled).

Run it inside the private session, which has the accessibility bus and no user data:
    scripts/test-session fuzz/record_atspi_replies.py [OUTPUT_FOLDER]
"""

import json
import os
import struct
import subprocess
import sys
import tempfile
import time

# The same list, in the same order, as kKnown in AtspiRepliesFuzz.cpp.
KNOWN = ["a((so)(so)(so)iiassusau)", "au", "as", "a(so)", "v", "u", "s", "(iiii)", "a{ss}"]
ACCESSIBLE = "org.a11y.atspi.Accessible"
PROPERTIES = "org.freedesktop.DBus.Properties"


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def a11y_address():
    out = run("dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
              "/org/a11y/bus", "org.a11y.Bus.GetAddress")
    return out.strip()


def call(address, dest, path, iface, member, *args):
    out = subprocess.run(["busctl", "--address=" + address, "--json=short", "call", dest, path,
                          iface, member, *args], capture_output=True, text=True)
    return json.loads(out.stdout) if out.returncode == 0 and out.stdout.strip() else None


def poll(what, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = what()
        if value:
            return value
        time.sleep(0.05)
    sys.exit("record_atspi_replies: gave up waiting")


def walk(address, name, limit=400):
    """Breadth first from the application: one element path per role met."""
    by_role = {}
    queue = ["/org/a11y/atspi/accessible/root"]
    seen = set(queue)
    while queue and len(seen) < limit:
        path = queue.pop(0)
        role = call(address, name, path, ACCESSIBLE, "GetRole")
        if role:
            by_role.setdefault(role["data"][0], path)
        kids = call(address, name, path, ACCESSIBLE, "GetChildren")
        for _, kid in kids["data"][0] if kids else []:
            if kid not in seen:
                seen.add(kid)
                queue.append(kid)
    return by_role


class Writer:
    """Little-endian D-Bus marshalling of the few types a cache answer holds."""

    def __init__(self):
        self.data = bytearray()

    def align(self, n):
        while len(self.data) % n:
            self.data.append(0)

    def u32(self, v):
        self.align(4)
        self.data += struct.pack("<I", v & 0xFFFFFFFF)

    def string(self, s):
        b = s.encode()
        self.u32(len(b))
        self.data += b + b"\0"

    def array(self, element_alignment, items, write):
        self.u32(0)
        length_at = len(self.data) - 4
        self.align(element_alignment)
        start = len(self.data)
        for item in items:
            write(item)
        struct.pack_into("<I", self.data, length_at, len(self.data) - start)


def cache_items(name, by_role):
    """A Cache.GetItems body, a((so)(so)(so)iiassusau), over the elements met."""
    w = Writer()
    paths = ["/org/a11y/atspi/accessible/root"] + [p for p in by_role.values()
                                                   if p != "/org/a11y/atspi/accessible/root"]
    roles = {p: r for r, p in by_role.items()}

    def ref(path):
        w.align(8)
        w.string(name)
        w.string(path)

    def item(index):
        path = paths[index]
        w.align(8)
        ref(path)
        ref("/org/a11y/atspi/accessible/root")
        ref(paths[0] if index else "/org/a11y/atspi/null")
        w.u32(index)
        w.u32(len(paths) - 1 if index == 0 else 0)
        w.array(4, ["org.a11y.atspi.Accessible", "org.a11y.atspi.Component"], w.string)
        w.string("element %d" % index)
        w.u32(roles.get(path, 75))
        w.string("")
        w.array(4, [1 << 25 | 1 << 30 | 1 << 8, 0], w.u32)

    w.array(8, range(len(paths)), item)
    return bytes(w.data)


def messages(stream):
    """Splits dbus-monitor's binary stream into (type, signature, body) of little-endian
    messages."""
    offset = 0
    while offset + 16 <= len(stream):
        endian, kind, _, _ = stream[offset:offset + 4]
        if endian != ord("l"):
            return
        body_len, _, fields_len = struct.unpack_from("<III", stream, offset + 4)
        fields_end = offset + 16 + fields_len
        body_start = offset + 16 + ((fields_len + 7) // 8) * 8
        signature = ""
        pos = offset + 16
        while pos < fields_end:
            pos = offset + ((pos - offset + 7) // 8) * 8
            code, sig_len = stream[pos], stream[pos + 1]
            sig = stream[pos + 2:pos + 2 + sig_len].decode()
            pos += 3 + sig_len
            if sig in ("s", "o"):
                pos = offset + ((pos - offset + 3) // 4) * 4
                (n,) = struct.unpack_from("<I", stream, pos)
                pos += 4 + n + 1
            elif sig == "g":
                n = stream[pos]
                if code == 8:
                    signature = stream[pos + 1:pos + 1 + n].decode()
                pos += 1 + n + 1
            elif sig == "u":
                pos = offset + ((pos - offset + 3) // 4) * 4
                pos += 4
            else:
                return
        yield kind, signature, stream[body_start:body_start + body_len]
        offset = body_start + body_len


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "corpus", "atspi_replies")
    address = a11y_address()
    app = subprocess.Popen(["gtk3-widget-factory"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    with tempfile.TemporaryDirectory() as tmp:
        stream_path = os.path.join(tmp, "stream")
        monitor = None
        try:
            def application():
                reply = call(address, "org.a11y.atspi.Registry",
                             "/org/a11y/atspi/accessible/root", ACCESSIBLE, "GetChildren")
                for ref in reply["data"][0] if reply else []:
                    kids = call(address, ref[0], ref[1], ACCESSIBLE, "GetChildren")
                    if kids and kids["data"][0]:
                        return ref[0]
                return None

            name = poll(application)
            by_role = walk(address, name)
            with open(stream_path, "wb") as stream:
                monitor = subprocess.Popen(["dbus-monitor", "--address", address, "--binary",
                                            "type='method_return'"], stdout=stream,
                                           stderr=subprocess.DEVNULL)
                # The monitor is listening once it has seen an answer.
                poll(lambda: call(address, name, "/org/a11y/atspi/accessible/root", ACCESSIBLE,
                                  "GetRole") and os.path.getsize(stream_path) > 0)
                # One element of each kind the adapter reads details of.
                for role, path in sorted(by_role.items())[:24]:
                    call(address, name, path, ACCESSIBLE, "GetState")
                    call(address, name, path, ACCESSIBLE, "GetRole")
                    call(address, name, path, ACCESSIBLE, "GetInterfaces")
                    call(address, name, path, ACCESSIBLE, "GetChildren")
                    call(address, name, path, ACCESSIBLE, "GetAttributes")
                    call(address, name, path, PROPERTIES, "Get", "ss", ACCESSIBLE, "Name")
                    call(address, name, path, PROPERTIES, "Get", "ss", ACCESSIBLE, "Description")
                    call(address, name, path, PROPERTIES, "Get", "ss", "org.a11y.atspi.Value",
                         "CurrentValue")
                    call(address, name, path, "org.a11y.atspi.Component", "GetExtents", "u", "0")
                    call(address, name, path, "org.a11y.atspi.Text", "GetText", "ii", "0", "-1")
                call(address, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                     ACCESSIBLE, "GetChildren")
                call(address, name, "/org/a11y/atspi/accessible/root",
                     "org.a11y.atspi.Application", "GetApplicationBusAddress")
                time.sleep(0.5)  # lets the monitor write the last answers out
        finally:
            if monitor:
                monitor.terminate()
                monitor.wait()
            app.terminate()
            app.wait()
        with open(stream_path, "rb") as stream:
            data = stream.read()
    os.makedirs(out_dir, exist_ok=True)
    seen = set()
    for kind, signature, body in messages(data):
        if kind != 2 or not signature or (signature, len(body)) in seen:
            continue
        seen.add((signature, len(body)))
        if signature in KNOWN:
            seed = bytes([KNOWN.index(signature)]) + body
        else:
            seed = bytes([255, len(signature)]) + signature.encode() + body
        label = "".join(c if c.isalnum() else "_" for c in signature)
        with open(os.path.join(out_dir, "gtk3_%s_%d" % (label, len(body))), "wb") as out:
            out.write(seed)
    # GTK 3 has no cache to ask; the cache answer Firefox gives is built from the elements met.
    with open(os.path.join(out_dir, "cache_items"), "wb") as out:
        out.write(bytes([0]) + cache_items(name, by_role))
    print("%d answers kept" % len(seen))


if __name__ == "__main__":
    main()
