/*
 * Drives a real editor opened by GuiRig, checking its effects on the processor, the platform, the
 * match control, the log file and rendered images. Command keys and top-bar keys are checked
 * against undo, redo, preset stepping and the A/B slots. MIDI learn state is checked as it reaches
 * the panel. Audio files written into a temporary DropFolder are dropped on the editor. Reading
 * happens off the message thread, so each drop test pumps messages until the match control reports
 * a result. Refusals must show one alert and add one log line, and must survive the window
 * closing. The name tests render the status line, alerts and tooltips and compare images, so that
 * names in different letters never look alike.
 */
#include "GuiRig.h"
#include "KitTestSupport.h"
#include "PeerInput.h"
#include "ostival/ui/PanelDrawing.h"
#include "ostival/ui/ScreenPainter.h"
#include "vesk/log/LogFile.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

namespace
{
using vesk::TopBar;

// A knob turn as the panel does it: one gesture, one undo step.
void turn (GuiRig& rig, const char* id, float plainValue)
{
    auto& p = rig.parameter (id);
    p.beginChangeGesture();
    // convertTo0to1 maps the plain value, in the parameter's own units, to the normalised range
    // that setValueNotifyingHost takes.
    p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    p.endChangeGesture();
}

float plain (GuiRig& rig, const char* id)
{
    auto& p = rig.parameter (id);
    // Inverse of `turn`'s conversion: reads the parameter back in plain units.
    return p.convertFrom0to1 (p.getValue());
}
}

TEST (EditorKeys, CommandKeysUndoRedoAndCopyTheSlot)
{
    enum Expect { undone, redone, copied, untouched };
    const auto cmd = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto alt = juce::ModifierKeys::altModifier;
    // `handled` is what keyPressed must return. Cmd+Alt+Z still counts as undo, while Cmd+Shift+Y,
    // plain Cmd+C and unmodified Z are left unhandled and change nothing.
    const struct { int mods; int key; bool handled; Expect expect; } table[] = {
        { cmd, 'Z', true, undone },          { cmd, 'z', true, undone },
        { cmd | alt, 'Z', true, undone },    { cmd | shift, 'Z', true, redone },
        { cmd, 'Y', true, redone },          { cmd | shift, 'Y', false, untouched },
        { cmd, 'C', false, untouched },      { 0, 'Z', false, untouched },
        { shift, 'C', false, untouched },    { cmd, 'X', false, untouched },
        { cmd | shift, 'C', true, copied }, // last: the copy key keeps "COPIED" for a while
    };

    GuiRig rig;
    auto& editor = rig.openEditor();
    auto& platform = rig.processor.getPlatform();
    for (const auto& row : table)
    {
        // Three, then five, then back to three: both an undo and a redo wait.
        turn (rig, "a2Gain", 0.0f);
        turn (rig, "a2Gain", 3.0f);
        turn (rig, "a2Gain", 5.0f);
        platform.undo();
        ASSERT_FLOAT_EQ (plain (rig, "a2Gain"), 3.0f);
        // Slot B stays empty for every row before the copy row, which is why that row comes last.
        ASSERT_FALSE (platform.slot (1).filled);

        const juce::KeyPress key (row.key, juce::ModifierKeys (row.mods), 0);
        EXPECT_EQ (editor.keyPressed (key), row.handled) << key.getTextDescription();
        // Worked cases: an undo key gives 0, a redo key gives 5, and every other key leaves 3.
        const float expected = row.expect == undone ? 0.0f : row.expect == redone ? 5.0f : 3.0f;
        EXPECT_FLOAT_EQ (plain (rig, "a2Gain"), expected) << key.getTextDescription();
        EXPECT_EQ (platform.slot (1).filled, row.expect == copied) << key.getTextDescription();
        EXPECT_EQ (editor.getTopBar().getKey (TopBar::copy).getButtonText() == "COPIED", row.expect == copied);
    }
    // The copy happened while a2Gain was 3, so slot B holds 3.
    EXPECT_FLOAT_EQ ((float) platform.slot (1).values["a2Gain"], 3.0f) << "slot A's settings went to B";

    // "COPIED" gives way after 900 ms; its timer must also have run before the test ends.
    for (int waited = 0; waited < 5000 && editor.getTopBar().getKey (TopBar::copy).getButtonText() == "COPIED"; waited += 50)
        GuiRig::pump (50);
    // Fails only if the label still reads "COPIED" after up to 5 s of pumping in 50 ms steps.
    EXPECT_NE (editor.getTopBar().getKey (TopBar::copy).getButtonText(), "COPIED");
}

