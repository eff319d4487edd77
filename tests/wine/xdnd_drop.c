/* qb_xdnd_drop: drops files on the X window under a given root position,
 * the way a file manager does it (XDnD version 5, text/uri-list), so the
 * window tests can check what a real drop delivers to the program.
 *
 *   qb_xdnd_drop X Y /absolute/path/of/file [/another/path ...]
 *
 * Exit code 0 when the target accepted the drop and said it finished. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/time.h>

static Display *dpy;
static Window source, target;
static Atom a_aware, a_enter, a_position, a_status, a_drop, a_finished, a_selection,
    a_copy, a_urilist;
/* Holds the whole text/uri-list offer: one escaped file URI per path, each ending in CRLF. Being
   static, it starts empty, so the first entry is written at offset 0. */
static char uri[8192];

/* Blanks and other bytes outside the unreserved set are %-escaped, as file
 * managers do; the receiver must unescape them. */
static void make_uri(const char *path) {
  static const char keep[] = "/-_.~";
  /* Appends after the entries already built, so each path on the command line adds one line to the
     list. */
  char *out = uri + strlen(uri);
  if (out + 7 + 3 * strlen(path) + 3 > uri + sizeof uri) {
    fprintf(stderr, "qb_xdnd_drop: too many or too long paths\n");
    exit(2);
  }
  out += sprintf(out, "file://");
  for (const unsigned char *p = (const unsigned char *)path; *p; ++p) {
    if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
        strchr(keep, *p))
      *out++ = (char)*p;
    else
      out += sprintf(out, "%%%02X", *p);
  }
  strcpy(out, "\r\n");
}

/* XDnD puts the source window in data.l[0] of every message; the other four slots depend on the
   message type. */
static void send_to_target(Atom type, long l1, long l2, long l3, long l4) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.display = dpy;
  e.xclient.window = target;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)source;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(dpy, target, False, NoEventMask, &e);
  XFlush(dpy);
}

/* Only a text/uri-list request with a property gets the data. Any other request gets a reply with
   property None, which tells the requestor the conversion failed. */
static void answer_selection(XSelectionRequestEvent *req) {
  XEvent reply;
  memset(&reply, 0, sizeof reply);
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = req->requestor;
  reply.xselection.selection = req->selection;
  reply.xselection.target = req->target;
  reply.xselection.time = req->time;
  reply.xselection.property = None;
  if (req->target == a_urilist && req->property != None) {
    XChangeProperty(dpy, req->requestor, req->property, a_urilist, 8, PropModeReplace,
                    (unsigned char *)uri, (int)strlen(uri));
    reply.xselection.property = req->property;
  }
  XSendEvent(dpy, req->requestor, False, NoEventMask, &reply);
  XFlush(dpy);
}

/* Serves selection requests while waiting for one client message; 0 on timeout. */
static int wait_for(Atom type, XEvent *got, int seconds) {
  struct timeval end, now;
  gettimeofday(&end, NULL);
  end.tv_sec += seconds;
  for (;;) {
    /* Selection requests must be answered inside this loop. The program is single-threaded, and
       the target fetches the data between XdndDrop and XdndFinished. Without these answers, the
       target would wait for the data and never send XdndFinished. */
    while (XPending(dpy)) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (e.type == SelectionRequest) answer_selection(&e.xselectionrequest);
      else if (e.type == ClientMessage && e.xclient.message_type == type) {
        *got = e;
        return 1;
      }
    }
    gettimeofday(&now, NULL);
    if (now.tv_sec > end.tv_sec || (now.tv_sec == end.tv_sec && now.tv_usec >= end.tv_usec))
      return 0;
    int fd = ConnectionNumber(dpy);
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(fd, &fds);
    struct timeval step = {0, 100000};
    /* Sleeps until X traffic arrives or 100 ms pass. The deadline is therefore checked at least
       ten times a second, so a timeout ends at most about 0.1 s late. */
    select(fd + 1, &fds, NULL, NULL, &step);
  }
}

/* The topmost window under the point that announces XdndAware, searching down
 * from the root through the window manager's frames. */
