#include "../TickMeasure.h"
#include "Vst3Loading.h"

#include <string>
#include <vector>

// The ticks of band and filter moves measured from outside, as a user hears them: two instances of
// the built VST3 play the same signal in natural phase (drive 0, Clean), one of them is automated.
namespace
{
constexpr int blockSize = 256;

struct Setting
{
    const char* name;
    const char* text;
};

struct Row
{
    const char* change;
    std::vector<Setting> start;
    std::vector<std::vector<Setting>> steps; // one block apart
    double rate = 48000.0;
};

const std::vector<Row>& rows()
{
    static const std::vector<Row> table = {
        { "AIR (shelf, 8.2 kHz) gain +6 to 0", { { "A Air Gain", "6" } }, { { { "A Air Gain", "0" } } } },
        { "AIR gain 0 to +6", {}, { { { "A Air Gain", "6" } } } },
        { "AIR gain -6 to 0", { { "A Air Gain", "-6" } }, { { { "A Air Gain", "0" } } } },
        { "AIR gain +6 to +3", { { "A Air Gain", "6" } }, { { { "A Air Gain", "3" } } } },
        { "AIR IN on to off at +6", { { "A Air Gain", "6" } }, { { { "A Air In", "Off" } } } },
        { "AIR at 16 kHz, gain +6 to 0", { { "A Air Gain", "6" }, { "A Air Freq", "16 kHz" } }, { { { "A Air Gain", "0" } } } },
        { "AIR as a bell, gain +6 to 0", { { "A Air Gain", "6" }, { "A Air Shelf", "Off" } }, { { { "A Air Gain", "0" } } } },
        { "PRESENCE as a shelf, gain +6 to 0", { { "A Presence Gain", "6" }, { "A Presence Shelf", "On" } }, { { { "A Presence Gain", "0" } } } },
        { "AIR gain +6 to 0 at 96 kHz", { { "A Air Gain", "6" } }, { { { "A Air Gain", "0" } } }, 96000.0 },
        { "PRESENCE bell +6 to 0", { { "A Presence Gain", "6" } }, { { { "A Presence Gain", "0" } } } },
        { "WARMTH shelf +6 to 0", { { "A Warmth Gain", "6" }, { "A Warmth Shelf", "On" } }, { { { "A Warmth Gain", "0" } } } },
        { "LOW shelf +6 to 0", { { "A Low Gain", "6" } }, { { { "A Low Gain", "0" } } } },
        { "AIR frequency 8.2 to 12 kHz at +6", { { "A Air Gain", "6" } }, { { { "A Air Freq", "12 kHz" } } } },
        { "AIR gain +6 to 0 in three steps, M/S", { { "Channel Mode", "M/S" }, { "A Air Gain", "6" } },
          { { { "A Air Gain", "4" } }, { { "A Air Gain", "2" } }, { { "A Air Gain", "0" } } } },
        { "HPF Off to 22 Hz", {}, { { { "A HPF", "22 Hz" } } } },
        { "HPF Off to 22 Hz, 256 samples later 120 Hz", {}, { { { "A HPF", "22 Hz" } }, { { "A HPF", "120 Hz" } } } },
        { "LPF Off to 27 kHz, 256 samples later 12 kHz", {}, { { { "A LPF", "27 kHz" } }, { { "A LPF", "12 kHz" } } } },
        { "LPF Off to 12 kHz, 256 samples later 6 kHz", {}, { { { "A LPF", "12 kHz" } }, { { "A LPF", "6 kHz" } } } },
    };
    return table;
}

class Instance
{
public:
    explicit Instance (const Row& row) : plugin (vst3loading::loadPlugin (row.rate, blockSize))
    {
        if (plugin == nullptr)
            return;
        set ({ { "Drive", "0" }, { "Iron", "Clean" }, { "Phase", "Natural" } });
        set (row.start);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        plugin->prepareToPlay (row.rate, blockSize);
    }

    ~Instance()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    void set (const std::vector<Setting>& settings)
    {
        for (const auto& s : settings)
            if (auto* p = vst3loading::parameterNamed (*plugin, s.name))
                p->setValue (p->getValueForText (s.text));
    }

    void play (juce::AudioBuffer<float>& audio, int start)
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, blockSize);
        juce::MidiBuffer midi;
        plugin->processBlock (block, midi);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

tickmeasure::Result measureRow (const Row& row)
{
    Instance moving (row), still (row);
    if (moving.plugin == nullptr || still.plugin == nullptr)
    {
        ADD_FAILURE() << "the VST3 did not load";
        return {};
    }

    const int changeAt = (int) row.rate / blockSize * blockSize; // about one second in
    const int lastChange = changeAt + (int) (row.steps.size() - 1) * blockSize;
    const int length = (lastChange + (int) (0.06 * row.rate)) / blockSize * blockSize + blockSize;
    auto output = tickmeasure::testSignal (row.rate, length);
    auto reference = output;
    for (int start = 0; start < length; start += blockSize)
    {
        const int step = (start - changeAt) / blockSize;
        if (start >= changeAt && step < (int) row.steps.size())
            moving.set (row.steps[(size_t) step]);
        moving.play (output, start);
        still.play (reference, start);
    }
    return tickmeasure::measure (reference, output, changeAt, lastChange, row.rate);
}

TEST (BandMoveTickHost, BandAndFilterMovesThroughTheVst3DoNotTick)
{
    std::printf ("| change | tick (dBFS) | step ratio |\n|---|---|---|\n");
    for (const auto& row : rows())
    {
        const auto r = measureRow (row);
        std::printf ("| %s | %.1f | %.2f |\n", row.change, r.tickDb, r.stepRatio);
        EXPECT_LE (r.tickDb, -50.0) << row.change;
        EXPECT_LE (r.stepRatio, 1.1) << row.change;
    }
}
}
