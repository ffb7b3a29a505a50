/*
 * Tests tone output by playing tones into an ALSA file device that writes raw samples to a path,
 * then reading the samples back to check their count and frequency. The host tests check that Tone
 * waits the full duration with a capture device, an unknown device or none, and plays nothing with
 * no-delay set. A machine test checks that the CALL 0005h beep service picks its pitch from C.
 */
#include "MachineTestSupport.h"
#include "core/AlsaTone.h"
#include "core/DefaultKitHost.h"
#include "core/Machine.h"

#include "KitTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
// Treats the captured bytes as native 16-bit samples. An odd trailing byte is dropped by the
// division.
std::vector<std::int16_t> Samples(const std::string& path) {
    const std::string raw = kittest::ReadFile(path);
    std::vector<std::int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

// Frequency from the sign changes of the captured samples.
double Frequency(const std::vector<std::int16_t>& samples) {
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    const double seconds = static_cast<double>(samples.size()) / AlsaTone::SampleRate;
    // A tone crosses zero twice per period, so 150 crossings in 0.075 s give 150 / 2 / 0.075 =
    // 1000 Hz.
    return crossings / 2.0 / seconds;
}

std::string FileDevice(const std::string& path) {
    // Quotes the path so the device string holds it as one argument.
    return "file:'" + path + "'";
}
} // namespace

TEST(Tone, CapturedSamplesHaveTheFrequencyAndDuration) {
    kittest::TempDir dir;
    struct Case {
        int hz, ms;
    };
    for (const Case c : {Case{1000, 75}, Case{2000, 75}, Case{440, 40}}) {
        const auto path = dir / ("tone" + std::to_string(c.hz) + ".raw");
        ASSERT_TRUE(AlsaTone::Play(FileDevice(path), c.hz, c.ms)) << c.hz;
        const auto samples = Samples(path);
        // The count is exact, for example 75 ms gives SampleRate * 75 / 1000 samples.
        EXPECT_EQ(samples.size(), AlsaTone::SampleRate * c.ms / 1000) << c.hz;
        // The frequency is allowed to be off by up to 3 percent of the requested one.
        EXPECT_NEAR(Frequency(samples), c.hz, c.hz * 0.03) << c.hz;
    }
}

TEST(Tone, HostToneLastsTheFullDurationWithOrWithoutDevice) {
    kittest::TempDir dir;
    DefaultKitHost host;
    // A capture device returns at once; no device at all is a silent wait.
    for (const std::string& device :
         {FileDevice(dir / "t.raw"), std::string("orvanta_no_such_pcm"), std::string()}) {
        host.SetToneDevice(device);
        const auto start = std::chrono::steady_clock::now();
        host.Tone(1000, 60);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60))
            << device;
    }
    // Play reports failure on the unknown device, yet the host's Tone above still waited the full
    // time.
    EXPECT_FALSE(AlsaTone::Play("orvanta_no_such_pcm", 1000, 10));
}

TEST(Tone, NoDelayHostPlaysNothing) {
    kittest::TempDir dir;
    DefaultKitHost host;
    host.SetNoDelay(true);
    host.SetToneDevice(FileDevice(dir / "t.raw"));
    host.Tone(1000, 75);
    // With no-delay set, the capture file is never even created.
    EXPECT_FALSE(std::filesystem::exists(dir / "t.raw"));
}

TEST(Tone, BeepServicePlaysOnTheConfiguredDevice) {
    kittest::TempDir dir;
    DefaultKitHost host;
    Machine m;
    m.SetKitHost(&host);
    test::Load(m, 0x1000, {0xCD, 0x05, 0x00}); // CALL 0005h
    // With A = 8, C = 0 plays 1000 Hz and C = 1 plays 2000 Hz, each for 75 ms on the device set
    // just before.
    for (const int c : {0, 1}) {
        const auto path = dir / ("beep" + std::to_string(c) + ".raw");
        host.SetToneDevice(FileDevice(path));
        m.A = 8;
        m.C = static_cast<std::uint8_t>(c);
        m.PC = 0x1000;
        m.Step();
        const auto samples = Samples(path);
        EXPECT_EQ(samples.size(), AlsaTone::SampleRate * 75 / 1000);
        const double hz = c == 0 ? 1000 : 2000;
        EXPECT_NEAR(Frequency(samples), hz, hz * 0.03);
    }
}