static Window find_target(int x, int y, long *version) {
  Window w = DefaultRootWindow(dpy), child;
  int cx, cy;
  /* Each pass moves one level down to the child that contains the point. The loop ends when no
     child does, so the root itself is never tested for XdndAware. */
  while (XTranslateCoordinates(dpy, DefaultRootWindow(dpy), w, x, y, &cx, &cy, &child) &&
         child != None) {
    w = child;
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = NULL;
    /* XdndAware holds one ATOM-typed value: the XDnD version the window supports, which the caller
       limits. */
    if (XGetWindowProperty(dpy, w, a_aware, 0, 1, False, XA_ATOM, &type, &format, &n, &after,
                           &data) == Success && data && n == 1) {
      *version = *(Atom *)data;
      XFree(data);
      return w;
    }
    if (data) XFree(data);
  }
  return None;
}

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: qb_xdnd_drop X Y /absolute/path [/absolute/path ...]\n");
    return 2;
  }
  /* The URI is built from the path exactly as given, so a relative path would produce a wrong file
     URI. */
  for (int k = 3; k < argc; ++k) {
    if (argv[k][0] != '/') {
      fprintf(stderr, "qb_xdnd_drop: not an absolute path: %s\n", argv[k]);
      return 2;
    }
  }
  int x = atoi(argv[1]), y = atoi(argv[2]);
  dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "qb_xdnd_drop: cannot open display\n");
    return 1;
  }
  for (int k = 3; k < argc; ++k) make_uri(argv[k]);
  a_aware = XInternAtom(dpy, "XdndAware", False);
  a_enter = XInternAtom(dpy, "XdndEnter", False);
  a_position = XInternAtom(dpy, "XdndPosition", False);
  a_status = XInternAtom(dpy, "XdndStatus", False);
  a_drop = XInternAtom(dpy, "XdndDrop", False);
  a_finished = XInternAtom(dpy, "XdndFinished", False);
  a_selection = XInternAtom(dpy, "XdndSelection", False);
  a_copy = XInternAtom(dpy, "XdndActionCopy", False);
  a_urilist = XInternAtom(dpy, "text/uri-list", False);

  /* An unmapped 1x1 window placed off screen. It only gives this program an identity for messages
     and for selection ownership. */
  source = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, 0, 0);
  /* Ownership must be taken before XdndEnter, because the target converts XdndSelection to get the
     URIs. */
  XSetSelectionOwner(dpy, a_selection, source, CurrentTime);
  if (XGetSelectionOwner(dpy, a_selection) != source) {
    fprintf(stderr, "qb_xdnd_drop: cannot own XdndSelection\n");
    return 1;
  }
  long version = 0;
  target = find_target(x, y, &version);
  if (target == None) {
    fprintf(stderr, "qb_xdnd_drop: no XdndAware window at %d,%d\n", x, y);
    return 1;
  }
  /* This program speaks version 5, so a target announcing a higher version is addressed as version
     5. */
  if (version > 5) version = 5;
  printf("target window 0x%lx, XDnD version %ld, offering %s", (unsigned long)target, version, uri);

  XEvent reply;
  /* The version goes in the top byte of l[1]. With bit 0 clear, the type list fits in l[2..4];
     here it holds only text/uri-list. */
  send_to_target(a_enter, version << 24, (long)a_urilist, None, None);
  /* Root coordinates are packed with x in the high 16 bits and y in the low 16. For example,
     x=100, y=200 gives 0x006400C8. Copy is the action requested. */
  send_to_target(a_position, 0, ((long)x << 16) | (y & 0xFFFF), CurrentTime, (long)a_copy);
  if (!wait_for(a_status, &reply, 30)) {
    fprintf(stderr, "qb_xdnd_drop: no XdndStatus from the target\n");
    return 1;
  }
  /* Bit 0 of l[1] in XdndStatus is set when the target will accept a drop at this position. */
  if (!(reply.xclient.data.l[1] & 1)) {
    fprintf(stderr, "qb_xdnd_drop: the target refused the drop\n");
    send_to_target(XInternAtom(dpy, "XdndLeave", False), 0, 0, 0, 0);
    return 1;
  }
  /* After XdndDrop the target requests the selection. wait_for answers that request while it waits
     for XdndFinished. */
  send_to_target(a_drop, 0, CurrentTime, 0, 0);
  if (!wait_for(a_finished, &reply, 30)) {
    fprintf(stderr, "qb_xdnd_drop: no XdndFinished from the target\n");
    return 1;
  }
  printf("drop finished\n");
  XCloseDisplay(dpy);
  return 0;
}
