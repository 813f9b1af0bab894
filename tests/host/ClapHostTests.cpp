/*
 * Loads the built CLAP through claptest's Module, Host and Instance, as a host would, and checks
 * it against the CLAP interface and against the VST3 loaded through vst3loading. The tests cover
 * the entry and factory, the parameters and their texts, activation and processing at several
 * rates, render mode, latency, state saving and loading, damaged process calls, two instances side
 * by side, port layouts and editor sizes. The ClapHost fixture supplies the module, host and clap
 * instance that the TEST_F cases use. activate and deactivate keep the start/stop order that CLAP
 * requires, and fillSine and peak make and judge the audio. The host's counters latencyChanges,
 * restartRequests and rescans record the callbacks the plugin makes.
 */
#include "ClapTestHost.h"
#include "HostStateSupport.h"
#include "Vst3Loading.h"

#include <cmath>

// Loads the built "QUAREL EQ.clap" as a CLAP host does and walks everything it offers.
namespace
{
using namespace claptest;

// The only id the factory accepts; create_plugin with any other id, including an empty one,
// returns null.
constexpr const char* pluginId = "example.veskdsp.quarel";

// The largest magnitude among the samples, or infinity once any sample is NaN or infinite. max
// with infinity keeps infinity, so {0.5, NaN, 0.2} gives infinity, which the isfinite checks
// catch.
float peak (const std::vector<float>& samples)
{
    float result = 0.0f;
    for (float s : samples)
        result = std::isfinite (s) ? std::max (result, std::abs (s)) : INFINITY;
    return result;
}

// A different tone on each channel, so that a swap or a lost channel shows.
void fillSine (Audio& audio, uint32_t frames, int block, double rate)
{
    // Channel 0 gets 0.5 at 1 kHz and channel 1 gets 0.3 at 1.5 kHz. The sample index counts from
    // block * frames, so calls with rising block numbers and the same frames continue one unbroken
    // sine.
    for (size_t c = 0; c < audio.in.size(); ++c)
        for (uint32_t i = 0; i < frames; ++i)
            audio.in[c][i] = (0.5f - 0.2f * (float) c)
                             * (float) std::sin (2.0 * M_PI * 1000.0 * (1.0 + 0.5 * (double) c) * (double) (block * (int) frames + (int) i) / rate);
}

// A value text as a user types it into a host's value box: as the host shows it, in the faceplate's
// capitals, without its unit, and a frequency in plain hertz as the manual's parameter table writes it
// (a frequency without its unit reads as hertz, so a band's "2.20 kHz" has no shorter spelling).
std::vector<juce::String> typedSpellings (const juce::String& shown, bool continuousFrequency)
{
    // Traced: "2.20 kHz" gives itself, "2.20 KHZ" and "2200", plus "2.20" only when it is not a
    // continuous frequency. "4x" gives itself, "4X" and "4", since with no space its number is the
    // whole text. "-20.0 dB" adds "-20.0".
    std::vector<juce::String> typed { shown, shown.toUpperCase() };
    const auto number = shown.upToFirstOccurrenceOf (" ", false, false);
    if (shown.endsWith (" kHz"))
        typed.push_back (juce::String (juce::roundToInt (number.getDoubleValue() * 1000.0)));
    if (number != shown && ! (continuousFrequency && shown.endsWith (" kHz")))
        typed.push_back (number);
    if (shown.endsWithChar ('x') && shown.dropLastCharacters (1).containsOnly ("0123456789"))
        typed.push_back (shown.dropLastCharacters (1));
    return typed;
}

/** What a parameter shows after the text is typed into it, in each format: the CLAP's text_to_value, the VST3's getValueForText. */
std::pair<juce::String, juce::String> shownAfterTyping (const Instance& clap, clap_id id, juce::AudioProcessorParameter& vst, const juce::String& typed)
{
    // The text goes through each format's own parsing and back to display, so what gets compared
    // is what a host would show after the user pressed enter.
    const auto* params = clap.ext<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    double value = -1.0;
    char shown[256] {};
    // An empty pair comes back if the CLAP refuses the text or the value, and the empty text then
    // fails the comparison.
    if (! params->text_to_value (clap.plugin, id, typed.toRawUTF8(), &value) || ! params->value_to_text (clap.plugin, id, value, shown, sizeof (shown)))
        return {};
    // The VST3 side shows, in up to 1024 characters, the normalised value that getValueForText
    // returns.
    return { juce::String::fromUTF8 (shown), vst.getText (vst.getValueForText (typed), 1024) };
}

// Uses 1 as the minimum block size and maxFrames as the maximum; start_processing runs only when
// activate succeeded.
bool activate (const Instance& instance, double rate, uint32_t maxFrames = 512)
{
    return instance.plugin->activate (instance.plugin, rate, 1, maxFrames) && instance.plugin->start_processing (instance.plugin);
}

// Stops processing before deactivating, the reverse of activate().
void deactivate (const Instance& instance)
{
    instance.plugin->stop_processing (instance.plugin);
    instance.plugin->deactivate (instance.plugin);
}

uint32_t latencyOf (const Instance& instance)
{
    return instance.ext<clap_plugin_latency_t> (CLAP_EXT_LATENCY)->get (instance.plugin);
}


TEST (ClapEntry, FactoryLookupAndDescriptor)
{
    Module module;
    // dlerror puts the reason for a failed library load into the failure message.
    ASSERT_NE (module.handle, nullptr) << dlerror();
    ASSERT_NE (module.entry, nullptr);
    // The entry and, below, the descriptor both declare CLAP 1.2.7.
    EXPECT_EQ (module.entry->clap_version.major, 1u);
    EXPECT_EQ (module.entry->clap_version.minor, 2u);
    EXPECT_EQ (module.entry->clap_version.revision, 7u);
    ASSERT_NE (module.factory, nullptr);

    // Near misses of the factory id, an empty id and another kind of factory all get null, so the
    // lookup matches only the exact id.
    for (const char* other : { "clap.plugin-factory2", "clap.plugin-factor", "", "CLAP.PLUGIN-FACTORY", "clap.preset-discovery-factory/2" })
        EXPECT_EQ (module.entry->get_factory (other), nullptr) << other;

    // Only the entry leaves the library; the product's own symbols stay inside.
    EXPECT_EQ (dlsym (module.handle, "createPluginFilter"), nullptr);

    ASSERT_EQ (module.factory->get_plugin_count (module.factory), 1u);
    const auto* d = module.factory->get_plugin_descriptor (module.factory, 0);
    ASSERT_NE (d, nullptr);
    // An index past the single plugin still yields the same descriptor rather than null.
    EXPECT_EQ (module.factory->get_plugin_descriptor (module.factory, 5), d);

    EXPECT_EQ (d->clap_version.major, 1u);
    EXPECT_EQ (d->clap_version.minor, 2u);
    EXPECT_EQ (d->clap_version.revision, 7u);
    EXPECT_STREQ (d->id, pluginId);
    EXPECT_STREQ (d->name, "QUAREL EQ");
    EXPECT_STREQ (d->vendor, "Vesk DSP");
    EXPECT_STREQ (d->url, "");
    EXPECT_STREQ (d->manual_url, "");
    EXPECT_STREQ (d->support_url, "");
    EXPECT_STREQ (d->version, "1.0.1");
    EXPECT_STREQ (d->description, "4-Band Parallel Passive EQ");
    // The feature list ends with a null after its three entries.
    ASSERT_NE (d->features, nullptr);
    EXPECT_STREQ (d->features[0], "audio-effect");
    EXPECT_STREQ (d->features[1], "equalizer");
    EXPECT_STREQ (d->features[2], "stereo");
    EXPECT_EQ (d->features[3], nullptr);
}

TEST (ClapEntry, OtherPluginIdsAreRefusedWithAWarning)
{
    Module module;
    ASSERT_NE (module.factory, nullptr);
    Host host;

    for (const char* id : { "example.veskdsp.quarel2", "example.veskdsp", "", "com.other.plugin" })
    {
        // The warning goes to stdout, so it is captured around each create_plugin call and
        // compared word for word.
        testing::internal::CaptureStdout();
        const auto* plugin = module.factory->create_plugin (module.factory, host.get(), id);
        const auto printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ (plugin, nullptr) << id;
        EXPECT_EQ (printed, std::string ("Warning: CLAP asked for plugin_id '") + id
                                + "' and JuceCLAPWrapper ID is 'example.veskdsp.quarel'\n");
    }

    // A host it cannot serve is refused too, with the reason in the host's log.
    struct Refusal
    {
        const char* name;
        const clap_host_t* host;
        std::string line;
    };
    // A copy of the test host that differs only in the CLAP version it declares.
    clap_host_t ancient = *host.get();
    ancient.clap_version = { 0, 9, 3 };
    // Each refusal expects its own log line: one for a missing host, and one naming the host's old
    // version next to the plugin's own.
    const Refusal refusals[] = {
        { "null host", nullptr, std::string ("Warning: CLAP asked for plugin_id '") + pluginId + "' without a host; JuceCLAPWrapper ID is '"
                                    + pluginId + "'\n" },
        { "CLAP 0.9", &ancient, std::string ("Warning: CLAP asked for plugin_id '") + pluginId + "' by a host of CLAP 0.9.3; JuceCLAPWrapper ID is '"
                                    + pluginId + "' (CLAP 1.2.7)\n" },
    };
    for (const auto& r : refusals)
    {
        testing::internal::CaptureStdout();
        EXPECT_EQ (module.factory->create_plugin (module.factory, r.host, pluginId), nullptr) << r.name;
        EXPECT_EQ (testing::internal::GetCapturedStdout(), r.line) << r.name;
    }
}

TEST_F (ClapHost, ParametersMatchTheVst3)
{
    auto vst3 = vst3loading::loadPlugin();
    ASSERT_NE (vst3, nullptr);
    const auto vstParams = vst3loading::ownParameters (*vst3);
    // Both formats must expose 61 parameters, and the loop pairs them by index, so their order
    // must agree too.
    ASSERT_EQ (clap.paramCount(), 61u);
    ASSERT_EQ (vstParams.size(), 61);

    const auto* params = clap.ext<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    for (uint32_t i = 0; i < 61; ++i)
    {
        const auto info = clap.info (i);
        auto& vst = *vstParams[(int) i];
        const auto name = vst.getName (256);
        SCOPED_TRACE (name);

        EXPECT_EQ (juce::String (info.name), name);
        EXPECT_EQ (juce::String (info.id), dynamic_cast<juce::HostedAudioProcessorParameter&> (vst).getParameterID());
        EXPECT_TRUE (info.flags & CLAP_PARAM_IS_AUTOMATABLE);
        // Only the parameter that the VST3 reports as its bypass may carry the CLAP bypass flag.
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_BYPASS) != 0, &vst == vst3->getBypassParameter());