TEST (EditorTopBar, KeysReachThePlatformAndTheBarFollows)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    auto& platform = rig.processor.getPlatform();
    auto& bar = editor.getTopBar();
    // `key` returns the button itself; `click` uses triggerClick, which JUCE posts, so runPosted
    // must deliver it before the result is checked.
    auto key = [&bar] (TopBar::Key k) -> juce::Button& { return bar.getKey (k); };
    auto click = [&bar] (TopBar::Key k)
    {
        bar.getKey (k).triggerClick(); // a posted click
        GuiRig::runPosted();
    };

    // A fresh editor has no history, so undo starts disabled.
    EXPECT_FALSE (key (TopBar::undo).isEnabled());
    turn (rig, "a2Gain", 4.0f);
    // The undo key's enabled state follows a posted message, so it is delivered here before the
    // check.
    GuiRig::runPosted();
    EXPECT_TRUE (key (TopBar::undo).isEnabled()) << "the undo manager's change message";
    click (TopBar::undo);
    EXPECT_FLOAT_EQ (plain (rig, "a2Gain"), 0.0f);
    EXPECT_FALSE (key (TopBar::undo).isEnabled());
    EXPECT_TRUE (key (TopBar::redo).isEnabled());
    click (TopBar::redo);
    EXPECT_FLOAT_EQ (plain (rig, "a2Gain"), 4.0f);

    // Compared by preset name only: stepping next twice and then back once must land on the name
    // the first step gave.
    click (TopBar::next);
    const auto stepped = platform.presetName();
    click (TopBar::next);
    EXPECT_NE (platform.presetName(), stepped);
    click (TopBar::previous);
    EXPECT_EQ (platform.presetName(), stepped);
    // loadDefault selects "Init" from the factory presets, whatever preset was current before.
    click (TopBar::loadDefault);
    EXPECT_EQ (platform.presetName(), "Init");
    EXPECT_EQ (platform.presetSource(), ostival::PresetSource::factory);

    // Clicked at once, not posted: "COPIED" lasts 900 ms, and a slow machine may pump longer than that.
    key (TopBar::copy).onClick();
    // The copy from A filled slot B at once; the label change is checked before any pumping can
    // time it out.
    EXPECT_TRUE (platform.slot (1).filled);
    EXPECT_EQ (key (TopBar::copy).getButtonText(), "COPIED");
    // Switching to slot B must make B current and light its toggle.
    click (TopBar::slotB);
    EXPECT_EQ (platform.currentSlot(), 1);
    EXPECT_TRUE (key (TopBar::slotB).getToggleState()) << "the bar lights the active slot";
    // The label the copy key shows once "COPIED" has timed out while slot B is active.
    const auto otherWay = juce::String::fromUTF8 ("B \xe2\x86\x92 A");
    // Pumps in 50 ms steps for up to 20 s until the label changes.
    for (int waited = 0; waited < 20000 && key (TopBar::copy).getButtonText() != otherWay; waited += 50)
        GuiRig::pump (50);
    EXPECT_EQ (key (TopBar::copy).getButtonText(), otherWay);
}

// A component that moves or shows asks JUCE for a pointer update, which runs later. Run after a press has begun, it
// reaches the pressed key as a drag to where the display's own pointer is, far from the key, and JUCE drops the
// click: on a busy machine the update of the previous step's top bar can still wait when the next press comes.
// The window system's presses in these tests run what is queued first, as a real press comes after it.
TEST (EditorTopBar, APressRightAfterAQueuedPointerUpdateStillSteps)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    auto& platform = rig.processor.getPlatform();
    auto& next = editor.getTopBar().getKey (TopBar::next);
    for (int press = 0; press < 3; ++press)
    {
        const auto before = platform.presetName();
        // Queues a pointer update just before each press, which recreates the case the comment
        // above describes.
        juce::Desktop::getInstance().getMainMouseSource().triggerFakeMove();
        // Presses at the key's centre through the window system, so any queued update runs first;
        // each of the three presses must still step to a new preset.
        peerinput::press (next, next.getLocalBounds().toFloat().getCentre());
        EXPECT_NE (platform.presetName(), before) << "press " << press;
    }
}

TEST (EditorTopBar, MidiLearnStateReachesThePanel)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    auto& map = rig.processor.getPlatform().midiLearn;

    map.startLearn ("drive");
    // The learn target reaches the panel through a posted message, so it is delivered before the
    // check.
    GuiRig::runPosted();
    EXPECT_EQ (editor.getPanel().getLearnTargetId(), "drive");

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 64), 0);
    // The controller is taken by the map first; applyPending then commits it, and runPosted
    // carries the new mapping and the cleared target to the panel.
    map.handleMidi (midi);
    map.applyPending();
    GuiRig::runPosted();
    EXPECT_TRUE (editor.getPanel().getLearnTargetId().isEmpty());
    // Exactly one mapping, CC 7 to "drive", with learn no longer armed.
    ASSERT_EQ (editor.getPanel().getMidiMappings().size(), 1u);
    EXPECT_EQ (editor.getPanel().getMidiMappings()[0].cc, 7);
    EXPECT_EQ (editor.getPanel().getMidiMappings()[0].parameterId, "drive");
}

TEST (EditorMessages, ShowMessageIsTheProductsNotice)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    editor.showMessage (&editor, "Something went wrong.");
    // The alert is created asynchronously; 50 ms of pumping lets it appear.
    GuiRig::pump (50);
    auto* alert = modalAlert();
    ASSERT_NE (alert, nullptr);
    // The text gains the "QUAREL EQ. " prefix, and the alert offers a single OK button.
    EXPECT_EQ (alert->getDescription(), "QUAREL EQ. Something went wrong.");
    EXPECT_EQ (alertButtons (*alert), juce::StringArray { "OK" });
    EXPECT_EQ (&alert->getLookAndFeel(), &editor.getLookAndFeel()) << "the editor's menu look";
    const juce::Component::SafePointer<juce::Component> shown (alert);
    // Escape dismisses the alert; the SafePointer turns null once the component is deleted, which
    // is what pumpUntilDeleted waits on.
    static_cast<juce::Component&> (*alert).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpUntilDeleted (shown);
    EXPECT_EQ (modalAlert(), nullptr);

    editor.badgeClicked();
    // Even after 200 ms of pumping, clicking the badge must not raise any alert.
    GuiRig::pump (200);
    EXPECT_EQ (modalAlert(), nullptr) << "no update offered: the badge does nothing";
}

