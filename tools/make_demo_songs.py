#!/usr/bin/env python3
"""Writes the demo songs as Standard MIDI Files (standard library only, deterministic).

Each song has hand drums, bass, melody and a harmony line, plus a "Beats" track whose notes mark
the beats a run is built on. The marker notes lie in the Easy band (72-76); every other note lies
in a band of another difficulty (60-64, 84-88, 96-102), because the note generator counts a note
that is in no band as Easy, and it would then show up among the beats.

The same composition is also written as an arrangement made for listening (--listen): the bands
would sound wrong (bass and drums at middle C, the melody two octaves up), so the listening MIDI
moves every part to its musical register, gives the drums an ordinary General MIDI kit on the
percussion channel, and turns every beat marker into an accent (kick, clap and hi-hat together)
at the marker's exact tick. The song's audio is rendered from that file (tools/render_demo_audio.sh).

Usage: tools/make_demo_songs.py [--out DIR]          content sources (default: assets/midi)
       tools/make_demo_songs.py --listen --out DIR   listening arrangements
       tools/make_demo_songs.py --list               the song names, one a line
"""

import argparse
import bisect
import os
import random
import struct

TPQ = 480  # ticks per quarter note

# Notes by band: SuperEasy 60-64 (drums, bass), Easy 72-76 (beat markers only),
# Normal 84-88 (harmony), Advanced 96-102 (melody).
HI_BONGO, LO_BONGO, MUTE_CONGA, OPEN_CONGA, LO_CONGA = 60, 61, 62, 63, 64
BASS_ROOTS = [60, 62, 64, 62]          # C D E D, one per bar
HARMONY = {60: [84, 88], 62: [86, 84], 64: [88, 86]}
MELODY_SCALE = [96, 98, 100, 102]      # C D E F#
MARKER_NOTES = [72, 73, 74, 75, 76]

# Marker rhythms, in beats within a 4/4 bar.
MARKER_PATTERNS = [
    [0, 1, 2, 3],
    [0, 1, 2, 3.5],
    [0, 1.5, 2, 3],
    [0, 2, 3],
    [0, 1, 2.5, 3],
]

SONGS = [
    # name, bpm, bars, seed, midi format, lead-in bars (no beat markers: the runner's run-up),
    # the gaps between two beat markers it chooses from (in beats). The songs' order in the
    # catalogue is their order of difficulty: wide gaps first, closer ones later.
    ("demo_warmup", 80, 26, 11, 1, 2, [2]),
    ("demo_stride", 104, 32, 23, 1, 1, [2, 2, 3, 2, 1.75]),
    ("demo_sprint", 120, 44, 37, 1, 1, [2, 2, 2.5, 2, 2, 1.75]),
    ("demo_finale", 132, 56, 41, 1, 1, [2, 2, 2.5, 2, 2, 2.5, 2, 1.75, 2, 2.5]),
    ("demo_solo", 112, 24, 53, 0, 1, [2, 2, 1.5]),
    ("long_haul", 124, 79, 61, 1, 1, [2, 2, 2.5, 2, 1.75]),
    ("marathon", 140, 84, 67, 1, 1, [2.5, 3, 2, 2.5]),
    ("slow_burn", 76, 26, 71, 1, 1, [1, 1.5, 1, 1]),
]

# Each song's own sound for listening: key (the tonic's pitch class), scale (semitones over the
# tonic), the chord of each bar (scale degrees from 0), bass, pad and lead programs, the groove of
# its drum kit, and the sound that marks its beats over the kick.
STYLES = {
    "demo_warmup": dict(tonic=7, scale=[0, 2, 4, 5, 7, 9, 11], chords=[0, 4, 5, 3],
                        bass=32, pad=89, lead=11, groove="straight", accent=39),  # G major
    "demo_stride": dict(tonic=2, scale=[0, 2, 3, 5, 7, 9, 10], chords=[0, 3, 6, 4],
                        bass=33, pad=48, lead=73, groove="swing", accent=38),     # D dorian
    "demo_sprint": dict(tonic=9, scale=[0, 2, 3, 5, 7, 8, 10], chords=[0, 5, 2, 6],
                        bass=38, pad=81, lead=80, groove="four", accent=39),      # A minor
    "demo_finale": dict(tonic=3, scale=[0, 2, 4, 5, 7, 9, 11], chords=[0, 5, 3, 4],
                        bass=34, pad=61, lead=56, groove="march", accent=38),     # E flat major
    "demo_solo": dict(tonic=4, scale=[0, 3, 5, 7, 10], chords=[0, 2, 3, 0],
                      bass=35, pad=0, lead=27, groove="shuffle", accent=37),      # E minor pentatonic
    "long_haul": dict(tonic=5, scale=[0, 2, 4, 5, 7, 9, 10], chords=[0, 6, 3, 0],
                      bass=33, pad=19, lead=22, groove="straight", accent=38),    # F mixolydian
    "marathon": dict(tonic=11, scale=[0, 2, 3, 5, 7, 8, 10], chords=[0, 3, 4, 0],
                     bass=39, pad=50, lead=81, groove="four", accent=39),         # B minor
    "slow_burn": dict(tonic=1, scale=[0, 1, 3, 5, 7, 8, 10], chords=[0, 1, 0, 6],
                      bass=43, pad=91, lead=71, groove="halftime", accent=38),    # C sharp phrygian
}


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def meta(kind, data):
    return bytes([0xFF, kind]) + vlq(len(data)) + data