        const bool stepped = vst.isDiscrete();
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, stepped);
        // CLAP values run from 0 to lastStep, VST3 values from 0 to 1: a parameter with 3 steps
        // has a CLAP range of 0 to 2, so a VST3 default of 0.5 must be a CLAP default of 1.0.
        const double lastStep = stepped ? vst.getNumSteps() - 1 : 1.0;
        EXPECT_EQ (info.min_value, 0.0);
        EXPECT_EQ (info.max_value, lastStep);
        EXPECT_NEAR (info.default_value, vst.getDefaultValue() * lastStep, 1e-6);

        double current = -1.0;
        ASSERT_TRUE (params->get_value (clap.plugin, info.id, &current));
        // A fresh instance must hold its defaults.
        EXPECT_NEAR (current, info.default_value, 1e-6);

        // Stepped parameters are tried at every step and continuous ones at six points, including
        // both ends.
        std::vector<double> positions;
        if (stepped)
            for (int k = 0; k <= (int) lastStep; ++k)
                positions.push_back (k);
        else
            positions = { 0.0, 0.1, 0.25, 0.5, 0.77, 1.0 };

        for (double v : positions)
        {
            char text[256] {};
            ASSERT_TRUE (params->value_to_text (clap.plugin, info.id, v, text, sizeof (text)));
            // v / lastStep turns the CLAP value back into the VST3's normalised value, so both
            // texts describe the same position.
            const auto vstText = vst.getText ((float) (v / lastStep), 1024);
            EXPECT_EQ (juce::String::fromUTF8 (text), vstText) << "at " << v;

            // The text, typed as the host shows it, as the faceplate and the manual write it, sets the value that shows it.
            const bool continuousFrequency = ! stepped && vst.getLabel() == "Hz";
            for (const auto& typed : typedSpellings (vstText, continuousFrequency))
            {
                // For every spelling, both formats must come back to exactly the text that this
                // position showed.
                const auto [clapShows, vst3Shows] = shownAfterTyping (clap, info.id, vst, typed);
                EXPECT_EQ (clapShows, vstText) << "CLAP, typed '" << typed << "'";
                EXPECT_EQ (vst3Shows, vstText) << "VST3, typed '" << typed << "'";
            }
        }
    }

    // Unknown ids and unusable values are refused.
    double v = 0.0;
    char text[16];
    EXPECT_FALSE (params->get_value (clap.plugin, CLAP_INVALID_ID, &v));
    EXPECT_FALSE (params->value_to_text (clap.plugin, clap.info (0).id, NAN, text, sizeof (text)));
    EXPECT_FALSE (params->text_to_value (clap.plugin, 12345, "1", &v));
    clap_param_info_t info {};
    EXPECT_FALSE (params->get_info (clap.plugin, 61, &info));
}

