// AudioDevice: one SDL audio output in the mix format, whose callback (on SDL's audio thread) mixes
// the voices of its VoiceMixer. The main thread reaches the voices only through WithVoices, which
// holds SDL's device lock, so the callback never sees a half-made change.
//
// SDL's audio subsystem is process-wide: the first device initialises it and the last one to close
// shuts it down. A headless device uses SDL's "dummy" driver, which calls the callback at the real
// rate and throws the sound away; a windowed one uses the system's driver and falls back to the
// dummy when none works. The dummy driver has one output per process, so a second world alive at the
// same time gets no device (IsOpen() is false) and keeps time all the same.
#pragma once

#include <cstdint>
#include <string>

#include "engine/audio/VoiceMixer.h"

namespace engine {

class AudioDevice {
public:
    // Opens the output at once; `note` receives a line for the log when things did not go as asked
    // (fallback to the dummy driver, no device at all).
    AudioDevice(bool headless, std::string& note);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    bool IsOpen() const { return deviceId != 0; }
    // The SDL driver in use ("dummy", "pulseaudio", ...), or empty without a device.
    const std::string& DriverName() const { return driver; }
    // Stops the callback and releases the device; later calls of WithVoices still work.
    void Close();

    // Runs `change(VoiceMixer&)` with the callback held off.
    template <class F> void WithVoices(F&& change) {
        Lock();
        change(voices);
        Unlock();
    }
    template <class F> void WithVoices(F&& read) const {
        Lock();
        read(voices);
        Unlock();
    }

private:
    static void Callback(void* self, std::uint8_t* stream, int length);
    void Lock() const;
    void Unlock() const;

    std::uint32_t deviceId = 0;
    bool holdsSubsystem = false;
    std::string driver;
    VoiceMixer voices;
};

} // namespace engine
