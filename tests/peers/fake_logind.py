#!/usr/bin/python3
"""Stand-in for logind and the desktop screen saver on a private bus.

Usage: fake_logind.py <bus address>
Owns org.freedesktop.login1 and org.freedesktop.ScreenSaver. Reads commands from stdin, one per
line: "sleep" / "resume" (Manager.PrepareForSleep true / false), "lock" (Session.Lock of the
caller's session), "lock-other" (Lock of another session), "spoof" (PrepareForSleep sent by a
connection that does not own the logind name), "quit". Writes "READY" once the names are owned,
"DONE <command>" after each command, "INHIBIT <app>|<reason>|<cookie>" and
"UNINHIBIT <cookie>" for the screen-saver calls, and "TERMINATE <session path>" for a
Session.Terminate call.
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MANAGER = "org.freedesktop.login1.Manager"
SESSION = "org.freedesktop.login1.Session"
SCREENSAVER = "org.freedesktop.ScreenSaver"
OWN_SESSION = "/org/freedesktop/login1/session/_31"
OTHER_SESSION = "/org/freedesktop/login1/session/_32"


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class Manager(dbus.service.Object):
    @dbus.service.method(MANAGER, in_signature="u", out_signature="o")
    def GetSessionByPID(self, pid):
        return dbus.ObjectPath(OWN_SESSION)

    @dbus.service.method(MANAGER, in_signature="s", out_signature="o")
    def GetSession(self, session_id):
        return dbus.ObjectPath(OWN_SESSION)

    @dbus.service.signal(MANAGER, signature="b")
    def PrepareForSleep(self, start):
        pass


class Session(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.path = path

    @dbus.service.signal(SESSION, signature="")
    def Lock(self):
        pass

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Terminate(self):
        say("TERMINATE " + self.path)


class ScreenSaver(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.next_cookie = 41

    @dbus.service.method(SCREENSAVER, in_signature="ss", out_signature="u")
    def Inhibit(self, app, reason):
        self.next_cookie += 1
        say("INHIBIT %s|%s|%d" % (app, reason, self.next_cookie))
        return dbus.UInt32(self.next_cookie)

    @dbus.service.method(SCREENSAVER, in_signature="u", out_signature="")
    def UnInhibit(self, cookie):
        say("UNINHIBIT %d" % cookie)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    address = sys.argv[1]
    bus = dbus.bus.BusConnection(address)
    names = [dbus.service.BusName("org.freedesktop.login1", bus),
             dbus.service.BusName("org.freedesktop.ScreenSaver", bus)]
    manager = Manager(bus, "/org/freedesktop/login1")
    own = Session(bus, OWN_SESSION)
    other = Session(bus, OTHER_SESSION)
    ScreenSaver(bus, "/org/freedesktop/ScreenSaver")
    intruder_bus = dbus.bus.BusConnection(address)
    intruder = Manager(intruder_bus, "/org/freedesktop/login1")
    loop = GLib.MainLoop()

    def on_input(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        command = line.strip()
        if command == "sleep":
            manager.PrepareForSleep(True)
        elif command == "resume":
            manager.PrepareForSleep(False)
        elif command == "lock":
            own.Lock()
        elif command == "lock-other":
            other.Lock()
        elif command == "spoof":
            intruder.PrepareForSleep(True)
        elif command == "quit":
            loop.quit()
            return False
        bus.flush()
        intruder_bus.flush()
        say("DONE " + command)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    say("READY")
    loop.run()
    del names


if __name__ == "__main__":
    main()