// The faceplate's own texts (its legends and scales) and the manual table's spellings, typed into a host's value box.
TEST_F (ClapHost, FaceplateAndManualTextsSetTheirValueInBothFormats)
{
    auto vst3 = vst3loading::loadPlugin();
    ASSERT_NE (vst3, nullptr);
    // Each case names a parameter, the text typed and what both formats must show afterwards; the
    // last group holds texts that match no value, with what each format shows for them.
    const struct { const char* name; const char* typed; const char* shows; } cases[] = {
        // The keys' legends and the screen's names.
        { "A Low Shelf", "BELL", "Off" },         { "A Low Shelf", "Shelf", "On" },        { "B Air Shelf", "bell", "Off" },
        { "A Warmth In", "OUT", "Off" },          { "A Warmth In", "IN", "On" },           { "Channel Mode", "LINK", "Link" },
        { "Channel Mode", "L", "L/R" },           { "Channel Mode", "R", "L/R" },          { "Channel Mode", "M", "M/S" },
        { "Channel Mode", "S", "M/S" },           { "Channel Mode", "LEFT", "L/R" },       { "Channel Mode", "SIDE", "M/S" },
        { "Listen", "L", "A" },                   { "Listen", "M", "A" },                  { "Listen", "R", "B" },
        { "Listen", "S", "B" },                   { "Iron", "HOT", "Hot" },                { "Freq Step", "HALF", "Half" },
        { "Phase", "LINEAR", "Linear" },          { "Gain Step", "0.5 DB", "0.5 dB" },     { "Gain Step", "FREE", "Free" },
        // The scales.
        { "A LPF", "7K5", "7.5 kHz" },            { "B LPF", "40K", "40 kHz" },            { "A HPF", "220", "220 Hz" },
        { "A Air Freq", "8K2", "8.20 kHz" },      { "A Low Freq", "1K", "1.00 kHz" },      { "Level", "\xe2\x88\x92" "12", "-12.0 dB" },
        { "Level", "+12", "+12.0 dB" },
        // The manual's parameter table.
        { "A LPF", "7500", "7.5 kHz" },           { "A LPF", "40000", "40 kHz" },          { "Gain Step", "2", "2 dB" },
        { "Gain Step", "0.5", "0.5 dB" },         { "Oversampling", "4", "4x" },           { "Band Solo", "3", "3" },
        { "A Presence Freq", "2200", "2.20 kHz" }, { "Mix", "0", "0 %" },                  { "A Low Gain", "-20.0", "-20.0 dB" },
        // Texts that name no value read as they always did.
        { "Gain Step", "3", "Free" },             { "Gain Step", "garbage", "Free" },      { "Channel Mode", "X", "Link" },
        { "Iron", "Copper", "Clean" },            { "A LPF", "7k", "Off" },                { "Oversampling", "3", "1x" },
        { "A Low Shelf", "maybe", "Off" },        { "Listen", "C", "Off" },                { "A HPF", "40", "Off" },
    };
    for (const auto& c : cases)
    {
        // The typed texts are written as UTF-8, so they are read as UTF-8 before reaching either
        // format.
        const auto typed = juce::String::fromUTF8 (c.typed);
        // The VST3 parameter is found by name and the CLAP one by clap.idOf with the same name, so
        // each pair refers to one parameter.
        auto* vst = vst3loading::parameterNamed (*vst3, c.name);
        ASSERT_NE (vst, nullptr);
        const auto [clapShows, vst3Shows] = shownAfterTyping (clap, clap.idOf (c.name), *vst, typed);
        EXPECT_EQ (clapShows, c.shows) << c.name << ", CLAP, typed '" << typed << "'";
        EXPECT_EQ (vst3Shows, c.shows) << c.name << ", VST3, typed '" << typed << "'";
    }
}

