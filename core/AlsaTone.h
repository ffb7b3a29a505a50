#pragma once

#include <string>

// Plays a square-wave tone on an ALSA playback device ("default", "hw:0",
// or a plugin string such as "file:'/tmp/tone.raw'" that captures the
// samples). Mono, signed 16-bit little endian, SampleRate frames per second.
class AlsaTone {
public:
    static constexpr unsigned SampleRate = 48000;

    // False when the device cannot be opened or configured; then nothing was
    // played. Returns once the samples have been handed over and drained.
    static bool Play(const std::string& device, int hz, int durationMs);
};
