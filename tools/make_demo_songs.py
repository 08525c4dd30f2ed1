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
    # name, bpm, bars, seed, midi format, lead-in bars (no beat markers: the runner's run-up)
    ("demo_warmup", 90, 24, 11, 1, 0),
    ("demo_stride", 110, 32, 23, 1, 0),
    ("demo_sprint", 128, 48, 37, 1, 0),
    ("demo_finale", 150, 64, 41, 1, 0),
    ("demo_solo", 100, 20, 53, 0, 0),
    ("long_haul", 120, 79, 61, 1, 1),
    ("marathon", 140, 84, 67, 1, 1),
    ("slow_burn", 72, 22, 71, 1, 1),
]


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


def compose(name, bpm, bars, seed, lead=0):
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
    for b in range(bars):
        if b % 8 == 7:
            pattern = [0, 2]  # a breather at the end of each section
        else:
            pattern = MARKER_PATTERNS[rng.randrange(len(MARKER_PATTERNS))]
        for beat in pattern:
            lane = (lane + rng.choice([1, 2, 3])) % len(MARKER_NOTES)
            if b < lead:
                continue
            beats.note(b * bar + int(beat * TPQ), 60, 15, MARKER_NOTES[lane], 1)

    return [conductor, drums, bass, harmony, melody, beats]


# The listening arrangement: General MIDI programs and registers.
KICK, SIDE_STICK, SNARE, CLAP, CLOSED_HAT, CRASH = 36, 37, 38, 39, 42, 49
LISTEN_PROGRAMS = {"Bass": 33, "Harmony": 89, "Melody": 11}  # finger bass, warm pad, vibraphone
LISTEN_SHIFT = {"Bass": -24, "Harmony": -24, "Melody": -24}  # C2, C4, C5 instead of the bands


def track_name(track):
    data = track.events[0][2]
    return data[3:].decode("utf-8")


def note_ons(track):
    return sorted(tick for tick, _, data in track.events
                  if data[0] & 0xF0 == 0x90 and data[2] > 0)


def retune(track, shift, program):
    """The same events with every note moved by `shift` semitones and the program replaced."""
    out = Track.__new__(Track)
    out.events = []
    for tick, order, data in track.events:
        kind = data[0] & 0xF0
        if kind in (0x80, 0x90):
            data = bytes([data[0], data[1] + shift, data[2]])
        elif kind == 0xC0:
            data = bytes([data[0], program])
        out.events.append((tick, order, data))
    return out


def listening(tracks, bars):
    """The arrangement for listening: same notes in time, musical registers, a drum kit whose
    accent (kick, clap, hi-hat at full velocity) lands exactly on every beat marker."""
    by_name = {track_name(t): t for t in tracks}
    conductor = tracks[0]
    markers = note_ons(by_name["Beats"])
    bar = 4 * TPQ

    kit = Track("Drum Kit")
    kit.add(0, [0xB9, 7, 112])
    marker_set = set(markers)
    for b in range(bars):
        t = b * bar
        if b % 8 == 0:
            kit.note(t, 60, 9, CRASH, 80)
        for eighth in range(8):
            tick = t + eighth * TPQ // 2
            if tick not in marker_set:
                kit.note(tick, 30, 9, CLOSED_HAT, 38)
        for beat in (1, 3):
            tick = t + beat * TPQ
            if tick not in marker_set:
                kit.note(tick, 60, 9, SIDE_STICK, 52)
    for tick in markers:
        kit.note(tick, 60, 9, KICK, 127)
        kit.note(tick, 60, 9, CLAP, 112)
        kit.note(tick, 30, 9, CLOSED_HAT, 100)

    # The hand drums stay, softer, under the kit.
    hand = Track.__new__(Track)
    hand.events = []
    for tick, order, data in by_name["Hand Drums"].events:
        if data[0] & 0xF0 == 0x90 and data[2] > 0:
            data = bytes([data[0], data[1], max(1, data[2] // 3)])
        hand.events.append((tick, order, data))

    parts = [retune(by_name[n], LISTEN_SHIFT[n], LISTEN_PROGRAMS[n])
             for n in ("Bass", "Harmony", "Melody")]
    return [conductor, kit, hand] + parts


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
    for name, bpm, bars, seed, midi_format, lead in SONGS:
        tracks = compose(name, bpm, bars, seed, lead)
        if args.listen:
            data = smf(listening(tracks, bars), 1)
        else:
            data = smf(tracks, midi_format)
        path = os.path.join(args.out, name + ".mid")
        with open(path, "wb") as f:
            f.write(data)
        print("%s  %d bpm  %d bars  %d bytes" % (path, bpm, bars, len(data)))


if __name__ == "__main__":
    main()