TEST_F (ClapHost, ActivatesAndProcessesLikeTheVst3AtEachRate)
{
    const auto* ports = clap.ext<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (ports, nullptr);
    // Exactly one audio input port and one audio output port.
    ASSERT_EQ (ports->count (clap.plugin, true), 1u);
    ASSERT_EQ (ports->count (clap.plugin, false), 1u);
    for (bool isInput : { true, false })
    {
        clap_audio_port_info_t port {};
        ASSERT_TRUE (ports->get (clap.plugin, 0, isInput, &port));
        EXPECT_EQ (port.channel_count, 2u);
        EXPECT_STREQ (port.port_type, CLAP_PORT_STEREO);
        EXPECT_TRUE (port.flags & CLAP_AUDIO_PORT_IS_MAIN);
        // Both ports must name an in-place partner, so a host may process them in a single buffer.
        EXPECT_NE (port.in_place_pair, CLAP_INVALID_ID);
    }

    const auto* notePorts = clap.ext<clap_plugin_note_ports_t> (CLAP_EXT_NOTE_PORTS);
    ASSERT_NE (notePorts, nullptr);
    // One note input that takes MIDI, and no note output.
    EXPECT_EQ (notePorts->count (clap.plugin, true), 1u);
    EXPECT_EQ (notePorts->count (clap.plugin, false), 0u);
    clap_note_port_info_t notePort {};
    ASSERT_TRUE (notePorts->get (clap.plugin, 0, true, &notePort));
    EXPECT_TRUE (notePort.supported_dialects & CLAP_NOTE_DIALECT_MIDI);

    const clap_id level = clap.idOf ("Level");
    // Holds the latency of the previous activation, so a latency callback is expected only when
    // the value moved: starting from 0, a first latency of, say, 120 counts one, and an equal
    // latency at the next rate counts none.
    uint32_t lastLatency = 0;
    int latencyChanges = 0;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        // A VST3 at the same rate and block size is the sample-exact reference for this rate.
        auto vst3 = vst3loading::loadPlugin (rate, 512);
        ASSERT_NE (vst3, nullptr);
        vst3->prepareToPlay (rate, 512);
        // Runs the message loop for 50 ms so that work the VST3 queues on the message thread is
        // done before any audio.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        // Sets Level to the same 0.75 that the CLAP gets as an event in block 0.
        for (auto* p : vst3loading::ownParameters (*vst3))
            if (p->getName (64) == "Level")
                p->setValueNotifyingHost (0.75f);

        ASSERT_TRUE (activate (clap, rate));
        const uint32_t latency = latencyOf (clap);
        // The VST3 must settle at the latency the CLAP reports.
        EXPECT_EQ (vst3loading::settledLatency (*vst3, (int) latency), (int) latency);
        latencyChanges += latency != lastLatency ? 1 : 0;
        lastLatency = latency;
        // The host's count of latency callbacks must grow exactly when the latency differs from
        // the previous activation.
        EXPECT_EQ (host.latencyChanges, latencyChanges);

        Audio audio (512);
        InputEvents events;
        OutputEvents out;
        juce::AudioBuffer<float> reference (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 8; ++block)
        {
            fillSine (audio, 512, block, rate);
            events.clear();
            // Block 0 carries the Level event and a controller 20 message at frame 100; the VST3
            // gets the same controller at the same frame through its MidiBuffer.
            if (block == 0)
            {
                events.param (level, 0.75);
                events.midi (0xb0, 20, 64, 100);
            }
            ASSERT_EQ (audio.run (clap.plugin, events, out), CLAP_PROCESS_CONTINUE);

            // The VST3 processes the same input the CLAP just read, copied from the CLAP's input
            // buffers.
            for (int c = 0; c < 2; ++c)
                reference.copyFrom (c, 0, audio.in[(size_t) c].data(), 512);
            midi.clear();
            if (block == 0)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 64), 100);
            vst3->processBlock (reference, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (audio.out[(size_t) c][(size_t) i], reference.getSample (c, i)) << "block " << block << " channel " << c << " sample " << i;
        }
        // Sound came through on channel 0, channel 1 stayed bounded, and the event left Level at
        // 0.75.
        EXPECT_GT (peak (audio.out[0]), 0.1f);
        EXPECT_LT (peak (audio.out[1]), 10.0f);
        EXPECT_DOUBLE_EQ (clap.value (level), 0.75);
        EXPECT_TRUE (out.seen.empty()) << "host values are not sent back";

        // Both are torn down before the next rate, so each rate starts from a fresh activation.
        deactivate (clap);
        vst3->releaseResources();
    }
}

