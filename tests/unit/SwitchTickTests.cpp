#include <gtest/gtest.h>

#include "PhaseRateSetups.h"
#include "../TickMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Every switch and stepped control, changed once or several times in quick succession, passes
// without a tick of its own: two processors play the same signal (and the same ride of another
// setting, where the case says so), one of them switches, and the difference of their outputs
// above 5 kHz stays at or below -50 dBFS, the sharpest step at most 1.1 times the sharpest before
// or, for a switch to a louder programme, of a third processor started in the final settings.
// Band and filter moves of their own, and MIX, DELTA and EQ IN switched once, have their own tables.
namespace
{
using Values = std::vector<std::pair<juce::String, float>>;

struct Switch
{
    std::string name;
    Values start;              // both processors start in these
    std::vector<Values> steps; // applied one after the other to one of them
    int spacing = 0;           // host samples between steps
};

constexpr int block = 64;

// An EQ that every band's switch is heard on: all four bands boosted or cut, the outer two shelves.
// Channel B plays A's settings in every mode here: leaving Link, B reads A until the copy is made.
Values someEq()
{
    return { { "a1Gain", 6.0f }, { "a2Gain", -5.0f }, { "a3Gain", 6.0f }, { "a3Freq", 3300.0f }, { "a4Gain", 6.0f } };
}

Values with (Values v, const Values& more)
{
    v.insert (v.end(), more.begin(), more.end());
    return v;
}

std::vector<Switch> switches()
{
    const auto eq = someEq();
    std::vector<Switch> list;
    list.push_back ({ "Channel Mode Link, L/R, M/S, Link", eq, { { { "mode", 1.0f } }, { { "mode", 2.0f } }, { { "mode", 0.0f } } }, 256 });
    list.push_back ({ "Listen A, B, Off", eq, { { { "listen", 1.0f } }, { { "listen", 2.0f } }, { { "listen", 0.0f } } }, 128 });
    list.push_back ({ "Listen B to Off", with (eq, { { "listen", 2.0f } }), { { { "listen", 0.0f } } } });
    list.push_back ({ "EQ IN out and in", eq, { { { "eqIn", 0.0f } }, { { "eqIn", 1.0f } } }, 128 });
    list.push_back ({ "DELTA on and off", eq, { { { "delta", 1.0f } }, { { "delta", 0.0f } } }, 128 });
    for (int b = 1; b <= 4; ++b)
    {
        const juce::String inId = "a" + juce::String (b) + "On", shelfId = "a" + juce::String (b) + "Shelf";
        const float shelf = b == 1 || b == 4 ? 1.0f : 0.0f; // as the band starts
        const std::string band = "band " + std::to_string (b);
        list.push_back ({ band + " IN off, on, off", eq, { { { inId, 0.0f } }, { { inId, 1.0f } }, { { inId, 0.0f } } }, 128 });
        list.push_back ({ band + " SHELF switched and back", eq, { { { shelfId, 1.0f - shelf } }, { { shelfId, shelf } } }, 256 });
    }
    list.push_back ({ "TRUE GAIN on and off", eq, { { { "trueGain", 1.0f } }, { { "trueGain", 0.0f } } }, 256 });
    list.push_back ({ "AUTO on, off, on", eq, { { { "autoGain", 1.0f } }, { { "autoGain", 0.0f } }, { { "autoGain", 1.0f } } }, 128 });
    list.push_back ({ "FREQ STEP HW, Half, Free", with (eq, { { "a1Freq", 82.0f }, { "a2Freq", 150.0f }, { "a3Freq", 2600.0f }, { "a4Freq", 10000.0f } }),
                      { { { "step", 1.0f } }, { { "step", 2.0f } } }, 128 });
    list.push_back ({ "GAIN STEP Free, 2 dB, 0.5 dB", with (eq, { { "a1Gain", 6.9f }, { "a3Gain", 5.1f }, { "a4Gain", -3.0f } }),
                      { { { "gainStep", 3.0f } }, { { "gainStep", 1.0f } } }, 128 });
    list.push_back ({ "HPF 220 Hz to Off", with (eq, { { "hpfA", 7.0f } }), { { { "hpfA", 0.0f } } } });
    list.push_back ({ "HPF every position up and down", eq,
                      { { { "hpfA", 1.0f } }, { { "hpfA", 3.0f } }, { { "hpfA", 5.0f } }, { { "hpfA", 7.0f } }, { { "hpfA", 4.0f } }, { { "hpfA", 0.0f } } }, 64 });
    list.push_back ({ "LPF every position down and up", eq,
                      { { { "lpfA", 1.0f } }, { { "lpfA", 3.0f } }, { { "lpfA", 5.0f } }, { { "lpfA", 7.0f } }, { { "lpfA", 4.0f } }, { { "lpfA", 0.0f } } }, 64 });
    list.push_back ({ "OS 1x to 4x", with (eq, { { "os", 0.0f } }), { { { "os", 2.0f } } } });
    list.push_back ({ "OS 1x, 2x, 4x at DRIVE 3", with (eq, { { "os", 0.0f }, { "drive", 3.0f } }), { { { "os", 1.0f } }, { { "os", 2.0f } } }, 128 });
    list.push_back ({ "OS 4x to 1x", with (eq, { { "os", 2.0f } }), { { { "os", 0.0f } } } });
    return list;
}

struct Case
{
    PhaseRateSetup phase;
    int mode;    // 0 Link, 2 M/S
    bool moving; // a band gain ridden in both processors
};

std::string describe (const Case& s)
{
    return nameOf (s.phase) + (s.mode == 0 ? ", Link" : ", M/S") + (s.moving ? ", riding" : "");
}

void apply (ProcessorRig& rig, const Values& values)
{
    for (const auto& v : values)
        rig.set (v.first, v.second);
}

int changeAtOf (const Case& s) { return (int) (0.2 * s.phase.rate) / block * block; }

juce::AudioBuffer<float> signalFor (const Case& s)
{
    // In linear phase a switch reaches the audio through a new kernel, warmed up and crossed over
    // within half a second at every rate.
    const double after = s.phase.linear ? 0.5 : 0.1;
    return tickmeasure::testSignal (s.phase.rate, changeAtOf (s) + (int) (after * s.phase.rate));
}

// Renders offline: a linear-phase kernel then lands at the same sample on any machine.
juce::AudioBuffer<float> play (ProcessorRig& rig, const Case& s, const juce::AudioBuffer<float>& input,
                               const std::function<void (int)>& beforeBlock = {})
{
    rig.processor.setNonRealtime (true);
    const int changeAt = changeAtOf (s);
    return rig.run (input, block, [&] (int at) {
        if (s.moving)
            rig.set ("a2Gain", -5.0f + 3.0f * (float) std::sin (at / s.phase.rate * 6.0)); // a slow ride of band 2
        if (beforeBlock)
            beforeBlock (at - changeAt);
    });
}

/** One case's signal, and the output of a processor left alone in each set of settings met so far, known by
    the values of all its parameters: most switches start from the same EQ, and many end in the settings they
    started in. */
struct CasePlay
{
    explicit CasePlay (const Case& c) : s (c), input (signalFor (c)) {}

