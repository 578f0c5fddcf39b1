"""A saved game's round trip, judged on what the engine logged and drew.

In test mode a save logs the state it took ("test: saved state ..." rows,
ending with "test: saved state end, save N") and a load the state it gave
back ("test: loaded state ...", ending "... end, load N"): every entity's
place, direction, health, behaviour, animation and whether it is drawn; every
physics body's pose and the joints between them; the level objects; digests
of the script variables, AI markers and in-game interface; the widgets as a
player sees them; the hero state. The two lists must be the same row for row.

The frames: the first frame drawn after the save (captured "row+1" of its end
row) and the first drawn after the load. What the saved game does not hold
is left out of the comparison and named in the verdict (NOT_SAVED); what a
player sees of the rest is judged: each person's colour in the same place
and in the same amount, and the edges of the level objects' parts of the
view in the same places.
"""

import numpy as np

from harness import crop, gray, mask

# What may differ between the two frames, because no saved file holds it.
NOT_SAVED = (
    "particles in flight (the torch's fire and smoke, sparks): an emitter keeps only its on and state bytes",
    "the texts of list box rows and of static texts a script set: the widget file keeps a text's file and line",
    "the message line and the dialog line's text (\"Game saved\", the level's first line)",
    "the interface's level clock, which starts again at a load",
    "the mouse cursor, moved by the player between the save and the load",
)


def state_rows(rows, when, number):
    """The rows (text after "test: WHEN state ") of save or load `number`."""
    end = "test: %s state end, %s %d" % (when, "save" if when == "saved" else "load", number)
    prefix = "test: %s state " % when
    try:
        stop = rows.index(end)
    except ValueError:
        return None
    start = max([i for i, t in enumerate(rows[:stop]) if t.startswith(prefix + "end")], default=-1) + 1
    return [t[len(prefix):] for t in rows[start:stop] if t.startswith(prefix)]


def differences(saved, loaded):
    """The rows that differ, as 'saved -> loaded' texts."""
    if saved is None or loaded is None:
        return ["no rows (saved %s, loaded %s)" % (saved is not None, loaded is not None)]
    out = ["%s -> %s" % (a, b) for a, b in zip(saved, loaded) if a != b]
    for extra in saved[len(loaded):]:
        out.append("%s -> missing" % extra)
    for extra in loaded[len(saved):]:
        out.append("missing -> %s" % extra)
    return out


def colour_at(img, rule, box):
    """(pixel count, centre x, centre y) of a colour inside the box."""
    m = crop(mask(img, rule), box)
    ys, xs = np.nonzero(m)
    if not len(xs):
        return 0, None, None
    return len(xs), float(xs.mean()) + box[0], float(ys.mean()) + box[1]


def persons_match(saved, loaded, colours, box, k):
    """Each person colour in the same amount (within 15 %) and place (within
    4 pixels of a 640 wide view, scaled by k): (all ok, detail)."""
    ok, parts = True, []
    for name, rule in colours:
        n0, x0, y0 = colour_at(saved, rule, box)
        n1, x1, y1 = colour_at(loaded, rule, box)
        # A colour seen in neither frame (a person burnt black) is the same.
        near = (n0 == n1 == 0) or (None not in (x0, x1) and np.hypot(x1 - x0, y1 - y0) <= 4 * k)
        amount = abs(n1 - n0) <= 0.15 * n0
        ok = ok and near and amount
        parts.append("%s %d px at %s, then %d px at %s" % (
            name, n0, "(%.0f, %.0f)" % (x0, y0) if x0 is not None else "nowhere", n1,
            "(%.0f, %.0f)" % (x1, y1) if x1 is not None else "nowhere"))
    return ok, "; ".join(parts)


def _edges(img, box, level=0.08):
    g = gray(crop(img, box))
    gx = np.abs(np.diff(g, axis=1))[:-1, :]
    gy = np.abs(np.diff(g, axis=0))[:, :-1]
    return (gx + gy) > level


def _grow(m, steps=2):
    for _ in range(steps):
        o = m.copy()
        o[1:, :] |= m[:-1, :]
        o[:-1, :] |= m[1:, :]
        o[:, 1:] |= m[:, :-1]
        o[:, :-1] |= m[:, 1:]
        m = o
    return m


def edges_agree(a, b, box):
    """The share of each frame's edge pixels in the box that lie within two
    pixels of an edge of the other (the smaller of the two): the outlines of
    what stands there, whatever light falls on it."""
    ea, eb = _edges(a, box), _edges(b, box)
    if not ea.any() or not eb.any():
        return 0.0
    return float(min((ea & _grow(eb)).sum() / ea.sum(), (eb & _grow(ea)).sum() / eb.sum()))


def judge(s, check, saved, loaded, save_number, load_number, persons, view, objects, least=0.85):
    """The verdict of one round trip: saved and loaded are the captured
    first frames after save `save_number` and load `load_number`; persons
    (name, colour rule), view and objects (name, box) are given for a
    640 x 480 view and scaled to the frames."""
    rows = s.rows("engine")
    before, after = state_rows(rows, "saved", save_number), state_rows(rows, "loaded", load_number)
    differ = differences(before, after)
    k = saved.img.shape[1] / 640.0
    scaled = lambda box: tuple(int(round(v * k)) for v in box)
    people_ok, people = persons_match(saved.img, loaded.img, persons, scaled(view), k)
    agree = [(name, edges_agree(saved.img, loaded.img, scaled(box))) for name, box in objects]
    objects_ok = all(a >= least for _, a in agree)
    s.verdict(check, before is not None and not differ and people_ok and objects_ok,
              "save %d: %d state rows, load %d: %s; %s; frames at turns %s (after the save) and %s (after the "
              "load): %s; outlines in place (at least %.2f): %s; not held by a saved game, so not compared: %s"
              % (save_number, len(before) if before is not None else 0, load_number,
                 "%d rows" % len(after) if after is not None else "no rows",
                 "all the same" if not differ else "differing: " + " | ".join(differ[:8]),
                 saved.turn, loaded.turn, people, least,
                 ", ".join("%s %.3f" % a for a in agree), "; ".join(NOT_SAVED)))