// The host's render mode holds across restarts until the host sets another: each prepare's log line says
// whether the processor renders offline (the offline exports themselves: LinearFollowsClap).
TEST (ClapRenderMode, HoldsAcrossRestartsUntilTheHostSetsAnother)
{
    const OwnHome home;
    Module module;
    Host host;
    Instance clap { module, host };
    ASSERT_NE (clap.plugin, nullptr);
    ASSERT_TRUE (clap.plugin->init (clap.plugin));
    const auto* render = clap.ext<clap_plugin_render_t> (CLAP_EXT_RENDER);
    ASSERT_NE (render, nullptr);
    EXPECT_FALSE (render->has_hard_realtime_requirement (clap.plugin));

    // Each activation's log line says whether it renders offline.
    std::vector<bool> expected;
    // Activates and deactivates once, and records whether that activation's log line should say
    // offline.
    const auto restart = [&] (bool offline) {
        ASSERT_TRUE (activate (clap, 48000.0));
        deactivate (clap);
        expected.push_back (offline);
    };
    restart (false); // never set: real time
    // Offline is accepted while inactive and must hold for the next two activations.
    EXPECT_TRUE (clap.setRenderMode (CLAP_RENDER_OFFLINE));
    restart (true);
    restart (true); // held across a restart
    // Values outside the two CLAP render modes are refused and leave offline in place.
    EXPECT_FALSE (clap.setRenderMode (2)) << "no such mode";
    EXPECT_FALSE (clap.setRenderMode (-1)) << "no such mode";
    restart (true);
    // Real time is accepted while active, but this activation was already prepared offline, so its
    // line still says offline and only the next restart shows real time.
    ASSERT_TRUE (activate (clap, 48000.0));
    expected.push_back (true);
    EXPECT_TRUE (clap.setRenderMode (CLAP_RENDER_REALTIME)) << "while active";
    deactivate (clap);
    restart (false);

    // The log is written by a thread of its own: wait for the lines, bounded.
    juce::StringArray prepared;
    // Polls every 20 ms for up to 5 seconds, rereading the whole log each time, until there are as
    // many Prepared lines as activations.
    for (int waited = 0; waited < 5000 && prepared.size() < (int) expected.size(); waited += 20)
    {
        juce::Thread::sleep (20);
        prepared.clear();
        for (const auto& line : juce::StringArray::fromLines (home.logFile().loadFileAsString()))
            if (line.contains ("Prepared "))
                prepared.add (line);
    }
    ASSERT_EQ (prepared.size(), (int) expected.size()) << home.logFile().loadFileAsString();
    for (int i = 0; i < prepared.size(); ++i)
        EXPECT_EQ (prepared[i].endsWith (", offline render"), expected[(size_t) i]) << prepared[i];
}

TEST_F (ClapHost, LatencyChangeWhileActiveAsksForARestart)
{
    ASSERT_TRUE (activate (clap, 48000.0));
    const uint32_t before = latencyOf (clap);
    const int changesBefore = host.latencyChanges;

    // 2x oversampling adds the drive and iron oversamplers' delay.
    const clap_id oversampling = clap.idOf ("Oversampling");
    Audio audio (512);
    OutputEvents out;
    // Twenty blocks give the change time to reach the audio before the latency is read again.
    for (int block = 0; block < 20; ++block)
    {
        InputEvents events;
        if (block == 0)
            events.param (oversampling, 1.0);
        fillSine (audio, 512, block, 48000.0);
        ASSERT_EQ (audio.run (clap.plugin, events, out), CLAP_PROCESS_CONTINUE);
    }
    const uint32_t whileRunning = latencyOf (clap);
    // A restart is requested once, and only if the running latency changed.
    EXPECT_EQ (host.restartRequests, whileRunning != before ? 1 : 0);

    // The host restarts: the new latency is announced while activating.
    deactivate (clap);
    ASSERT_TRUE (activate (clap, 48000.0));
    const uint32_t after = latencyOf (clap);
    // The changed latency is announced while reactivating, not while running.
    EXPECT_EQ (host.latencyChanges, changesBefore + (after != before ? 1 : 0));
    EXPECT_EQ (host.restartRequests, whileRunning != before ? 1 : 0);

    // A fresh instance set to 2x before its first activation must report the same latency that the
    // restarted one now has.
    Instance fresh (module, host);
    ASSERT_TRUE (fresh.plugin->init (fresh.plugin));
    InputEvents setting;
    setting.param (fresh.idOf ("Oversampling"), 1.0);
    fresh.flush (setting);
    ASSERT_TRUE (activate (fresh, 48000.0));
    EXPECT_EQ (after, latencyOf (fresh));
    deactivate (fresh);
    deactivate (clap);
}

