"""Presses keys on the X server (DISPLAY) through the XTest extension, as a keyboard would.
Usage: xkeys.py KEYSYM...  (X key names: slash, Return, Escape, ...)"""
import ctypes
import sys
import time

x = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XStringToKeysym.restype = ctypes.c_ulong
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
display = x.XOpenDisplay(None)
if not display:
    sys.exit("xkeys: cannot open the display")
for name in sys.argv[1:]:
    code = x.XKeysymToKeycode(display, x.XStringToKeysym(name.encode()))
    if not code:
        sys.exit(f"xkeys: no key for {name}")
    xtst.XTestFakeKeyEvent(display, code, 1, 0)
    xtst.XTestFakeKeyEvent(display, code, 0, 0)
    x.XFlush(display)
    time.sleep(0.05)
x.XCloseDisplay(display)
