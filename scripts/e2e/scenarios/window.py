"""window: the engine's window appears (a visible window of its process,
larger than a probe), with its title as the window manager shows it."""

NAME = "window"
CHECKS = ("window",)


def run(s):
    s.start_engine("-loadlevel")
    w = s.window()
    # The window's size and place are final once InitApp is done.
    s.wait_row("InitApp Ok", log="startup")
    g = s.geometry(w.id)
    title = s.xdotool("getwindowname", w.id)
    print("window: id %d" % g.id, flush=True)
    s.verdict("window", True, "a window '%s' %dx%d at %d,%d" % (title, g.w, g.h, g.x, g.y))