TEST_F (ClapHost, StateRoundTripsIntoASecondInstance)
{
    auto& first = clap;
    Instance second (module, host);
    ASSERT_TRUE (second.plugin->init (second.plugin));

    InputEvents events;
    for (uint32_t i = 0; i < first.paramCount(); ++i)
    {
        const auto info = first.info (i);
        if (info.flags & CLAP_PARAM_IS_BYPASS)
            continue;
        // Spreads values over the range: i = 0 gives 0.137, and i = 7 gives 1.096, kept as 0.096.
        // Stepped parameters get that fraction of max_value, rounded to a step.
        const double fraction = std::fmod (0.137 * (i + 1), 1.0);
        events.param (info.id, (info.flags & CLAP_PARAM_IS_STEPPED) ? std::round (fraction * info.max_value) : fraction);
    }
    first.flush (events);

    // Written and read back a few bytes at a time.
    const auto state = savedState (first);
    ASSERT_GT (state.size(), 20u);
    const int rescansBefore = host.rescans;
    ASSERT_TRUE (loadState (second, state));
    // A successful load asks the host for exactly one parameter rescan.
    EXPECT_EQ (host.rescans, rescansBefore + 1);

    const auto expected = first.allValues();
    const auto restored = second.allValues();
    // Every parameter of the second instance must match the first, index by index, within 1e-5.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (restored[i], expected[i], 1e-5) << second.info ((uint32_t) i).name;
}

TEST_F (ClapHost, DamagedStateIsRefusedWithoutChange)
{
    InputEvents events;
    // Saves a state with A Low Gain at 0.9. The values are then changed, so a refused load can be
    // told apart from a load of this state.
    events.param (clap.idOf ("A Low Gain"), 0.9);
    clap.flush (events);
    const auto good = savedState (clap);
    ASSERT_GT (good.size(), 40u);

    events.clear();
    events.param (clap.idOf ("A Low Gain"), 0.2);
    events.param (clap.idOf ("Iron"), 2.0);
    clap.flush (events);
    const auto before = clap.allValues();
    const int rescansBefore = host.rescans;

    auto flipped = good;
    // XOR with 0x20 flips one bit of the middle byte.
    flipped[good.size() / 2] ^= 0x20;
    auto longer = good;
    longer[8] += 1; // claims one byte more than follows
    // A short invented run of bytes that is not a state of this plugin.
    const std::vector<uint8_t> garbage { 'V', 'C', '2', '!', 0xff, 0xff, 0xff, 0x7f, '<', 'Q', 'U', 'A', 'R', 'E', 'L' };

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        // Passed to loadState as its failReads argument; the stream-error case pairs it with
        // otherwise good bytes.
        bool failReads;
    };
    const Case cases[] = {
        { "empty", {}, false },
        { "header only", { good.begin(), good.begin() + 20 }, false },
        { "half", { good.begin(), good.begin() + (long) good.size() / 2 }, false },
        { "one byte short", { good.begin(), good.end() - 1 }, false },
        { "length beyond the data", longer, false },
        { "one byte changed", flipped, false },
        { "garbage", garbage, false },
        { "stream error", good, true },
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE (loadState (clap, c.bytes, c.failReads)) << c.name;
        // Every value must stay exactly as it was after each refusal.
        EXPECT_EQ (clap.allValues(), before) << c.name;
    }
    // No refusal may ask the host for a rescan.
    EXPECT_EQ (host.rescans, rescansBefore);

    // The good state still loads after all the refusals and restores 0.9.
    ASSERT_TRUE (loadState (clap, good));
    EXPECT_NEAR (clap.value (clap.idOf ("A Low Gain")), 0.9, 1e-6);
}