    void setUp (ProcessorRig& r, const std::vector<const Values*>& values) const
    {
        r.set ("mode", (float) s.mode);
        for (const auto* v : values)
            apply (r, *v);
    }

    /** The output of a processor set up by the values in turn, then left alone. */
    const juce::AudioBuffer<float>& untouched (const std::vector<const Values*>& values)
    {
        auto rig = unpreparedRigFor (s.phase, [&] (ProcessorRig& r) { setUp (r, values); }, block);
        std::vector<float> parameters;
        for (const auto* p : rig->processor.getParameters())
            parameters.push_back (p->getValue());
        for (const auto& known : leftAlone)
            if (known.first == parameters)
                return known.second;
        rig->processor.prepareToPlay (s.phase.rate, block);
        leftAlone.emplace_back (std::move (parameters), play (*rig, s, input));
        return leftAlone.back().second;
    }

    const Case s;
    const juce::AudioBuffer<float> input;
    std::deque<std::pair<std::vector<float>, juce::AudioBuffer<float>>> leftAlone;
};

/** Three processors: one stays, one switches, one starts in the final settings (for the step ratio). */
tickmeasure::Result measureSwitch (const Switch& sw, CasePlay& played)
{
    const auto& s = played.s;
    std::vector<const Values*> values { &sw.start };
    const auto& reference = played.untouched (values);
    auto rig = rigFor (s.phase, [&] (ProcessorRig& r) { played.setUp (r, values); }, block);
    for (const auto& step : sw.steps)
        values.push_back (&step);
    const auto& settled = played.untouched (values);
    const auto output = play (*rig, s, played.input, [&] (int sinceChange) {
        for (size_t k = 0; k < sw.steps.size(); ++k)
            if (sinceChange == (int) k * sw.spacing)
                apply (*rig, sw.steps[k]);
    });

    const int changeAt = changeAtOf (s);
    // In linear phase all of the run after the switch counts.
    const int lastChange = s.phase.linear ? output.getNumSamples() - (int) (tickmeasure::windowSeconds * s.phase.rate)
                                          : changeAt + (int) (sw.steps.size() - 1) * sw.spacing;
    return tickmeasure::measure (reference, output, changeAt, lastChange, s.phase.rate, &settled);
}

// Every phase and rate, each oversampling choice and channel mode, at rest and riding, among them.
std::vector<Case> cases()
{
    return { { { false, 44100.0, 0 }, 0, false }, { { false, 48000.0, 2 }, 2, true }, { { false, 96000.0, 0 }, 2, false },
             { { true, 44100.0, 2 }, 2, false }, { { true, 48000.0, 0 }, 0, true }, { { true, 96000.0, 2 }, 0, false } };
}

TEST (SwitchTick, EverySwitchAndStepPassesWithoutATick)
{
    const auto list = switches();
    std::vector<tickmeasure::Result> worst (list.size(), { -200.0, 0.0 });
    for (const auto& s : cases())
    {
        CasePlay played (s);
        for (size_t i = 0; i < list.size(); ++i)
        {
            const auto& sw = list[i];
            const auto r = measureSwitch (sw, played);
            EXPECT_LE (r.tickDb, -50.0) << sw.name << ", " << describe (s);
            EXPECT_LE (r.stepRatio, 1.1) << sw.name << ", " << describe (s);
            worst[i].tickDb = std::max (worst[i].tickDb, r.tickDb);
            worst[i].stepRatio = std::max (worst[i].stepRatio, r.stepRatio);
        }
    }
    for (size_t i = 0; i < list.size(); ++i)
        std::printf ("%-40s worst tick %7.1f dBFS, step ratio %5.2f\n", list[i].name.c_str(), worst[i].tickDb, worst[i].stepRatio);
}
}