namespace
{
/** Noise of seconds length at 48 kHz (silence at level 0), written by format as name in folder a second at a time. */
juce::File writeNoise (const juce::File& folder, const juce::String& name, juce::AudioFormat&& format, double seconds,
                       int channels = 2, float level = 0.5f)
{
    // Writes `seconds` of noise as 16-bit audio at 48 kHz into `folder`/`name`. The noise comes
    // from a fixed seed, so every run writes the same samples.
    const auto file = folder.getChildFile (name);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        file.createOutputStream().release(), 48000.0, (unsigned int) channels, 16, {}, 0));
    juce::AudioBuffer<float> audio (channels, 48000);
    juce::Random random (7);
    // Frame count to write. At 0.01 s that is 480, so one shortened write; at 0 s it is 0, so no
    // samples are written at all.
    const auto total = (juce::int64) (seconds * 48000.0);
    for (juce::int64 written = 0; writer != nullptr && written < total; written += audio.getNumSamples())
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (c, i, level * (random.nextFloat() - 0.5f));
        // The last block is cut to what remains. For 2.5 s, the writes are 48000, 48000 and 24000
        // frames.
        writer->writeFromAudioSampleBuffer (audio, 0, (int) juce::jmin ((juce::int64) audio.getNumSamples(), total - written));
    }
    return file;
}

// A unique temporary directory for one test, removed together with everything in it when the test
// ends.
struct DropFolder
{
    DropFolder() { folder.createDirectory(); }
    ~DropFolder() { folder.deleteRecursively(); }
    // Initialised before the constructor body runs, so createDirectory turns the unique temporary
    // file name into a folder.
    juce::File folder = juce::File::createTempFile ("drops");
};
}

TEST (EditorDrops, OnlyOneAudioFileIsTaken)
{
    DropFolder drops;
    // None of these paths is created on disk except sub.wav, which is created as a directory.
    // Acceptance therefore depends on the path alone: a single entry with an audio extension in
    // any letter case that is not a directory.
    const auto wav = drops.folder.getChildFile ("Mix.WAV").getFullPathName();
    drops.folder.getChildFile ("sub.wav").createDirectory();
    const struct { juce::StringArray paths; bool taken; } table[] = {
        { { wav }, true },
        { { drops.folder.getChildFile ("a.aif").getFullPathName() }, true },
        { { drops.folder.getChildFile ("a.Flac").getFullPathName() }, true },
        { { drops.folder.getChildFile ("a.mp3").getFullPathName() }, true },
        { { wav, drops.folder.getChildFile ("b.wav").getFullPathName() }, false },
        { { drops.folder.getChildFile ("sub.wav").getFullPathName() }, false },
        { { drops.folder.getFullPathName() }, false },
        { { drops.folder.getChildFile ("notes.txt").getFullPathName() }, false },
        { {}, false },
    };
    GuiRig rig;
    auto& editor = rig.openEditor();
    for (const auto& row : table)
        EXPECT_EQ (editor.isInterestedInFileDrag (row.paths), row.taken) << row.paths.joinIntoString (" + ");
}

TEST (EditorDrops, AudioFilesOfEachFormatBecomeTheReferenceOffTheMessageThread)
{
    DropFolder drops;
    GuiRig rig;
    auto& editor = rig.openEditor();

    // Covers mono, stereo and six-channel files, one per format; `shown` is the file name without
    // its extension.
    const struct { const char* name; std::function<juce::AudioFormat*()> format; int channels; const char* shown; } table[] = {
        { "kick loop.wav", [] { return new juce::WavAudioFormat(); }, 2, "kick loop" },
        { "Mix.AIFF", [] { return new juce::AiffAudioFormat(); }, 1, "Mix" },
        { "six.flac", [] { return new juce::FlacAudioFormat(); }, 6, "six" },
        { "tape.ogg", [] { return new juce::OggVorbisAudioFormat(); }, 2, "tape" },
    };
    for (const auto& row : table)
    {
        std::unique_ptr<juce::AudioFormat> format (row.format());
        // Passes the heap object as an rvalue; `format` still owns it and deletes it at the end of
        // the iteration.
        const auto file = writeNoise (drops.folder, row.name, std::move (*format), 2.0, row.channels);
        editor.filesDropped ({ file.getFullPathName() }, 10, 10);
        // Reading happens off the message thread, so the test pumps until the match control
        // reports the new name.
        EXPECT_TRUE (GuiRig::pumpUntil ([&] { return rig.processor.getMatchControl().getReferenceName() == row.shown; })) << row.name;
        EXPECT_TRUE (rig.processor.getMatchControl().hasLoadedReference());
        EXPECT_EQ (modalAlert(), nullptr) << row.name;
    }
}

