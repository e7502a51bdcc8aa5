#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""systemd_mock.py UNIT... -- COMMAND [ARG...]: runs COMMAND with a private
system bus (DBUS_SYSTEM_BUS_ADDRESS) on which python3-dbusmock stands in
for systemd, serving each UNIT, given as
NAME=LOAD_STATE,ACTIVE_STATE,RESULT,EXEC_MAIN_STATUS,EXEC_MAIN_EXIT_USEC,
at the object path systemd gives it, with the properties of its Unit and
Service interfaces that systemd types so. Exits with COMMAND's status, or
77 where python3-dbusmock or dbus-daemon is missing."""
import shutil
import subprocess
import sys

try:
    import dbus
    import dbusmock
except ImportError as e:
    print("python3-dbusmock is not installed: %s" % e)
    sys.exit(77)

SYSTEMD = "org.freedesktop.systemd1"


def unit_path(name):
    """The unit's object path, as sd_bus_path_encode makes it."""
    return "/org/freedesktop/systemd1/unit/" + "".join(
        c if c.isascii() and c.isalnum() else "_%02x" % ord(c)
        for c in name)


def main():
    args = sys.argv[1:]
    split = args.index("--")
    units, command = args[:split], args[split + 1:]
    if shutil.which("dbus-daemon") is None:
        print("no dbus-daemon for a private bus")
        return 77
    dbusmock.DBusTestCase.start_system_bus()
    server = dbusmock.DBusTestCase.spawn_server(
        SYSTEMD, "/org/freedesktop/systemd1", SYSTEMD + ".Manager",
        system_bus=True, stdout=subprocess.DEVNULL)
    try:
        bus = dbusmock.DBusTestCase.get_dbus(system_bus=True)
        manager = dbus.Interface(
            bus.get_object(SYSTEMD, "/org/freedesktop/systemd1"),
            dbusmock.MOCK_IFACE)
        for unit in units:
            name, states = unit.split("=", 1)
            load, active, result, status, exited = states.split(",")
            path = unit_path(name)
            manager.AddObject(path, SYSTEMD + ".Unit", {
                "Id": name,
                "LoadState": load,
                "ActiveState": active,
            }, [])
            dbus.Interface(bus.get_object(SYSTEMD, path),
                           dbusmock.MOCK_IFACE).AddProperties(
                SYSTEMD + ".Service", {
                    "Result": result,
                    "ExecMainStatus": dbus.Int32(int(status)),
                    "ExecMainExitTimestamp": dbus.UInt64(int(exited)),
                })
        return subprocess.call(command)
    finally:
        server.terminate()
        server.wait()
        dbusmock.DBusTestCase.stop_dbus(
            dbusmock.DBusTestCase.system_bus_pid)


sys.exit(main())
