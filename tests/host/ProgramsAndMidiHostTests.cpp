#include "ClapTestHost.h"
#include "HostStateSupport.h"
#include "Vst3Loading.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

// The host's programs, the state block and MIDI learn through the built plug-ins, as a DAW drives them.
namespace
{
using namespace claptest;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 3000)
{
    for (int waited = 0; waited < timeoutMs; waited += 10)
    {
        if (done())
            return true;
        pump (10);
    }
    return done();
}

juce::String textOf (juce::AudioProcessorParameter* p)
{
    return p->getText (p->getValue(), 64);
}

// A state block of ours around the given children, saved while the named preset was in force.
juce::MemoryBlock chunk (const juce::String& inside, const juce::String& preset = "presetName=\"Init\" presetBank=\"factory\"")
{
    const auto xml = juce::parseXML ("<QUAREL stateVersion=\"1\" version=\"1.0.1\" " + preset + ">" + inside + "</QUAREL>");
    EXPECT_NE (xml, nullptr);
    juce::MemoryBlock block;
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// JUCE's VST3 host keeps the plug-in's own state inside an XML of its own.
juce::MemoryBlock vst3StateFor (const juce::MemoryBlock& ours)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (ours.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

// Our block inside a VST3 host state: the container ("VC2!", length, text, a zero byte), without what the
// VST3 wrapper appends behind it.
juce::MemoryBlock oursIn (const juce::MemoryBlock& vst3State)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (vst3State.getData(), (int) vst3State.getSize());
    auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock bytes;
    if (component == nullptr || ! bytes.fromBase64Encoding (component->getAllSubText()) || bytes.getSize() < 9)
        return {};
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (bytes.getData(), 4));
    return juce::MemoryBlock (bytes.getData(), juce::jmin (bytes.getSize(), length + 9));
}

//==============================================================================
// The built VST3, prepared at 48 kHz / 512; blocks of a sine as a host plays them.
struct Vst3Rig
{
    Vst3Rig() : plugin (vst3loading::loadPlugin (rate, blockSize))
    {
        if (plugin != nullptr)
            plugin->prepareToPlay (rate, blockSize);
    }

    ~Vst3Rig()
    {
        stopPaced();
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    // One block; returns its left output.
    std::vector<float> play (juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int i = 0; i < blockSize; ++i, ++phase)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.25f * (float) std::sin (2.0 * M_PI * 440.0 * (double) phase / rate) + 0.05f);
        plugin->processBlock (buffer, midi);
        return { buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize };
    }

    // Blocks at the host's real-time pace on an audio thread of its own, the left output recorded; a twin
    // plays the same input on the same thread, block for block.
    void startPaced (Vst3Rig* twin = nullptr)
    {
        running = true;
        audio = std::thread ([this, twin] {
            auto next = std::chrono::steady_clock::now();
            while (running)
            {
                const auto out = play();
                const auto twinOut = twin != nullptr ? twin->play() : std::vector<float>();
                {
                    const std::lock_guard<std::mutex> lock (recordLock);
                    recorded.insert (recorded.end(), out.begin(), out.end());
                    if (twin != nullptr)
                        twin->recorded.insert (twin->recorded.end(), twinOut.begin(), twinOut.end());
                }
                next += std::chrono::microseconds ((int) (1.0e6 * blockSize / rate));
                std::this_thread::sleep_until (next);
            }
        });
    }

    void stopPaced()
    {
        running = false;
        if (audio.joinable())
            audio.join();
    }

    size_t samplesRecorded()
    {
        const std::lock_guard<std::mutex> lock (recordLock);
        return recorded.size();
    }

    void restore (const juce::MemoryBlock& ours)
    {
        const auto state = vst3StateFor (ours);
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        pump (50);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    long phase = 0;
    std::atomic<bool> running { false };
    std::thread audio;
    std::mutex recordLock;
    std::vector<float> recorded;
};