TEST (EditorDrops, TheMp3FixtureBecomesTheReferenceAlsoUnderAnotherFormatsName)
{
    DropFolder drops;
    const juce::File mp3 (juce::String (testpaths::dataDir()) + "/audio/tone.mp3");
    // The same MP3 bytes behind a .wav name must still load, so the file's content decides how it
    // is decoded and the name only supplies the reference name.
    const auto renamed = drops.folder.getChildFile ("really an mp3.wav");
    ASSERT_TRUE (mp3.copyFileTo (renamed));
    GuiRig rig;
    auto& editor = rig.openEditor();
    for (const auto& file : { mp3, renamed })
    {
        editor.filesDropped ({ file.getFullPathName() }, 0, 0);
        EXPECT_TRUE (GuiRig::pumpUntil ([&] { return rig.processor.getMatchControl().getReferenceName() == file.getFileNameWithoutExtension(); }));
        EXPECT_TRUE (rig.processor.getMatchControl().hasLoadedReference());
        EXPECT_EQ (modalAlert(), nullptr) << file.getFileName();
    }
}

/** The lines of the log file in the folder logs. */
juce::StringArray loggedLines (const juce::File& logs)
{
    juce::StringArray lines;
    // readLines splits at line breaks; removeEmptyStrings drops blank lines, such as the one after
    // the final break.
    logs.getChildFile ("quarel.log").readLines (lines);
    lines.removeEmptyStrings();
    return lines;
}

TEST (EditorDrops, ARefusedFileGetsOneSentenceOnItsCauseAndKeepsTheReference)
{
    DropFolder drops;
    GuiRig rig;
    auto& editor = rig.openEditor();
    // A good reference is loaded first, and its spectrum is recorded so that every refusal below
    // can be shown to leave it unchanged.
    const auto good = writeNoise (drops.folder, "good.wav", juce::WavAudioFormat(), 1.0);
    editor.filesDropped ({ good.getFullPathName() }, 0, 0);
    ASSERT_TRUE (GuiRig::pumpUntil ([&] { return rig.processor.getMatchControl().getReferenceName() == "good"; }));
    std::vector<double> before;
    rig.processor.getMatchControl().referenceSpectrum (before);

    juce::MemoryBlock goodBytes, truncated, cutHeader, noRate, zeroHz;
    good.loadFileAsData (goodBytes);
    // 300 bytes keeps a readable header with too little audio; 30 bytes cuts the header itself.
    truncated = goodBytes;
    truncated.setSize (300);
    cutHeader = goodBytes;
    cutHeader.setSize (30);
    // Headers whose sample rate (12 bytes into the format chunk) reads 100 Hz, and 0 Hz.
    noRate = goodBytes;
    const auto* header = static_cast<const char*> (noRate.getData());
    // Offset of the first "fmt " chunk id within the first 200 bytes; std::search returns the end
    // pointer when it is not found, which the assertion catches.
    const auto fmt = std::search (header, header + 200, "fmt ", "fmt " + 4) - header;
    ASSERT_LT (fmt, 200);
    // Removing 4 bytes and inserting 4 others replaces the field in place, so the file size and
    // all later offsets stay the same.
    noRate.removeSection ((size_t) fmt + 12, 4);
    // Copied between the removal and the insertion, so both variants receive their own 4 bytes at
    // the same offset.
    zeroHz = noRate;
    noRate.insert ("\x64\0\0\0", 4, (size_t) fmt + 12);
    zeroHz.insert ("\0\0\0\0", 4, (size_t) fmt + 12);
    juce::MemoryBlock randomBytes (4096);
    // Seeded random bytes, so the "random" rows test the same content on every run.
    juce::Random (3).fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());
    // Takes the written bytes and deletes the file, so only the names in the table below exist in
    // the drop folder.
    const auto bytesOf = [&drops] (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        file.deleteFile();
        return bytes;
    };
    const auto silence = bytesOf (writeNoise (drops.folder, "s.wav", juce::WavAudioFormat(), 1.0, 2, 0.0f));
    // 0.01 s is 480 frames; a header with no frames at all comes from 0 s.
    const auto blip = bytesOf (writeNoise (drops.folder, "b.wav", juce::WavAudioFormat(), 0.01));
    const auto noSamples = bytesOf (writeNoise (drops.folder, "n.wav", juce::WavAudioFormat(), 0.0));
    // An AIFF whose frame count, 2 bytes into its "COMM" chunk, reads as none while all its audio follows.
    auto noFrames = bytesOf (writeNoise (drops.folder, "f.aiff", juce::AiffAudioFormat(), 1.0));
    const auto* aiffHeader = static_cast<const char*> (noFrames.getData());
    const auto comm = std::search (aiffHeader, aiffHeader + 200, "COMM", "COMM" + 4) - aiffHeader;
    ASSERT_LT (comm, 200);
    // The offset of the "COMM" id plus 8 bytes for the id and size, plus 2 bytes for the channel
    // count, lands on the 4-byte frame count, which is zeroed.
    std::memset (static_cast<char*> (noFrames.getData()) + comm + 10, 0, 4);

    const juce::String notAudio = " is not a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file that can be read.";
    const juce::String tooShort = " is too short for a reference: it needs at least 0.17 s of audio.";
    // The optional is empty only for gone.wav, so that file is never written and the drop points
    // at a missing path.
    const struct { const char* name; std::optional<juce::MemoryBlock> bytes; juce::String says; } table[] = {
        { "notes.wav", juce::MemoryBlock ("plain text, no audio", 20), notAudio },
        { "empty.wav", juce::MemoryBlock(), notAudio },
        { "random.flac", randomBytes, notAudio },
        { "random.aiff", randomBytes, notAudio },
        { "random.ogg", randomBytes, notAudio },
        // The MP3 decoder would take a few 11 kHz frames out of these bytes, but they hold no MPEG stream.
        { "random.mp3", randomBytes, notAudio },
        { "gone.wav", std::nullopt, " could not be read: it does not exist." },
        { "no rate.wav", noRate, " could not be read: its WAV header gives an unusable sample rate." },
        { "0 Hz.wav", zeroHz, " could not be read: its WAV header is damaged or its encoding is not supported." },
        { "cut header.wav", cutHeader, " could not be read: its WAV header is damaged or its encoding is not supported." },
        { "no frames.aiff", noFrames, " could not be read: its AIFF header is damaged or its encoding is not supported." },
        { "silence.wav", silence, " holds only silence." },
        { "blip.wav", blip, tooShort },
        { "no samples.wav", noSamples, tooShort },
        { "cut.wav", truncated, tooShort },
    };
    // The log keeps the reason after the alert is gone.
    const auto logs = drops.folder.getChildFile ("logs");
    vesk::log::setFolderOverride (logs);
    const juce::ScopeGuard logBack { [] { vesk::log::setFolderOverride ({}); } };
    int lines = 0;
    for (const auto& row : table)
    {
        const auto file = drops.folder.getChildFile (row.name);
        // An empty block would not leave a zero-length file through replaceWithData, so create()
        // makes one.
        if (row.bytes.has_value() && row.bytes->isEmpty())
            file.create();
        else if (row.bytes.has_value())
            file.replaceWithData (row.bytes->getData(), row.bytes->getSize());
        editor.filesDropped ({ file.getFullPathName() }, 0, 0);
        ASSERT_TRUE (GuiRig::pumpUntil ([] { return modalAlert() != nullptr; })) << row.name;
        // The alert quotes the file name and adds the reason, for example "\"silence.wav\" holds
        // only silence.".
        const auto sentence = "\"" + juce::String (row.name) + "\"" + row.says;
        EXPECT_EQ (modalAlert()->getDescription(), "QUAREL EQ. " + sentence);
        const auto logged = loggedLines (logs);
        // `lines` counts all refusals so far, so each drop must add exactly one log line.
        ASSERT_EQ (logged.size(), ++lines) << row.name;
        // The first 20 characters of each line are skipped, so only the text after them is
        // compared.
        EXPECT_EQ (logged[lines - 1].substring (20), "Reference file refused: " + juce::String (row.name) + " (" + sentence + ")");
        const juce::Component::SafePointer<juce::Component> shown (modalAlert());
        static_cast<juce::Component&> (*modalAlert()).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (pumpUntilDeleted (shown)) << row.name;
        // After every refusal the reference keeps both its name and its spectrum.
        EXPECT_EQ (rig.processor.getMatchControl().getReferenceName(), "good") << row.name;
        std::vector<double> after;
        rig.processor.getMatchControl().referenceSpectrum (after);
        EXPECT_EQ (after, before) << row.name;
    }
}