def text_meta(kind, text):
    return meta(kind, text.encode("utf-8"))


class Track:
    """Events at absolute ticks; written in time order (stable), with running status."""

    def __init__(self, name):
        self.events = []  # (tick, order, bytes)
        self.add(0, text_meta(0x03, name))

    def add(self, tick, data):
        self.events.append((tick, len(self.events), bytes(data)))

    def note(self, tick, length, channel, note, velocity):
        self.add(tick, [0x90 | channel, note, velocity])
        # Half the note-offs are written as note-on with velocity 0, as many sequencers do.
        if note % 2:
            self.add(tick + length, [0x80 | channel, note, 0x40])
        else:
            self.add(tick + length, [0x90 | channel, note, 0])

    def chunk(self):
        events = sorted(self.events, key=lambda e: (e[0], e[1]))
        body = bytearray()
        last_tick = 0
        running = None
        for tick, _, data in events:
            body += vlq(tick - last_tick)
            last_tick = tick
            status = data[0]
            if status < 0xF0 and status == running:
                body += data[1:]
            else:
                body += data
            running = status if status < 0xF0 else None
        body += vlq(0) + meta(0x2F, b"")
        return b"MTrk" + struct.pack(">I", len(body)) + bytes(body)


def compose(name, bpm, bars, seed, lead=0, gaps=(1,)):
    rng = random.Random(seed)
    bar = 4 * TPQ
    end = bars * bar

    conductor = Track(name)
    conductor.add(0, meta(0x58, bytes([4, 2, 24, 8])))        # 4/4
    conductor.add(0, meta(0x59, bytes([0, 0])))               # C major
    conductor.add(0, meta(0x51, struct.pack(">I", 60000000 // bpm)[1:]))
    conductor.add(0, bytes([0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7]))  # GM reset
    for b in range(0, bars, 8):
        conductor.add(b * bar, text_meta(0x06, "Section %d" % (b // 8 + 1)))

    drums = Track("Hand Drums")
    drums.add(0, [0xB9, 7, 100])
    for b in range(bars):
        t = b * bar
        for beat in range(4):
            drums.note(t + beat * TPQ, 60, 9, LO_CONGA if beat % 2 == 0 else OPEN_CONGA, 110)
            drums.note(t + beat * TPQ + TPQ // 2, 40, 9, rng.choice([HI_BONGO, LO_BONGO]), 70)
        if b % 4 == 3:
            drums.note(t + 3 * TPQ + 3 * TPQ // 4, 40, 9, MUTE_CONGA, 90)

    bass = Track("Bass")
    bass.add(0, [0xC0, 38])                                   # Synth Bass 1
    bass.add(0, [0xB0, 10, 54])
    for b in range(bars):
        root = BASS_ROOTS[b % len(BASS_ROOTS)]
        t = b * bar
        bass.note(t, TPQ + TPQ // 2, 0, root, 100)
        bass.note(t + 2 * TPQ, TPQ // 2, 0, root, 90)
        bass.note(t + 3 * TPQ, TPQ // 2, 0, root + (2 if root < 64 else -2), 90)

    harmony = Track("Harmony")
    harmony.add(0, [0xC1, 88])                                # Pad 1
    for b in range(bars):
        root = BASS_ROOTS[b % len(BASS_ROOTS)]
        for k, n in enumerate(HARMONY[root]):
            harmony.note(b * bar + k * 2 * TPQ, 2 * TPQ - 20, 1, n, 60)

    melody = Track("Melody")
    melody.add(0, [0xC2, 11])                                 # Vibraphone
    melody.add(0, text_meta(0x04, "Vibraphone"))
    t = 0
    step = TPQ // 2
    idx = 1
    while t < end:
        if rng.random() < 0.2:
            t += step
            continue
        length = step * rng.choice([1, 1, 1, 2, 3])
        idx = max(0, min(len(MELODY_SCALE) - 1, idx + rng.choice([-1, 0, 1])))
        length = min(length, end - t)
        melody.note(t, length - 10, 2, MELODY_SCALE[idx], rng.randint(80, 110))
        if length >= 3 * step:
            # A small bend up and back on long notes.
            melody.add(t + step, [0xE2, 0x00, 0x50])
            melody.add(t + 2 * step, [0xE2, 0x00, 0x40])
        t += length

    beats = Track("Beats")
    lane = 0
    at = lead * 4.0  # in beats
    while at < bars * 4 - 1:
        b = int(at // 4)
        lane = (lane + rng.choice([1, 2, 3])) % len(MARKER_NOTES)
        beats.note(int(at * TPQ), 60, 15, MARKER_NOTES[lane], 1)
        gap = rng.choice(gaps)
        if b % 8 == 7 and int((at + gap) // 4) != b:
            gap = max(gap, 3)  # a breather at the end of each section
        at += gap

    return [conductor, drums, bass, harmony, melody, beats]


# The listening arrangement: General MIDI programs and registers.
KICK, SIDE_STICK, SNARE, CLAP, CLOSED_HAT, CRASH = 36, 37, 38, 39, 42, 49


def track_name(track):
    data = track.events[0][2]
    return data[3:].decode("utf-8")


def note_ons(track):
    return sorted(tick for tick, _, data in track.events
                  if data[0] & 0xF0 == 0x90 and data[2] > 0)


def groove_hits(groove, bar_tick):
    """The kit's own pattern in one bar: (tick, note, velocity, length)."""
    q, e = TPQ, TPQ // 2
    hits = []
    if groove == "swing":  # swung eighths on the ride, cross-stick on 2 and 4
        for beat in range(4):
            hits += [(beat * q, 51, 46, 30), (beat * q + 2 * q // 3, 51, 30, 30)]
        hits += [(q, SIDE_STICK, 50, 60), (3 * q, SIDE_STICK, 50, 60)]
    elif groove == "four":  # four on the floor with open hats on the off-beats
        for beat in range(4):
            hits += [(beat * q, KICK, 96, 60), (beat * q + e, 46, 26, 40)]
    elif groove == "march":  # snare rolls of sixteenths on 4, toms on 2
        hits += [(q, 45, 60, 60)] + [(3 * q + k * q // 4, SNARE, 20 + 4 * k, 30) for k in range(4)]
        for beat in range(4):
            hits.append((beat * q, CLOSED_HAT, 40, 30))
    elif groove == "shuffle":  # a shuffle on the hats, ghost snares
        for beat in range(4):
            hits += [(beat * q, CLOSED_HAT, 40, 30), (beat * q + 2 * q // 3, CLOSED_HAT, 28, 30)]
        hits += [(q + 2 * q // 3, SNARE, 24, 30), (3 * q + 2 * q // 3, SNARE, 24, 30)]
    elif groove == "halftime":  # a slow heavy back-beat on 3, a crash-ride wash
        hits += [(2 * q, SNARE, 58, 60)] + [(beat * q, 59, 30, 60) for beat in range(4)]
    else:  # straight eighths on the hats, cross-stick on 2 and 4
        for eighth in range(8):
            hits.append((eighth * e, CLOSED_HAT, 38, 30))
        hits += [(q, SIDE_STICK, 52, 60), (3 * q, SIDE_STICK, 52, 60)]
    return [(bar_tick + t, n, v, l) for t, n, v, l in hits]


def note_in_key(style, degree, octave):
    scale = style["scale"]
    octave += degree // len(scale)
    return 12 * octave + style["tonic"] + scale[degree % len(scale)]


def listening(name, tracks, bars):
    """The arrangement for listening: the same bars and beat markers, voiced in the song's own
    key, instruments and groove; a kick with the song's accent sound (at full velocity) lands
    exactly on every beat marker, and nothing of the kit plays near a marker but that accent."""
    style = STYLES[name]
    by_name = {track_name(t): t for t in tracks}
    conductor = tracks[0]
    markers = note_ons(by_name["Beats"])
    bar = 4 * TPQ
    near = TPQ // 6  # the kit's own hits keep this far from a marker's accent

    kit = Track("Drum Kit")
    kit.add(0, [0xB9, 7, 112])
    marker_ticks = sorted(markers)

    def clear_of_markers(tick):
        i = bisect.bisect_left(marker_ticks, tick - near)
        return i >= len(marker_ticks) or marker_ticks[i] > tick + near

    for b in range(bars):
        t = b * bar
        if b % 8 == 0 and clear_of_markers(t):
            kit.note(t, 60, 9, CRASH, 70)
        for tick, note, velocity, length in groove_hits(style["groove"], t):
            if clear_of_markers(tick):
                kit.note(tick, length, 9, note, velocity)
    for tick in markers:
        kit.note(tick, 60, 9, KICK, 127)
        kit.note(tick, 60, 9, style["accent"], 112)
        kit.note(tick, 30, 9, CLOSED_HAT, 96)

    # Bass, pad and lead in the song's key: the bass walks the bar's chord where the content
    # bass plays, the pad holds the chord, the lead takes the content melody's steps as degrees.
    chords = style["chords"]
    degree_of_band = {96: 0, 98: 1, 100: 2, 102: 4}
    bass = Track("Bass")
    bass.add(0, [0xC0, style["bass"]])
    bass.add(0, [0xB0, 10, 54])
    for tick, order, data in by_name["Bass"].events:
        if data[0] & 0xF0 == 0x90 and data[2] > 0:
            root = chords[(tick // bar) % len(chords)]
            step = 0 if data[1] in (60, 62, 64) and tick % bar == 0 else (4 if tick % bar else 0)
            length = next((t2 - tick for t2, _, d2 in by_name["Bass"].events
                           if t2 > tick and d2[1] == data[1] and (d2[0] & 0xF0 == 0x80 or d2[2] == 0)),
                          TPQ // 2)
            bass.note(tick, length, 0, note_in_key(style, root + step, 2), data[2])
    pad = Track("Harmony")
    pad.add(0, [0xC1, style["pad"]])
    for b in range(bars):
        root = chords[b % len(chords)]
        for k in (0, 2, 4):
            pad.note(b * bar, bar - 20, 1, note_in_key(style, root + k, 4), 52)
    lead = Track("Melody")
    lead.add(0, [0xC2, style["lead"]])
    for tick, order, data in by_name["Melody"].events:
        kind = data[0] & 0xF0
        if kind in (0x80, 0x90) and data[1] in degree_of_band:
            note = note_in_key(style, degree_of_band[data[1]], 5)
            lead.add(tick, bytes([0x90 | 2 if kind == 0x90 else 0x80 | 2, note, data[2]]))
        elif kind == 0xE0:
            lead.add(tick, data)
    return [conductor, kit, bass, pad, lead]


def smf(tracks, midi_format):
    if midi_format == 0:
        merged = Track.__new__(Track)
        merged.events = []
        for track in tracks:
            for tick, _, data in track.events:
                merged.events.append((tick, len(merged.events), data))
        tracks = [merged]
    header = b"MThd" + struct.pack(">IHHH", 6, midi_format, len(tracks), TPQ)
    return header + b"".join(t.chunk() for t in tracks)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "assets", "midi"))
    parser.add_argument("--listen", action="store_true", help="write the listening arrangements")
    parser.add_argument("--list", action="store_true", help="print the song names and stop")
    args = parser.parse_args()
    if args.list:
        for song in SONGS:
            print(song[0])
        return
    os.makedirs(args.out, exist_ok=True)
    for name, bpm, bars, seed, midi_format, lead, gaps in SONGS:
        tracks = compose(name, bpm, bars, seed, lead, gaps)
        if args.listen:
            data = smf(listening(name, tracks, bars), 1)
        else:
            data = smf(tracks, midi_format)
        path = os.path.join(args.out, name + ".mid")
        with open(path, "wb") as f:
            f.write(data)
        print("%s  %d bpm  %d bars  %d bytes" % (path, bpm, bars, len(data)))


if __name__ == "__main__":
    main()
