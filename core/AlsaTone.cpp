#include "core/AlsaTone.h"

#include <alsa/asoundlib.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace {
// ALSA prints its configuration complaints (no card, unknown device) on
// standard error; a missing sound device is an expected case here.
void QuietErrors(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsaOnce() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(QuietErrors); });
}
} // namespace

bool AlsaTone::Play(const std::string& device, int hz, int durationMs) {
    if (device.empty() || hz <= 0 || durationMs <= 0) return false;
    SilenceAlsaOnce();
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) return false;
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, SampleRate,
                           1, 100000) < 0) {
        snd_pcm_close(pcm);
        return false;
    }
    const std::size_t frames = static_cast<std::size_t>(SampleRate) * durationMs / 1000;
    std::vector<std::int16_t> samples(frames);
    // Square wave: the first half of each period high, the second low. The
    // phase is kept in whole samples times hz to avoid drift.
    constexpr std::int16_t Level = 8000;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::uint64_t phase = (static_cast<std::uint64_t>(i) * hz * 2 / SampleRate) % 2;
        samples[i] = phase == 0 ? Level : static_cast<std::int16_t>(-Level);
    }
    std::size_t done = 0;
    bool ok = true;
    while (done < frames) {
        const snd_pcm_sframes_t n = snd_pcm_writei(pcm, samples.data() + done, frames - done);
        if (n < 0) {
            if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) {
                ok = false;
                break;
            }
            continue;
        }
        done += static_cast<std::size_t>(n);
    }
    if (ok) snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
    return ok;
}