TEST (EditorDrops, ALaterDropWins)
{
    DropFolder drops;
    const auto longFile = writeNoise (drops.folder, "long.wav", juce::WavAudioFormat(), 60.0);
    const auto shortFile = writeNoise (drops.folder, "short.wav", juce::WavAudioFormat(), 1.0);
    GuiRig rig;
    auto& editor = rig.openEditor();
    editor.filesDropped ({ longFile.getFullPathName() }, 0, 0);
    // The short file is dropped while the long one is still being read. The later drop must win
    // even though the earlier file's read was under way.
    editor.filesDropped ({ shortFile.getFullPathName() }, 0, 0);
    EXPECT_TRUE (GuiRig::pumpUntil ([&] { return ! rig.processor.getMatchControl().isReadingReferenceFile(); }));
    // Extra pumping after reading ends, so a late arrival of the long file would have time to
    // overwrite "short".
    GuiRig::pump (200);
    EXPECT_EQ (rig.processor.getMatchControl().getReferenceName(), "short");
}

TEST (EditorDrops, ALaterDropThatIsRefusedLeavesTheEarlierOneToLand)
{
    // A long file (five minutes of mono) and 60 ms later a silent one, with the window open throughout or closed
    // after the drops.
    DropFolder drops;
    // Five minutes of mono keeps the first read busy long after the silent file has been refused.
    const auto longFile = writeNoise (drops.folder, "long.wav", juce::WavAudioFormat(), 300.0, 1);
    const auto silent = writeNoise (drops.folder, "silence.wav", juce::WavAudioFormat(), 1.0, 2, 0.0f);
    const auto& match = [] (GuiRig& r) -> MatchControl& { return r.processor.getMatchControl(); };
    // Runs once with the window left open and once with it closed right after the second drop.
    for (const bool closeWindow : { false, true })
    {
        GuiRig rig;
        auto* editor = &rig.openEditor();
        editor->filesDropped ({ longFile.getFullPathName() }, 0, 0);
        GuiRig::pump (60);
        // 60 ms in, the long file must still be the one being read, or the second drop would not
        // overlap it.
        ASSERT_EQ (match (rig).getReadingName(), "long") << "the long file is still being read";
        editor->filesDropped ({ silent.getFullPathName() }, 0, 0);
        if (closeWindow)
            rig.closeEditor();

        ASSERT_TRUE (GuiRig::pumpUntil ([&] { return ! match (rig).isReadingReferenceFile(); })) << closeWindow;
        // The refused silent file must not cancel the earlier drop: "long" becomes the reference.
        EXPECT_EQ (match (rig).getReferenceName(), "long") << closeWindow;
        if (closeWindow)
            editor = &rig.openEditor();
        ASSERT_TRUE (GuiRig::pumpUntil ([] { return modalAlert() != nullptr; })) << closeWindow;
        EXPECT_EQ (modalAlert()->getDescription(), "QUAREL EQ. \"silence.wav\" holds only silence.");
        EXPECT_EQ (ostival::ui::ScreenPainter (editor->getPanel()).matchStatusText(), "REF LONG");
        const juce::Component::SafePointer<juce::Component> shown (modalAlert());
        static_cast<juce::Component&> (*modalAlert()).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (pumpUntilDeleted (shown));
        GuiRig::pump (100);
        // After the alert is dismissed and 100 ms more of pumping, no second alert appears.
        EXPECT_EQ (modalAlert(), nullptr) << "one message, for the one file refused";
    }
}