TEST_F (ClapHost, HostileProcessCallsAreSurvived)
{
    const clap_id level = clap.idOf ("Level");
    OutputEvents out;

    Audio audio (256);
    InputEvents events;
    // A process call before activation is an error, and so is one with no process struct.
    EXPECT_EQ (audio.run (clap.plugin, events, out), CLAP_PROCESS_ERROR) << "not active";
    EXPECT_EQ (clap.plugin->process (clap.plugin, nullptr), CLAP_PROCESS_ERROR);

    ASSERT_TRUE (activate (clap, 48000.0, 256));

    struct Case
    {
        const char* name;
        std::function<void (Audio&)> damage;
        uint32_t frames;
        clap_process_status expected;
    };
    // Missing outputs are errors. Missing input, one missing output channel, zero frames, more
    // frames than activate allowed and missing event lists must still return continue.
    const Case cases[] = {
        { "no output buffers", [] (Audio& a) { a.process.audio_outputs = nullptr; a.process.audio_outputs_count = 0; }, 256, CLAP_PROCESS_ERROR },
        { "null channel array", [] (Audio& a) { a.outBuffer.data32 = nullptr; }, 256, CLAP_PROCESS_ERROR },
        { "no input", [] (Audio& a) { a.process.audio_inputs = nullptr; a.process.audio_inputs_count = 0; }, 256, CLAP_PROCESS_CONTINUE },
        { "null input channels", [] (Audio& a) { a.inBuffer.data32 = nullptr; }, 256, CLAP_PROCESS_CONTINUE },
        { "one null output channel", [] (Audio& a) { a.outPtrs[1] = nullptr; }, 256, CLAP_PROCESS_CONTINUE },
        { "zero frames, no buffers", [] (Audio& a) { a.process.audio_outputs = nullptr; a.process.audio_inputs = nullptr; }, 0, CLAP_PROCESS_CONTINUE },
        { "more frames than announced", [] (Audio&) {}, 4096, CLAP_PROCESS_CONTINUE },
        { "no event lists", [] (Audio& a) { a.process.in_events = nullptr; a.process.out_events = nullptr; }, 256, CLAP_PROCESS_CONTINUE },
    };

    // Tracks the Level the plugin should hold after each case.
    double expectedLevel = clap.value (level);
    int n = 0;
    for (const auto& c : cases)
    {
        Audio a (c.frames);
        fillSine (a, c.frames, 0, 48000.0);
        InputEvents e;
        // 0.1, 0.2 and so on, different for each case, so a stale value shows.
        const double wanted = 0.1 + 0.1 * n++;
        e.param (level, wanted);
        // A NaN after a valid value and an event for an unknown id must both be ignored, leaving
        // Level at wanted.
        e.param (level, NAN);
        e.param (0x7ffffff0, 0.5);
        a.process.in_events = e.get();
        a.process.out_events = out.get();
        c.damage (a);
        EXPECT_EQ (clap.plugin->process (clap.plugin, &a.process), c.expected) << c.name;
        // Cases that remove the event lists deliver nothing, so Level stays where the previous
        // case left it.
        if (a.process.in_events != nullptr)
            expectedLevel = wanted;
        EXPECT_NEAR (clap.value (level), expectedLevel, 1e-6) << c.name << ": events are applied, a NaN is not";
        // Whatever the damage, every output channel must hold only finite samples.
        for (const auto& channel : a.out)
            EXPECT_TRUE (std::isfinite (peak (channel))) << c.name;
    }
    deactivate (clap);
}

TEST (ClapHosts, TwoInstancesLiveSideBySide)
{
    Module module;
    Host withExtensions;
    Host bare;
    // The second host offers no extensions, so this checks that the plugin copes with a bare host.
    bare.offerExtensions = false;
    auto first = std::make_unique<Instance> (module, withExtensions);
    Instance second (module, bare);
    ASSERT_NE (first->plugin, nullptr);
    ASSERT_NE (second.plugin, nullptr);
    ASSERT_TRUE (first->plugin->init (first->plugin));
    ASSERT_TRUE (second.plugin->init (second.plugin));
    ASSERT_TRUE (activate (*first, 48000.0));
    // The two instances run at different rates at the same time.
    ASSERT_TRUE (activate (second, 96000.0));

    const clap_id level = second.idOf ("Level");
    OutputEvents out;
    for (int block = 0; block < 4; ++block)
    {
        for (auto* instance : { first.get(), &second })
        {
            Audio audio (512);
            fillSine (audio, 512, block, 48000.0);
            InputEvents events;
            // Each instance gets its own Level, checked afterwards to show that their values do
            // not mix.
            events.param (level, instance == &second ? 0.25 : 0.75);
            ASSERT_EQ (audio.run (instance->plugin, events, out), CLAP_PROCESS_CONTINUE);
            EXPECT_GT (peak (audio.out[0]), 0.01f);
        }
    }
    EXPECT_DOUBLE_EQ (first->value (level), 0.75);
    EXPECT_DOUBLE_EQ (second.value (level), 0.25);

    deactivate (*first);
    // The first instance is destroyed while the second is still active.
    first.reset();

    // The other instance goes on, and keeps its state without any host extension.
    Audio audio (512);
    EXPECT_EQ (audio.run (second.plugin, InputEvents(), out), CLAP_PROCESS_CONTINUE);
    // The second instance, on the bare host, still saves and reloads its state and keeps its
    // Level.
    const auto state = savedState (second);
    EXPECT_TRUE (loadState (second, state));
    EXPECT_DOUBLE_EQ (second.value (level), 0.25);
    deactivate (second);
}