// Every value a preset sets reads as in the reference instance; what presets never carry may differ.
void expectPresetValuesAsIn (juce::AudioPluginInstance& plugin, juce::AudioPluginInstance& reference)
{
    const juce::StringArray kept { "Oversampling", "Bypass", "Delta", "Band Solo", "Listen", "Match Amount" };
    const auto ours = vst3loading::ownParameters (plugin);
    const auto theirs = vst3loading::ownParameters (reference);
    ASSERT_EQ (ours.size(), theirs.size());
    for (int i = 0; i < ours.size(); ++i)
        if (! kept.contains (ours[i]->getName (64)))
            EXPECT_EQ (textOf (ours[i]), textOf (theirs[i])) << ours[i]->getName (64);
}

//==============================================================================
// Offline exports with a host program change at 1.5 s: a small table of both phases, the three rates and
// both oversampling choices.
struct ExportSetup
{
    bool linear;
    double rate;
    const char* oversampling;

    juce::String describe() const { return juce::String (linear ? "LINEAR " : "NATURAL ") + juce::String (rate) + " Hz, OS " + oversampling; }
    int changeBlock() const { return (int) (1.5 * rate) / blockSize; }   // the block at 1.5 s
};

enum class ProgramChange
{
    none,
    sentWithBlock,      // the host sends it with the block at 1.5 s and renders straight on, as an export does
    inForceBeforeBlock, // the reference: the export pauses at 1.5 s until the plug-in has surely loaded it
    audioBeforeController // the Program parameter rides with the audio at 1.5 s (set off the message thread, so
                          // the process call carries it); the controller hears of it only lateBlocks later
};

constexpr int exportedProgram = 19; // "Vocal Presence": every band moves
constexpr int lateBlocks = 10;      // how long after the audio the controller hears of the program

juce::AudioProcessorParameter* programParameter (juce::AudioPluginInstance& plugin)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == "Program")
            return p;
    ADD_FAILURE() << "no Program parameter";
    return nullptr;
}

// The left output of an offline export of 1.75 s of two tones.
std::vector<float> exportLeft (const ExportSetup& s, ProgramChange change)
{
    auto plugin = vst3loading::loadPlugin (s.rate, blockSize);
    if (plugin == nullptr)
        return {};
    auto* phase = vst3loading::parameterNamed (*plugin, "Phase");
    auto* os = vst3loading::parameterNamed (*plugin, "Oversampling");
    phase->setValue (phase->getValueForText (s.linear ? "Linear" : "Natural"));
    os->setValue (os->getValueForText (s.oversampling));
    pump (50);
    plugin->setNonRealtime (true);
    plugin->prepareToPlay (s.rate, blockSize);

    const int changeBlock = s.changeBlock();
    const int blocks = changeBlock + (int) (0.25 * s.rate) / blockSize;
    std::vector<float> left;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        if (b == changeBlock && change == ProgramChange::audioBeforeController)
        {
            // JUCE's host hands a value set off its message thread to the next process call at once, and to
            // the controller when its message thread next runs.
            auto* program = programParameter (*plugin);
            std::thread ([program, plugin = plugin.get()] {
                program->setValue ((float) exportedProgram / (float) (plugin->getNumPrograms() - 1));
            }).join();
        }
        else if (b == changeBlock + lateBlocks && change == ProgramChange::audioBeforeController)
        {
            pump (300); // the controller takes it, and the plug-in loads it
        }
        else if (b == changeBlock && change != ProgramChange::none)
        {
            plugin->setCurrentProgram (exportedProgram);
            if (change == ProgramChange::inForceBeforeBlock)
                pump (300); // time for a load handed to the plug-in's message thread
        }
        for (int i = 0; i < blockSize; ++i)
        {
            const double t = (double) (b * blockSize + i) / s.rate;
            const auto x = (float) (0.25 * std::sin (2.0 * M_PI * 220.0 * t) + 0.1 * std::sin (2.0 * M_PI * 3100.0 * t));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
        left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    plugin->releaseResources();
    return left;
}

size_t firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    return (size_t) (std::mismatch (a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

// The largest difference between two outputs in dB re the RMS of the reference.
double worstDifferenceDb (const std::vector<float>& output, const std::vector<float>& reference)
{
    double worst = 0.0, energy = 0.0;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        worst = std::max (worst, (double) std::abs (output[i] - reference[i]));
        energy += (double) reference[i] * reference[i];
    }
    return 20.0 * std::log10 (std::max (worst, 1.0e-12) / std::sqrt (energy / (double) reference.size()));
}

juce::MidiBuffer controlChange (int channel, int controller, int value)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, controller, value), 0);
    return midi;
}
}