TEST (EditorDrops, ADropLandsWhenTheWindowClosesWhileTheFileIsRead)
{
    DropFolder drops;
    const auto logs = drops.folder.getChildFile ("logs");
    // Log lines go to the drop folder for this test, and the ScopeGuard restores the default on
    // any exit, including a failed assertion.
    vesk::log::setFolderOverride (logs);
    const juce::ScopeGuard logBack { [] { vesk::log::setFolderOverride ({}); } };
    const auto& match = [] (GuiRig& r) -> MatchControl& { return r.processor.getMatchControl(); };
    const auto statusOf = [] (QuarelEditor& e) { return ostival::ui::ScreenPainter (e.getPanel()).matchStatusText(); };

    // The outcome reaches the message thread only after the window has gone: no message runs in between.
    GuiRig rig;
    auto* editor = &rig.openEditor();
    const auto file = writeNoise (drops.folder, "Take 2 (room).wav", juce::WavAudioFormat(), 4.0);
    editor->filesDropped ({ file.getFullPathName() }, 10, 10);
    // The status line shows the name in capitals while the file is being read.
    EXPECT_EQ (statusOf (*editor), "READING TAKE 2 (ROOM)");
    EXPECT_TRUE (rig.snapshot ("reference-reading").existsAsFile());
    // Closing at once means the read finishes with no editor to receive it, and the result must
    // still reach the match control.
    rig.closeEditor();
    ASSERT_TRUE (GuiRig::pumpUntil ([&] { return ! match (rig).isReadingReferenceFile(); }));
    EXPECT_TRUE (match (rig).hasLoadedReference());
    EXPECT_EQ (match (rig).getReferenceName(), "Take 2 (room)");
    editor = &rig.openEditor();
    // A new editor takes its status from the match control, so the reference that landed while
    // closed shows at once.
    EXPECT_EQ (statusOf (*editor), "REF TAKE 2 (ROOM)");
    EXPECT_TRUE (rig.snapshot ("reference-landed-while-closed").existsAsFile());
    GuiRig::pump (100);
    EXPECT_EQ (modalAlert(), nullptr);

    // A file refused while no window is open: logged at once, shown when the window opens again.
    const auto silent = writeNoise (drops.folder, "silence.wav", juce::WavAudioFormat(), 1.0, 2, 0.0f);
    editor->filesDropped ({ silent.getFullPathName() }, 10, 10);
    // Closed right after the drop, so the refusal happens with no window open.
    rig.closeEditor();
    ASSERT_TRUE (GuiRig::pumpUntil ([&] { return ! match (rig).isReadingReferenceFile(); }));
    const auto sentence = juce::String ("\"silence.wav\" holds only silence.");
    const auto logged = loggedLines (logs);
    // The log line is written as soon as the file is refused, before any window exists to show it.
    EXPECT_TRUE (logged[logged.size() - 1].endsWith ("Reference file refused: silence.wav (" + sentence + ")")) << logged[logged.size() - 1];
    GuiRig::pump (100);
    // No alert while no window is open.
    EXPECT_EQ (modalAlert(), nullptr);
    editor = &rig.openEditor();
    // The held refusal is shown by the next window to open.
    ASSERT_TRUE (GuiRig::pumpUntil ([] { return modalAlert() != nullptr; }));
    EXPECT_EQ (modalAlert()->getDescription(), "QUAREL EQ. " + sentence);
    EXPECT_EQ (statusOf (*editor), "REF TAKE 2 (ROOM)") << "the earlier reference stays";
    const juce::Component::SafePointer<juce::Component> shown (modalAlert());
    static_cast<juce::Component&> (*modalAlert()).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntilDeleted (shown));

    // Shown once: the next window opens without it.
    rig.closeEditor();
    // Reopening after the message was dismissed shows nothing, because a held message is shown
    // only once.
    rig.openEditor();
    GuiRig::pump (200);
    EXPECT_EQ (modalAlert(), nullptr);
}