TEST_F (ClapHost, MonoInputLayoutFeedsBothOutputs)
{
    const auto* configs = clap.ext<clap_plugin_audio_ports_config_t> (CLAP_EXT_AUDIO_PORTS_CONFIG);
    const auto* configurable = clap.ext<clap_plugin_configurable_audio_ports_t> (CLAP_EXT_CONFIGURABLE_AUDIO_PORTS);
    const auto* ports = clap.ext<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (configs, nullptr);
    ASSERT_NE (configurable, nullptr);

    // Every pairing the processor's buses accept, stereo first.
    const std::pair<uint32_t, uint32_t> expected[] = { { 2, 2 }, { 1, 2 }, { 1, 1 } };
    // Three configurations with ids 0 to 2, in the order listed above.
    ASSERT_EQ (configs->count (clap.plugin), 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        clap_audio_ports_config_t config {};
        ASSERT_TRUE (configs->get (clap.plugin, i, &config));
        EXPECT_EQ (config.id, i);
        EXPECT_EQ (config.main_input_channel_count, expected[i].first);
        EXPECT_EQ (config.main_output_channel_count, expected[i].second);
    }

    // Configuration 1 is mono in, stereo out.
    ASSERT_TRUE (configs->select (clap.plugin, 1));
    clap_audio_port_info_t in {}, out {};
    ASSERT_TRUE (ports->get (clap.plugin, 0, true, &in));
    ASSERT_TRUE (ports->get (clap.plugin, 0, false, &out));
    EXPECT_EQ (in.channel_count, 1u);
    EXPECT_STREQ (in.port_type, CLAP_PORT_MONO);
    EXPECT_EQ (out.channel_count, 2u);
    // One input channel against two outputs cannot share buffers, so the input has no in-place
    // partner.
    EXPECT_EQ (in.in_place_pair, CLAP_INVALID_ID);

    ASSERT_TRUE (activate (clap, 48000.0));
    // A configuration can be selected only while inactive.
    EXPECT_FALSE (configs->select (clap.plugin, 0)) << "not while active";
    Audio audio (512, 1, 2);
    OutputEvents events;
    for (int block = 0; block < 4; ++block)
    {
        fillSine (audio, 512, block, 48000.0);
        ASSERT_EQ (audio.run (clap.plugin, InputEvents(), events), CLAP_PROCESS_CONTINUE);
    }
    EXPECT_GT (peak (audio.out[0]), 0.3f);
    // The single input channel feeds both outputs, which must come out identical.
    EXPECT_EQ (audio.out[0], audio.out[1]);
    deactivate (clap);

    using Request = clap_audio_port_configuration_request_t;
    // Stereo to mono, six channels and a second port are all refused, as is configuration id 3;
    // the stereo input request is applied and brings back two input channels.
    const Request stereoIn { true, 0, 2, CLAP_PORT_STEREO, nullptr };
    const Request monoOut { false, 0, 1, CLAP_PORT_MONO, nullptr };
    const Request surroundIn { true, 0, 6, "surround", nullptr };
    const Request secondPort { true, 1, 2, CLAP_PORT_STEREO, nullptr };
    const Request stereoToMono[] = { stereoIn, monoOut };
    EXPECT_FALSE (configurable->can_apply_configuration (clap.plugin, stereoToMono, 2));
    EXPECT_FALSE (configurable->can_apply_configuration (clap.plugin, &surroundIn, 1));
    EXPECT_FALSE (configurable->can_apply_configuration (clap.plugin, &secondPort, 1));
    EXPECT_FALSE (configs->select (clap.plugin, 3));
    ASSERT_TRUE (configurable->apply_configuration (clap.plugin, &stereoIn, 1));
    ASSERT_TRUE (ports->get (clap.plugin, 0, true, &in));
    EXPECT_EQ (in.channel_count, 2u);
}

TEST_F (ClapHost, EditorSizeFollowsItsLimits)
{
    const auto* gui = clap.ext<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);

    // Only embedded X11 windows are offered; floating windows and other window APIs are refused.
    EXPECT_TRUE (gui->is_api_supported (clap.plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (clap.plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui->is_api_supported (clap.plugin, "win32", false));
    uint32_t width = 0, height = 0;
    // Before create there is no editor to size.
    EXPECT_FALSE (gui->get_size (clap.plugin, &width, &height)) << "no editor yet";
    EXPECT_FALSE (gui->create (clap.plugin, "cocoa", false));

    ASSERT_TRUE (gui->create (clap.plugin, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (gui->get_size (clap.plugin, &width, &height));
    EXPECT_EQ (width, 1100u) << "no stored interface size: 100 %";
    EXPECT_EQ (height, 670u);

    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui->get_resize_hints (clap.plugin, &hints));
    EXPECT_TRUE (gui->can_resize (clap.plugin));
    EXPECT_TRUE (hints.can_resize_horizontally);
    EXPECT_TRUE (hints.can_resize_vertically);
    EXPECT_TRUE (hints.preserve_aspect_ratio);
    EXPECT_EQ (hints.aspect_ratio_width, 16418u) << "1100 : 670";
    EXPECT_EQ (hints.aspect_ratio_height, 10000u);

    // Whatever the host asks, the answer is a size the editor can take: within 825 x 502 to 2200 x 1340.
    uint32_t w = 5, h = 100000;
    ASSERT_TRUE (gui->adjust_size (clap.plugin, &w, &h));
    EXPECT_LE (w, 2200u);
    EXPECT_LE (h, 1340u);
    EXPECT_GE (w, 825u);
    EXPECT_GE (h, 502u);
    EXPECT_NEAR ((double) w / h, 1100.0 / 670.0, 0.01);
    // A request past the maximum is clamped to exactly 2200 x 1340.
    uint32_t big = 9000, tall = 9000;
    ASSERT_TRUE (gui->adjust_size (clap.plugin, &big, &tall));
    EXPECT_EQ (big, 2200u);
    EXPECT_EQ (tall, 1340u);
    // The adjusted size is accepted and reported back unchanged.
    EXPECT_TRUE (gui->set_size (clap.plugin, w, h));
    uint32_t nowW = 0, nowH = 0;
    ASSERT_TRUE (gui->get_size (clap.plugin, &nowW, &nowH));
    EXPECT_EQ (nowW, w);
    EXPECT_EQ (nowH, h);

    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = 0;
    EXPECT_FALSE (gui->set_parent (clap.plugin, &window)) << "no window to embed in";
    gui->destroy (clap.plugin);
    // After destroy there is again no editor to size.
    EXPECT_FALSE (gui->get_size (clap.plugin, &width, &height));
}
}
