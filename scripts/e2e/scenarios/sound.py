"""sound: OpenAL Soft's "wave" driver records what the engine mixed, in two
runs of their own:
  - "engine" without -loadlevel plays the start-up logo video: its recording
    holds the video's 400 Hz tone, at least one and a half seconds of it;
  - "engine -loadlevel", its loading screen left with a click: the recording
    holds sound (the loading and level music, the level ambience: at least
    0.3 of its 50 ms windows sound) and a burst of broadband noise (the crack
    of the crate that the level's start trigger breaks, its row in the engine
    log): two 50 ms windows in a row loud in high frequencies.
The driver mixes in real time, so the game's test clock is kept from running
ahead of the wall clock (a video would end before its sound was played), and
a recording is judged only for what it holds: each run goes on until the row of the event that makes the sound is
in the log, then until the recording has grown by some seconds of sound
beyond it (the sound in flight is then in the file), whatever the machine's
speed.
"""

import os

import numpy as np

import harness

NAME = "sound"
CHECKS = ("sound",)
SCREEN = (800, 600)

RATE = 44100            # the driver's frames a second (harness: stereo, 16-bit)
FRAME_BYTES = 4
HEADER = 44             # the driver writes the sizes only when it closes
# Seconds of sound recorded past the event's row before the engine is stopped.
LOGO_TAIL, LEVEL_TAIL = 2.0, 3.0
BROKE_ROW = "test: level object 0 broke"
# Frames after the crack's row before the recording's growth is counted from
# (the game has played the sound by then).
AFTER_BROKE = 30
# The guard's last shot; the recording is judged from a little before its
# row (the recording may be a little behind the log) to some seconds past a
# row the script writes 30 turns later (the fire command runs some frames
# after the shot's row: by then the shot has been played, however slowly the
# game runs).
SHOT_ROW = "level script: the guard shoots at the crate, 3 of 3"
AFTER_SHOT_ROW = "level script: turn 4460 crate at"
SHOT_LEAD, SHOT_TAIL = 0.2, 2.0


def left_channel(path):
    """The recording's left channel as floats from -1 to 1."""
    try:
        with open(path, "rb") as f:
            data = f.read()[HEADER:]
    except OSError:
        return np.zeros(0)
    n = len(data) // FRAME_BYTES
    return np.frombuffer(data[:n * FRAME_BYTES], "<i2").reshape(n, 2)[:, 0].astype(np.float64) / 32768.0


def recorded_seconds(path):
    try:
        return max(0, os.path.getsize(path) - HEADER) / float(RATE * FRAME_BYTES)
    except OSError:
        return 0.0


def windows(samples, length):
    """(rms, sign changes a second) of each window of `length` samples."""
    n = len(samples) // length
    if n == 0:
        return np.zeros(0), np.zeros(0)
    w = samples[:n * length].reshape(n, length)
    rms = np.sqrt((w * w).mean(axis=1))
    signs = w < 0
    crossings = (signs[:, 1:] != signs[:, :-1]).sum(axis=1) * (RATE / float(length))
    return rms, crossings


def longest_run(flags):
    best = run = 0
    for f in flags:
        run = run + 1 if f else 0
        best = max(best, run)
    return best