TEST (EditorDrops, TheReferenceKeepsItsNameWhenTheEditorIsMadeAgain)
{
    DropFolder drops;
    GuiRig rig;
    auto& editor = rig.openEditor();
    const auto file = writeNoise (drops.folder, "kick loop.wav", juce::WavAudioFormat(), 2.0);
    editor.filesDropped ({ file.getFullPathName() }, 10, 10);
    ASSERT_TRUE (GuiRig::pumpUntil ([&] { return rig.processor.getMatchControl().hasLoadedReference(); }));
    EXPECT_EQ (ostival::ui::ScreenPainter (editor.getPanel()).matchStatusText(), "REF KICK LOOP");

    // The host closes the window and opens it again: a new editor, the same processor and reference.
    rig.closeEditor();
    // A new editor object over the same processor; the status comes from the match control, not
    // from the old editor.
    auto& again = rig.openEditor();
    EXPECT_EQ (ostival::ui::ScreenPainter (again.getPanel()).matchStatusText(), "REF KICK LOOP");
    EXPECT_TRUE (rig.snapshot ("reference-name-after-reopen").existsAsFile());
}

TEST (EditorScreenshots, BrowserOpenAfterAReferenceDrop)
{
    DropFolder drops;
    GuiRig rig;
    auto& editor = rig.openEditor();
    const auto file = writeNoise (drops.folder, "kick loop.wav", juce::WavAudioFormat(), 2.0);
    editor.filesDropped ({ file.getFullPathName() }, 10, 10);
    ASSERT_TRUE (GuiRig::pumpUntil ([&] { return rig.processor.getMatchControl().getReferenceName() == "kick loop"; }));

    // Opens the preset browser over a loaded reference for the screenshot; the non-null browser
    // shows it was created.
    editor.showPresetBrowser (true);
    ASSERT_NE (editor.getBrowser(), nullptr);
    EXPECT_TRUE (rig.snapshot ("editor-integration").existsAsFile());
}

namespace
{
// A name in non-Latin letters given as UTF-8 bytes, used below as a file name, an alert text and a
// tooltip text.
const juce::String inJapanese = juce::CharPointer_UTF8 ("\xe5\x8f\x82\xe8\x80\x83\xe3\x83\x88\xe3\x83\xa9\xe3\x83\x83\xe3\x82\xaf_"
                                                        "\xe3\x83\x9e\xe3\x82\xb9\xe3\x82\xbf\xe3\x83\xbc\xe6\x9c\x80\xe7\xb5\x82\xe7\x89\x88_"
                                                        "\xe4\xba\x8c\xe3\x80\x87\xe4\xba\x8c\xe5\x85\xad");
// The same shape with other letters in most places: drawn as boxes, the two names would look alike.
const juce::String otherJapanese = juce::CharPointer_UTF8 ("\xe9\x9f\xb3\xe6\xba\x90\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab_"
                                                           "\xe3\x83\x9f\xe3\x83\x83\xe3\x82\xaf\xe3\x82\xb9\xe6\x9c\x80\xe6\x96\xb0\xe7\x89\x88_"
                                                           "\xe4\xb8\x89\xe3\x80\x87\xe4\xba\x8c\xe4\xba\x94");

/** The images stacked top to bottom. */
juce::Image stacked (const std::vector<juce::Image>& images)
{
    // Width is the widest image and height is the sum of all heights; 300×22 and 280×22 stack to
    // 300×44, with the narrower one drawn at the left edge.
    int width = 0, height = 0;
    for (const auto& image : images)
    {
        width = std::max (width, image.getWidth());
        height += image.getHeight();
    }
    // `true` clears the new image first, so any area not covered by an image stays black.
    juce::Image all (juce::Image::RGB, width, height, true);
    juce::Graphics g (all);
    int y = 0;
    for (const auto& image : images)
    {
        g.drawImageAt (image, 0, y);
        y += image.getHeight();
    }
    return all;
}
}