//==============================================================================
TEST (HostProgramsVst3, TheFactoryListIsTheProgramList)
{
    Vst3Rig rig;
    ASSERT_NE (rig.plugin, nullptr);
    EXPECT_EQ (rig.plugin->getNumPrograms(), 61);
    const std::pair<int, const char*> names[] = {
        { 0, "Init" },
        { 1, "Mix Bus - Mix Bus Sheen" },
        { 19, "Vocals - Vocal Presence" },
        { 60, "Instruments - Mallets Air" },
    };
    for (const auto& [index, name] : names)
        EXPECT_EQ (rig.plugin->getProgramName (index), juce::String (name)) << index;
}

TEST (HostProgramsVst3, AProgramLoadsItsRowAndKeepsOversamplingAndBypass)
{
    Vst3Rig rig, reference;
    ASSERT_NE (rig.plugin, nullptr);
    ASSERT_NE (reference.plugin, nullptr);

    // Every value away from the start; oversampling and bypass are no part of a preset.
    juce::Random random (19);
    for (auto* p : vst3loading::ownParameters (*rig.plugin))
        p->setValue (random.nextFloat());
    auto* os = vst3loading::parameterNamed (*rig.plugin, "Oversampling");
    auto* bypass = vst3loading::parameterNamed (*rig.plugin, "Bypass");
    os->setValue (1.0f);
    bypass->setValue (1.0f);
    pump (50);

    // Before the first block: the load runs as soon as the host hands the program over.
    rig.plugin->setCurrentProgram (19);
    reference.plugin->setCurrentProgram (19);
    auto* warmthGain = vst3loading::parameterNamed (*rig.plugin, "A Warmth Gain");
    ASSERT_TRUE (pumpUntil ([&] {
        return textOf (warmthGain) == "-4.5 dB" && textOf (vst3loading::parameterNamed (*reference.plugin, "A Warmth Gain")) == "-4.5 dB";
    }, 1000));
    EXPECT_EQ (textOf (vst3loading::parameterNamed (*rig.plugin, "A Warmth Freq")), "270 Hz");
    auto* hpf = vst3loading::parameterNamed (*rig.plugin, "A HPF");
    EXPECT_EQ (juce::roundToInt (hpf->getValue() * (float) (hpf->getNumSteps() - 1)), 6);
    EXPECT_EQ (textOf (os), "4x");
    EXPECT_EQ (textOf (bypass), "On");

    // The rest as a fresh instance has it after the same program (its defaults).
    expectPresetValuesAsIn (*rig.plugin, *reference.plugin);

    // The first blocks carry no fade.
    bypass->setValue (0.0f);
    pump (30);
    for (int b = 0; b < 4; ++b)
        for (float s : rig.play())
            ASSERT_NE (s, 0.0f) << "block " << b;

    // The current program again: nothing.
    auto* gain = vst3loading::parameterNamed (*rig.plugin, "A Warmth Gain");
    gain->setValue (0.9f);
    pump (30);
    rig.plugin->setCurrentProgram (19);
    pump (100);
    EXPECT_FLOAT_EQ (gain->getValue(), 0.9f);
}