def tone_seconds(samples):
    """The longest stretch of the logo's tone: 100 ms windows at a steady level
    with about 800 sign changes a second (a 400 Hz square wave)."""
    rms, crossings = windows(samples, RATE // 10)
    return longest_run((rms > 0.03) & (crossings >= 700) & (crossings <= 900)) / 10.0


def level_sound(samples):
    """(share of 50 ms windows that sound, broadband bursts): a burst is noise
    of two windows in a row at least (the crack is a quarter second of it).
    Noise is told by its high frequencies: the level of the recording's first
    difference (a high-pass filter that keeps white noise and damps a 400 Hz
    tone twenty-fold). The crack's reaches about 0.05; the music, the
    footsteps and the level's quiet ambience (about 0.009) stay under 0.02.
    A crossing rate would not do: the walkers' footsteps mixed under the
    crack halve it."""
    rms, _ = windows(samples, RATE // 20)
    if len(rms) == 0:
        return 0.0, 0
    high, _ = windows(np.diff(samples), RATE // 20)
    loud = float((rms > 0.005).mean())
    bursts = run = 0
    for noisy in high > 0.02:
        run = run + 1 if noisy else 0
        if run == 2:
            bursts += 1
    return loud, bursts


def wait_for_sound(s, path, seconds):
    """Until the recording holds `seconds` more than now (the engine running)."""
    target = recorded_seconds(path) + seconds
    engine = s.engine

    def grown():
        if not engine.running():
            raise harness.NotReached("not reached: %.1f s of recording (the engine ended with exit code %s)"
                                     % (target, engine.returncode()))
        return recorded_seconds(path) >= target
    s.until(grown, "a recording of %.1f s (%s)" % (target, path))


def logo_part(s):
    e = s.start_engine(tag="logo", sound="wave", realtime=True)
    wav = os.path.join(e.folder, "sound.wav")
    # The menu is built once the logo videos have played.
    s.wait_row("menu: built", log="engine")
    wait_for_sound(s, wav, LOGO_TAIL)
    e.stop()
    samples = left_channel(wav)
    tone = tone_seconds(samples)
    # The driver records in real time: the figures go to the scenario's log,
    # the verdict line says what was decided.
    print("sound: logo tone of %.1f s in %.1f s recorded" % (tone, len(samples) / RATE), flush=True)
    return tone >= 1.5, "the logo's tone for at least 1.5 s: %s" % ("yes" if tone >= 1.5 else "no")


def level_part(s):
    e = s.start_engine("-loadlevel", tag="level", sound="wave", realtime=True,
                       capture={"broke": "row+%d:%s" % (AFTER_BROKE, BROKE_ROW)})
    wav = os.path.join(e.folder, "sound.wav")
    s.leave_loading(s.window())
    broke = s.frame("broke")
    wait_for_sound(s, wav, LEVEL_TAIL)
    e.stop()
    samples = left_channel(wav)
    seconds = len(samples) / RATE
    loud, bursts = level_sound(samples)
    ok = seconds >= 1 and loud >= 0.3 and bursts >= 1
    print("sound: %.1f s recorded, %.0f%% of it sounding, %d broadband bursts" % (seconds, 100 * loud, bursts),
          flush=True)
    yn = lambda b: "yes" if b else "no"
    return ok, ("the level's recording sounds in at least 30%% of its 50 ms windows: %s; a broadband burst: %s "
                "(the crate's break row, then %.1f s recorded from turn %d on)"
                % (yn(seconds >= 1 and loud >= 0.3), yn(bursts >= 1), LEVEL_TAIL, broke.turn))


def shots_part(s):
    e = s.start_engine("-loadlevel", tag="shots", sound="wave", realtime=True)
    wav = os.path.join(e.folder, "sound.wav")
    s.leave_loading(s.window())
    s.wait_row(SHOT_ROW, log="engine")
    start = recorded_seconds(wav)
    s.wait_row(AFTER_SHOT_ROW, log="engine")
    wait_for_sound(s, wav, SHOT_TAIL)
    e.stop()
    samples = left_channel(wav)[int(max(0.0, start - SHOT_LEAD) * RATE):]
    _, bursts = level_sound(samples)
    print("sound: %.1f s recorded from %.1f s before the last shot's row, %d broadband bursts"
          % (len(samples) / RATE, SHOT_LEAD, bursts), flush=True)
    return bursts >= 1, "the guard's last shot heard (a broadband burst after its row): %s" % (
        "yes" if bursts >= 1 else "no")


def run(s):
    logo_ok, logo = logo_part(s)
    level_ok, level = level_part(s)
    shots_ok, shots = shots_part(s)
    s.verdict("sound", logo_ok and level_ok and shots_ok, "%s; %s; %s" % (level, shots, logo))