TEST (EditorNames, ADroppedNameIsDrawnInItsOwnLettersOnTheStatusLineAtEverySize)
{
    // An emoji comes from an installed font that has it in outlines (DejaVu Sans); a letter no font has is a box.
    const auto emoji = juce::String::fromUTF8 ("Mix \xf0\x9f\x98\x80 final ") + juce::String::charToString (noFontHasIt);
    const struct { juce::String name; juce::String boxed; } table[] = {
        { inJapanese, {} }, { otherJapanese, {} }, { emoji, juce::String::charToString (noFontHasIt) },
    };
    DropFolder drops;
    GuiRig rig;
    auto& editor = rig.openEditor();
    auto& panel = editor.getPanel();
    // The same font the status line uses, so boxedLetters judges exactly the letters the screen
    // draws.
    const auto font = ostival::ui::panelFont (ostival::ui::ScreenPainter::statusSize, ostival::ui::ScreenPainter::statusTracking, 2);
    const auto geo = ostival::ui::ScreenPainter::readGeometry();
    // A 22-pixel strip along the top of the display area, in panel coordinates.
    const auto stripArea = juce::Rectangle<float> (geo.rect.getX(), geo.rect.getY(), geo.rect.getWidth(), 22.0f);

    std::map<float, std::vector<juce::Image>> strips;
    for (const auto& row : table)
    {
        const auto file = writeNoise (drops.folder, row.name + ".wav", juce::WavAudioFormat(), 1.0);
        editor.filesDropped ({ file.getFullPathName() }, 10, 10);
        ASSERT_TRUE (GuiRig::pumpUntil ([&] { return rig.processor.getMatchControl().getReferenceName() == row.name; }));
        const auto line = ostival::ui::ScreenPainter (panel).matchStatusLine();
        // The status line shows the name in capitals.
        ASSERT_TRUE (line.contains (row.name.toUpperCase())) << line;
        // For each name, only the expected letters (none for the two Japanese names) may fall back
        // to a box.
        EXPECT_EQ (boxedLetters (font, line), row.boxed) << line;

        for (const auto scale : { 1.0f, 2.0f })
        {
            // The snapshot is taken at 1.0 because the editor itself is already scaled;
            // getLocalArea maps the panel strip into editor coordinates at that size.
            editor.setUiScale (scale, false);
            const auto strip = editor.getLocalArea (&panel, stripArea).getSmallestIntegerContainer();
            strips[scale].push_back (editor.createComponentSnapshot (strip, true, 1.0f));
        }
    }
    for (const auto& [scale, images] : strips)
    {
        // images[0] and images[1] are the two Japanese names, which must render differently at
        // each scale.
        EXPECT_FALSE (sameImage (images[0], images[1])) << "two names in other letters are drawn alike at " << scale;
        // Saved as reference-names-100 and reference-names-200.
        GuiRig::saveScreenshot (stacked (images), "reference-names-" + juce::String (juce::roundToInt (scale * 100)));
    }
}

TEST (EditorNames, AMessageCarryingANameInJapaneseDrawsItsLetters)
{
    DropFolder drops;
    GuiRig rig;
    auto& editor = rig.openEditor();
    std::map<float, std::vector<juce::Image>> shots;
    for (const auto& name : { inJapanese, otherJapanese })
    {
        // Silent files are refused, so each drop produces an alert whose text carries the name.
        const auto file = writeNoise (drops.folder, name + ".wav", juce::WavAudioFormat(), 1.0, 2, 0.0f);
        editor.filesDropped ({ file.getFullPathName() }, 10, 10);
        ASSERT_TRUE (GuiRig::pumpUntil ([] { return modalAlert() != nullptr; }));
        auto& alert = *modalAlert();
        ASSERT_TRUE (alert.getDescription().contains ("\"" + name + ".wav\" holds only silence.")) << alert.getDescription();
        // Every letter of the name must exist in the alert's message font.
        EXPECT_EQ (boxedLetters (alert.getLookAndFeel().getAlertWindowMessageFont(), name), juce::String());
        for (const auto scale : { 1.0f, 2.0f })
            shots[scale].push_back (alert.createComponentSnapshot (alert.getLocalBounds(), true, scale));
        // Dismisses the alert, so the next drop's alert is the only one open.
        ASSERT_TRUE (answerAlert (alert, juce::KeyPress::returnKey));
    }
    for (const auto& [scale, images] : shots)
    {
        // Two shots only fail if they have the same size and the same pixels; a difference in
        // either one passes.
        EXPECT_FALSE (images[0].getBounds() == images[1].getBounds() && sameImage (images[0], images[1]))
            << "two names in other letters are drawn alike at " << scale;
        GuiRig::saveScreenshot (stacked (images), "message-names-japanese-" + juce::String (juce::roundToInt (scale * 100)));
    }
}

TEST (EditorNames, ATooltipCarryingADescriptionInJapaneseDrawsItsLetters)
{
    GuiRig rig;
    auto& editor = rig.openEditor();
    ASSERT_NE (editor.getTooltipWindow(), nullptr);
    auto& look = editor.getTooltipWindow()->getLookAndFeel();
    std::vector<juce::Image> tips;
    for (const auto& text : { inJapanese, otherJapanese })
    {
        // Sizes each tooltip as it would be placed on a 1000×1000 area, then draws it into a
        // cleared image of exactly that size.
        const auto bounds = look.getTooltipBounds (text, {}, { 0, 0, 1000, 1000 });
        juce::Image image (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), true);
        juce::Graphics g (image);
        look.drawTooltip (g, text, bounds.getWidth(), bounds.getHeight());
        tips.push_back (image);
    }
    // The two descriptions must differ in size or in pixels, or their letters were not drawn.
    EXPECT_FALSE (tips[0].getBounds() == tips[1].getBounds() && sameImage (tips[0], tips[1])) << "two descriptions in other letters are drawn alike";
    GuiRig::saveScreenshot (stacked (tips), "tooltip-descriptions-japanese");
}