TEST (HostProgramsVst3, AProgramChangeWhilePlayingFadesHoldsAndFadesBackIn)
{
    Vst3Rig rig, unswitched;
    ASSERT_NE (rig.plugin, nullptr);
    ASSERT_NE (unswitched.plugin, nullptr);
    const int latency = rig.plugin->getLatencySamples();
    rig.startPaced (&unswitched);
    ASSERT_TRUE (pumpUntil ([&] { return rig.samplesRecorded() > 8 * blockSize; }));

    rig.plugin->setCurrentProgram (10);
    ASSERT_TRUE (pumpUntil ([&] { return rig.plugin->getCurrentProgram() == 10; }));
    const auto switchedAt = rig.samplesRecorded();
    ASSERT_TRUE (pumpUntil ([&] { return rig.samplesRecorded() > switchedAt + 24 * blockSize; }));
    rig.stopPaced();

    const auto& out = rig.recorded;
    size_t zerosFrom = 0;
    while (zerosFrom < out.size() && out[zerosFrom] != 0.0f)
        ++zerosFrom;
    ASSERT_LT (zerosFrom, out.size()) << "no silence";
    size_t zerosTo = zerosFrom;
    while (zerosTo < out.size() && out[zerosTo] == 0.0f)
        ++zerosTo;

    // Out over 240 samples from the start of a block, silent, then the hold of 30 ms and the latency.
    const auto intoBlock = (int) (zerosFrom % blockSize);
    EXPECT_NEAR (intoBlock, 240, 1) << "the fade-out starts with a block";
    const auto fadeFrom = zerosFrom - (size_t) intoBlock;
    const auto& reference = unswitched.recorded;
    ASSERT_GT (fadeFrom, (size_t) blockSize);
    for (size_t i = fadeFrom - blockSize; i < fadeFrom; ++i)
        ASSERT_EQ (out[i], reference[i]) << "untouched before the fade, at " << i;
    // During it, the unswitched output under a gain that only falls.
    float gain = 1.0f;
    for (size_t i = fadeFrom; i < zerosFrom; ++i)
    {
        if (std::abs (reference[i]) < 0.02f)
            continue;
        const float g = out[i] / reference[i];
        ASSERT_GE (g, -1.0e-6f) << i;
        ASSERT_LE (g, gain + 1.0e-4f) << i;
        gain = g;
    }
    EXPECT_LT (gain, 0.05f);

    const auto holdEnd = (long) zerosTo;
    // (the fade-in's first samples are still silent under the gain law)
    EXPECT_LE ((holdEnd - 1440 - latency) % blockSize, 2) << "the hold starts with a block";
    EXPECT_GE ((long) (zerosTo - zerosFrom), 1440L + latency);

    // Back in over 480 samples: rising from nothing to the full level.
    float early = 0.0f, full = 0.0f;
    for (size_t i = zerosTo; i < zerosTo + 48; ++i)
        early = std::max (early, std::abs (out[i]));
    for (size_t i = zerosTo + 480; i < zerosTo + 480 + 2 * blockSize && i < out.size(); ++i)
        full = std::max (full, std::abs (out[i]));
    EXPECT_GT (full, 0.05f);
    EXPECT_LT (early, 0.2f * full);
}

TEST (HostProgramsVst3, AnOfflineExportHearsAProgramChangeFromTheBlockItCameWithEveryTime)
{
    const ExportSetup setups[] = {
        { false, 44100.0, "4x" },
        { false, 96000.0, "1x" },
        { true, 48000.0, "1x" },
        { true, 96000.0, "4x" },
    };
    for (const auto& s : setups)
    {
        SCOPED_TRACE (s.describe());
        const auto unchanged = exportLeft (s, ProgramChange::none);
        const auto reference = exportLeft (s, ProgramChange::inForceBeforeBlock);
        ASSERT_FALSE (reference.empty());
        const auto changeAt = (size_t) (s.changeBlock() * blockSize);
        const auto heardFrom = firstDifference (reference, unchanged);
        EXPECT_GE (heardFrom, changeAt);
        EXPECT_LT (heardFrom, changeAt + blockSize) << "the program is heard from the block it came with";

        for (int run = 0; run < 2; ++run)
        {
            const auto exported = exportLeft (s, ProgramChange::sentWithBlock);
            ASSERT_EQ (exported.size(), reference.size());
            const auto differsFrom = firstDifference (exported, reference);
            EXPECT_EQ (differsFrom, exported.size()) << "export " << run << " differs from sample " << differsFrom << " (the change is at "
                                                     << changeAt << ") by up to " << worstDifferenceDb (exported, reference) << " dB re RMS";
        }
    }
}

