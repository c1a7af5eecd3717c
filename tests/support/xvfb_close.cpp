// A close request to the windows on the test X server, sent the way a window
// manager's close button sends it (WM_DELETE_WINDOW). Kept apart from
// xvfb.cpp: Xlib's headers define names such as None and Status.
#include "support/xvfb.h"

#include <X11/Xlib.h>

bool xvfb_server::request_close() const
{
	if (name.empty()) return false;
	Display* d = XOpenDisplay(name.c_str());
	if (!d) return false;
	Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
	Atom delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
	Window root = DefaultRootWindow(d), parent = 0;
	Window* kids = nullptr;
	unsigned count = 0;
	int sent = 0;
	if (XQueryTree(d, root, &root, &parent, &kids, &count)) {
		for (unsigned i = 0; i < count; ++i) {
			Atom* list = nullptr;
			int n = 0;
			if (!XGetWMProtocols(d, kids[i], &list, &n)) continue;
			bool takes_it = false;
			for (int k = 0; k < n; ++k) takes_it = takes_it || list[k] == delete_window;
			XFree(list);
			if (!takes_it) continue;
			XEvent e = {};
			e.xclient.type = ClientMessage;
			e.xclient.window = kids[i];
			e.xclient.message_type = protocols;
			e.xclient.format = 32;
			e.xclient.data.l[0] = static_cast<long>(delete_window);
			e.xclient.data.l[1] = CurrentTime;
			sent += XSendEvent(d, kids[i], False, NoEventMask, &e) != 0;
		}
		if (kids) XFree(kids);
	}
	XSync(d, False);
	XCloseDisplay(d);
	return sent > 0;
}
