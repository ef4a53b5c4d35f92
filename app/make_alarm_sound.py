#!/usr/bin/env python3
"""Writes the geofence alarm sound: a two-tone chime as 16-bit mono WAV.

Made at build time rather than committed, so the repository holds no binary
and the sound can be changed here.  Usage: make_alarm_sound.py OUTPUT.wav
"""
import math
import struct
import sys
import wave

RATE = 22050
TONES = (880.0, 660.0) * 3  # alternating, the pattern people read as an alarm
TONE_SECONDS = 0.18
FADE_SECONDS = 0.01  # no clicks at the tone edges
VOLUME = 0.6


def tone(frequency):
    count = int(RATE * TONE_SECONDS)
    fade = int(RATE * FADE_SECONDS)
    for i in range(count):
        edge = min(1.0, i / fade, (count - 1 - i) / fade)
        yield VOLUME * edge * math.sin(2 * math.pi * frequency * i / RATE)


def main():
    samples = [s for frequency in TONES for s in tone(frequency)]
    with wave.open(sys.argv[1], "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))


if __name__ == "__main__":
    main()