// A host that sends the Program parameter with the audio, in the process call's parameter changes: JUCE's VST3
// wrapper passes that value on only through the controller, so the export plays on unchanged until the controller
// hears of the program, and plays it from the next block.
TEST (HostProgramsVst3, AProgramSentOnlyWithTheAudioIsHeardOnceTheControllerHasIt)
{
    const ExportSetup setups[] = {
        { false, 48000.0, "2x" },
        { true, 44100.0, "1x" },
    };
    for (const auto& s : setups)
    {
        SCOPED_TRACE (s.describe());
        const auto unchanged = exportLeft (s, ProgramChange::none);
        const auto exported = exportLeft (s, ProgramChange::audioBeforeController);
        ASSERT_FALSE (unchanged.empty());
        ASSERT_EQ (exported.size(), unchanged.size());
        const auto controllerAt = (size_t) ((s.changeBlock() + lateBlocks) * blockSize);
        const auto heardFrom = firstDifference (exported, unchanged);
        EXPECT_GE (heardFrom, controllerAt) << "the program sent with the audio alone is heard at " << heardFrom;
        EXPECT_LT (heardFrom, controllerAt + blockSize) << "heard from the block after the controller has it";
    }
}

TEST (HostProgramsVst3, ChoosingInitLoadsItOverAUserPresetButItsEchoAfterARestoreDoesNot)
{
    Vst3Rig rig, fresh;
    ASSERT_NE (rig.plugin, nullptr);
    ASSERT_NE (fresh.plugin, nullptr);
    auto* low = vst3loading::parameterNamed (*rig.plugin, "A Low Gain");
    const auto atInit = textOf (low);

    // A project saved while a user preset played: the host restores it, shows program 0 ("Init") and sends
    // that back, as hosts do after restoring a project.
    rig.restore (chunk ("<PARAM id=\"a1Gain\" value=\"9\"/><PARAM id=\"b1Gain\" value=\"9\"/>",
                        "presetName=\"Mine\" presetBank=\"user\""));
    const auto restored = textOf (low);
    ASSERT_NE (restored, atInit);
    EXPECT_EQ (rig.plugin->getCurrentProgram(), 0);
    rig.plugin->setCurrentProgram (rig.plugin->getCurrentProgram());
    rig.play();
    pump (300);
    EXPECT_EQ (textOf (low), restored) << "the echo keeps the project's edits";

    // Later, while it plays, the user picks "Init" in the host's program list.
    pump (1000);
    rig.play();
    rig.plugin->setCurrentProgram (0);
    ASSERT_TRUE (pumpUntil ([&] { return textOf (low) == atInit; })) << textOf (low);
    expectPresetValuesAsIn (*rig.plugin, *fresh.plugin);

    // Init in force: choosing it again loads nothing.
    low->setValue (low->getValueForText ("3"));
    pump (50);
    const auto edited = textOf (low);
    rig.plugin->setCurrentProgram (0);
    pump (300);
    EXPECT_EQ (textOf (low), edited);
}

TEST (MidiLearnVst3, AMappedControllerMovesItsParameterOnAnyChannelAlsoBypassed)
{
    Vst3Rig rig;
    ASSERT_NE (rig.plugin, nullptr);
    rig.restore (chunk ("<PARAM id=\"drive\" value=\"2\"/><MIDI><CC cc=\"7\" param=\"drive\"/></MIDI>"));
    auto* drive = vst3loading::parameterNamed (*rig.plugin, "Drive");
    auto* bypass = vst3loading::parameterNamed (*rig.plugin, "Bypass");
    ASSERT_EQ (textOf (drive), "2.0");

    // Channel mode messages and controllers nobody mapped move nothing.
    const auto before = [&] {
        std::vector<float> v;
        for (auto* p : vst3loading::ownParameters (*rig.plugin))
            v.push_back (p->getValue());
        return v;
    }();
    for (int cc = 0; cc < 128; ++cc)
        if (cc != 7)
            rig.play (controlChange (1, cc, 100));
    pump (100);
    for (int i = 0; i < (int) before.size(); ++i)
        EXPECT_EQ (vst3loading::ownParameters (*rig.plugin)[i]->getValue(), before[(size_t) i]) << i;

    rig.play (controlChange (10, 7, 127));
    ASSERT_TRUE (pumpUntil ([&] { return textOf (drive) == "10.0"; })) << textOf (drive).toStdString();

    bypass->setValue (1.0f);
    pump (30);
    rig.play();
    rig.play (controlChange (3, 7, 0));
    ASSERT_TRUE (pumpUntil ([&] { return textOf (drive) == "0.0"; })) << "bypassed: " << textOf (drive).toStdString();

    // A state without a MIDI element clears the map.
    bypass->setValue (0.0f);
    rig.restore (chunk ("<PARAM id=\"drive\" value=\"2\"/>"));
    rig.play (controlChange (1, 7, 127));
    pump (100);
    EXPECT_EQ (textOf (drive), "2.0");
}

//==============================================================================
TEST_F (ClapHost, TheBlockInsideTheFrameIsTheVst3sBlock)
{
    Vst3Rig vst3;
    ASSERT_NE (vst3.plugin, nullptr);
    const auto ours = chunk ("<PARAM id=\"a1Gain\" value=\"4.5\"/><PARAM id=\"drive\" value=\"7\"/>"
                             "<MIDI><CC cc=\"11\" param=\"mix\"/></MIDI>");
    vst3.restore (ours);
    ASSERT_TRUE (loadState (clap, clapFrame (ours)));

    juce::MemoryBlock vst3State;
    vst3.plugin->getStateInformation (vst3State);
    const auto fromVst3 = oursIn (vst3State);
    const auto framed = savedState (clap);
    ASSERT_GT (fromVst3.getSize(), 100u);
    EXPECT_EQ (clapFrame (payloadOf (framed)), framed) << "the frame is as this test builds it";
    EXPECT_EQ (payloadOf (framed), fromVst3);
}

TEST_F (ClapHost, ARefusedBlockInAGoodFrameLoadsNothingAndSaysSo)
{
    InputEvents events;
    events.param (clap.idOf ("Drive"), 0.7);
    clap.flush (events);
    const auto before = clap.allValues();
    const int rescans = host.rescans;

    auto reversed = chunk ("<PARAM id=\"drive\" value=\"1\"/>");
    std::memcpy (reversed.getData(), "!2CV", 4);
    const auto foreignRoot = [] {
        juce::MemoryBlock b;
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("FOO"), b);
        return b;
    }();
    for (const auto& payload : { reversed, foreignRoot, juce::MemoryBlock ("VC2!", 4) })
    {
        EXPECT_FALSE (loadState (clap, clapFrame (payload)));
        EXPECT_EQ (clap.allValues(), before);
    }
    EXPECT_EQ (host.rescans, rescans);
    EXPECT_TRUE (loadState (clap, clapFrame (chunk ("<PARAM id=\"drive\" value=\"1\"/>"))));
    EXPECT_EQ (host.rescans, rescans + 1);
}

TEST_F (ClapHost, AControllerOnTheNotePortMovesAMappedParameterAndTheHostSeesIt)
{
    ASSERT_TRUE (loadState (clap, clapFrame (chunk ("<MIDI><CC cc=\"7\" param=\"drive\"/></MIDI>"))));
    const clap_id drive = clap.idOf ("Drive");
    ASSERT_TRUE (clap.plugin->activate (clap.plugin, rate, 1, blockSize));
    ASSERT_TRUE (clap.plugin->start_processing (clap.plugin));

    InputEvents events;
    events.midi (0xB9, 7, 127);   // channel 10
    Audio audio (blockSize);
    OutputEvents out;
    ASSERT_EQ (audio.run (clap.plugin, events, out), CLAP_PROCESS_CONTINUE);
    events.clear();

    // The plug-in's timer applies it; the host hears of it with the next call that carries events back.
    ASSERT_TRUE (clap.runHostLoop (host, [&] { return clap.value (drive) == 1.0; }));
    bool seen = false;
    for (int b = 0; b < 20 && ! seen; ++b)
    {
        OutputEvents next;
        ASSERT_EQ (audio.run (clap.plugin, events, next), CLAP_PROCESS_CONTINUE);
        for (const auto& e : next.seen)
            seen = seen || (e.type == CLAP_EVENT_PARAM_VALUE && e.id == drive && e.value == 1.0);
        clap.serveOnce (host, 5);
    }
    EXPECT_TRUE (seen) << "the host's copy of the value follows";

    clap.plugin->stop_processing (clap.plugin);
    clap.plugin->deactivate (clap.plugin);
}

// A controller mapped to CHANNEL MODE is the user's own switch: leaving Link, channel B becomes a copy of channel A,
// and the host hears of each change the plug-in makes as a gesture of its own.
TEST_F (ClapHost, ALearntChannelModeControllerCopiesChannelAAndTheHostSeesEachChangeAsAGesture)
{
    ASSERT_TRUE (loadState (clap, clapFrame (chunk ("<MIDI><CC cc=\"20\" param=\"mode\"/></MIDI>"))));
    const clap_id mode = clap.idOf ("Channel Mode"), aLowGain = clap.idOf ("A Low Gain"), bLowGain = clap.idOf ("B Low Gain");
    InputEvents settings;
    settings.param (aLowGain, 0.8);
    OutputEvents echo;
    clap.flush (settings, &echo);
    EXPECT_TRUE (echo.seen.empty()) << "host values are not sent back";
    ASSERT_TRUE (clap.plugin->activate (clap.plugin, rate, 1, blockSize));
    ASSERT_TRUE (clap.plugin->start_processing (clap.plugin));

    InputEvents events;
    events.midi (0xB0, 20, 64); // the middle of three: L/R
    Audio audio (blockSize);
    std::vector<OutputEvents::Seen> seen;
    for (int b = 0; b < 40 && (seen.empty() || clap.value (bLowGain) != 0.8); ++b)
    {
        OutputEvents out;
        ASSERT_EQ (audio.run (clap.plugin, events, out), CLAP_PROCESS_CONTINUE);
        events.clear();
        seen.insert (seen.end(), out.seen.begin(), out.seen.end());
        clap.serveOnce (host, 10);
    }
    for (int b = 0; b < 4; ++b) // what the last changes left queued
    {
        OutputEvents out;
        ASSERT_EQ (audio.run (clap.plugin, events, out), CLAP_PROCESS_CONTINUE);
        seen.insert (seen.end(), out.seen.begin(), out.seen.end());
    }
    EXPECT_NEAR (clap.value (mode), 1.0, 1e-6);
    EXPECT_NEAR (clap.value (bLowGain), 0.8, 1e-6);

    for (const clap_id id : { mode, bLowGain })
    {
        std::vector<OutputEvents::Seen> ofId;
        for (const auto& e : seen)
            if (e.id == id)
                ofId.push_back (e);
        ASSERT_EQ (ofId.size(), 3u) << "parameter " << id;
        EXPECT_EQ (ofId[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
        EXPECT_EQ (ofId[1].type, CLAP_EVENT_PARAM_VALUE);
        EXPECT_EQ (ofId[2].type, CLAP_EVENT_PARAM_GESTURE_END);
        EXPECT_NEAR (ofId[1].value, id == mode ? 1.0 : 0.8, 1e-6);
    }

    clap.plugin->stop_processing (clap.plugin);
    clap.plugin->deactivate (clap.plugin);
}
