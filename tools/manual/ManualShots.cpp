// quarel-manual-shots <folder>: renders the pictures of the user manual from the real editor on a real processor,
// so that they always show the interface as built. No display is needed: every picture is painted into an image,
// once what was set for it has taken effect (a latency, a copy between channels, the meters).
// Also writes faceplate-names.txt and menu-names.txt, the names the manual must explain; parameters.txt, every host
// parameter for the reference; figures.txt, the latencies, levels and slopes it quotes (LINEAR's low end from the
// linear-phase kernel itself, with the setting each level is for; what DELTA leaves in LINEAR; the top of the band in
// both phases at every rate and OS), the screen lines its
// enlarged details show, what the update check sends, and for every picture with the top bar the preset name it
// shows and the factory preset whose values are in force; and the response curves it plots.
#include "DeltaTrace.h"
#include "editor/QuarelEditor.h"
#include "editor/SkinLayout.h"
#include "vesk/ui/PresetMetaPlate.h"
#include "ostival/ui/ControlDrawing.h"
#include "ostival/ui/PanelControl.h"
#include "processor/ParameterLayout.h"
#include "processor/QuarelProcessor.h"
#include "ostival/ui/ScreenPainter.h"
#include "vesk/online/HttpRequest.h"
#include "vesk/online/UpdateChecker.h"
#include "vesk/settings/SettingsKeys.h"
#include "dsp/BandTables.h"
#include "dsp/Engine.h"
#include "dsp/linear/FirBuilder.h"
#include "presets/FactoryPresets.h"
#include "presets/ValueRule.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <set>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
// Each picture is rendered at least as fine as it prints (the manual's check asks for 250 pixels per inch): the
// whole editor and the screen at 2x, a part of the faceplate printed larger at 4x, a detail printed large at 6x.
constexpr float pictureScale = 2.0f;
constexpr float partScale = 4.0f;
constexpr float detailScale = 6.0f;
constexpr int editorWidth = 1100;
constexpr int topBarHeight = 40;     // the panel sits under the top bar in the editor

/** The settings, presets and logs of this run live in a folder of their own: the user's are never touched,
    and no update check goes out. */
struct PrivateHome
{
    PrivateHome()
    {
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
        using namespace vesk::settings;
        write (keys::checkForUpdates, false);
        write (keys::quickStartSeen, true);
    }
    ~PrivateHome() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("quarel-manual-shots-" + juce::String (juce::Time::currentTimeMillis()));
};

void set (QuarelProcessor& p, const juce::String& id, float plainValue)
{
    auto* parameter = p.parameters.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** The factory preset the pictures show: its curve and markers read well, and a buyer who loads it sees the same. */
constexpr const char* picturePreset = "Mix Bus Smile";

/** The factory preset whose values are all in force now, or "(none)" when the setting is no factory preset's. */
juce::String factoryPresetInForce (QuarelProcessor& p)
{
    for (const auto& preset : ostival::presets::factoryPresets())
        if (ostival::presets::countChanges (p.parameters, ostival::presets::factoryValues (preset)) == 0)
            return preset.name;
    return "(none)";
}

void runMessages (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** A deterministic programme-like signal: pink-ish noise over a low sine, so that the spectrum looks like music. */
class Player
{
public:
    explicit Player (QuarelProcessor& p) : processor (p) {}

    void playAndTick (ostival::ui::QuarelPanel& panel, int ticks)
    {
        for (int t = 0; t < ticks; ++t)
        {
            for (int block = 0; block < 2; ++block)
                playBlock();
            panel.tick (1.0 / 30.0);
        }
    }

    /** Plays, ticks and lets the message thread and the worker threads run until what was just set shows
        (a latency the FIR thread must build first, a copy made on the message thread, meters that rise and
        fall): shown() must hold through a second of audio in a row. False, with a note, when it never does. */
    bool playUntil (ostival::ui::QuarelPanel& panel, const char* what, const std::function<bool()>& shown)
    {
        constexpr int heldTicks = 30;
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;
        for (int held = 0; held < heldTicks;)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
            {
                std::fprintf (stderr, "quarel-manual-shots: %s never showed\n", what);
                return false;
            }
            playAndTick (panel, 1);
            runMessages (2);
            held = shown() ? held + 1 : 0;
        }
        return true;
    }

private:
    void playBlock()
    {
        for (int i = 0; i < blockSize; ++i, ++n)
        {
            const auto white = random.nextFloat() * 2.0f - 1.0f;
            pink = 0.97f * pink + 0.03f * white * 4.0f;
            const auto tone = 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 110.0 * (double) n / rate);
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.15f * pink + 0.05f * white + tone);
        }
        processor.processBlock (buffer, midi);
    }

    QuarelProcessor& processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    juce::Random random { 1234 };
    float pink = 0.0f;
    juce::int64 n = 0;
};

/** The output meters read what the input meters read, give or take the EQ's few decibels: the audio that
    follows a switch (its fade and the new latency's silence) has reached the meters. */
bool metersFollowInput (ostival::ui::QuarelPanel& panel)
{
    const auto& meters = panel.getMeters();
    for (int ch = 0; ch < 2; ++ch)
        if (meters.level (ch) < 0.3f || std::abs (meters.level (ch + 2) - meters.level (ch)) > 0.1f)
            return false;
    return true;
}

/** Channel B holds channel A's bands and filters: leaving LINK has copied them. */
bool channelBCopiedFromA (QuarelProcessor& p)
{
    for (int band = 0; band < ParamIds::numBands; ++band)
        for (int kind = 0; kind < ParamIds::numBandKinds; ++kind)
            if (p.parameters.getParameter (quarel::bandParamId (0, band, kind))->getValue()
                != p.parameters.getParameter (quarel::bandParamId (1, band, kind))->getValue())
                return false;
    return true;
}

class Shots
{
public:
    explicit Shots (juce::File folderToUse) : folder (std::move (folderToUse)) { folder.createDirectory(); }

    /** The whole editor as painted now, at print resolution, or finer for a detail shown large. */
    juce::Image editorImage (QuarelEditor& editor, float scale = pictureScale) const
    {
        return editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
    }

    /** area in editor units (1100 x 670), grown by margin and kept inside the editor. */
    bool save (const juce::Image& whole, const juce::String& name, juce::Rectangle<float> area = {}, float margin = 0.0f)
    {
        auto image = whole;
        if (! area.isEmpty())
        {
            const auto scale = (float) whole.getWidth() / (float) editorWidth;
            const auto pixels = (area.expanded (margin) * scale).getSmallestIntegerContainer().getIntersection (whole.getBounds());
            image = whole.getClippedImage (pixels);
        }
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        const auto ok = out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
        if (! ok)
            std::fprintf (stderr, "quarel-manual-shots: could not write %s\n", file.getFullPathName().toRawUTF8());
        written += ok ? 1 : 0;
        if (ok && area.getY() < (float) topBarHeight && presetNames)
        {
            // The top bar's name and the preset whose values are in force, to be compared by the manual's check.
            const auto [shown, inForce] = presetNames();
            names << "top-bar-" << name << "=" << shown << "\n" << "preset-" << name << "=" << inForce << "\n";
        }
        return ok;
    }

    int count() const { return written; }
    const juce::String& presetFigures() const { return names; }

    /** What the top bar names and which preset's values are in force, for every picture that shows the top bar. */
    std::function<std::pair<juce::String, juce::String>()> presetNames;

private:
    juce::File folder;
    juce::String names;
    int written = 0;
};

/** A layout rectangle of the faceplate, moved into editor units. */
juce::Rectangle<float> panelArea (const juce::var& rect) { return jsonRect (rect).translated (0.0f, (float) topBarHeight); }

juce::Rectangle<float> partArea (const juce::String& part) { return panelArea (skinPart (part)["box"]); }

/** The label of a help line or tooltip: the text before its middle dot. */
juce::String labelOf (const juce::String& help)
{
    return help.upToFirstOccurrenceOf (juce::CharPointer_UTF8 (" \xc2\xb7 "), false, false).trim();
}

/** What each control is called where the user sees it: its help label (band controls without the band's name,
    which is written apart) and the legend on its key. */
juce::StringArray faceplateNames (ostival::ui::QuarelPanel& panel)
{
    std::set<juce::String> names;
    for (const auto& control : panel.getControls())
    {
        auto label = labelOf (control->getTooltip());
        if (control->band >= 0 && label.containsChar (' '))
        {
            names.insert (label.upToFirstOccurrenceOf (" ", false, false));
            label = label.fromFirstOccurrenceOf (" ", false, false);
        }
        if (label.isNotEmpty())
            names.insert (label);
        for (const auto midSide : { false, true })
            if (const auto legend = ostival::ui::switchLegend (midSide, control->partName); legend.isNotEmpty())
                names.insert (legend);
    }
    juce::StringArray list;
    for (const auto& n : names)
        list.add (n);
    return list;
}

/** The latency a host is told in a PHASE and OS setting at a rate: a fresh processor prepared in that setting,
    as a host prepares it. */
int preparedLatency (float phase, int os, double hostRate)
{
    QuarelProcessor p;
    set (p, "phase", phase);
    set (p, "os", (float) os);
    p.setRateAndBufferSizeDetails (hostRate, blockSize);
    p.prepareToPlay (hostRate, blockSize);
    const auto samples = p.getLatencySamples();
    p.releaseResources();
    return samples;
}

/** The latency for every PHASE and OS setting at the rates the manual's table lists, as "key=text" lines. */
juce::String latencyFigures()
{
    juce::String lines;
    const struct { const char* name; float phase; } phases[] = { { "natural", 0.0f }, { "linear", 1.0f } };
    const char* oversampling[] = { "1x", "2x", "4x" };
    for (const auto& phase : phases)
        for (int os = 0; os < 3; ++os)
            for (const auto hostRate : { 44100.0, 48000.0, 96000.0 })
            {
                const auto samples = preparedLatency (phase.phase, os, hostRate);
                const auto ms = 1000.0 * samples / hostRate;
                lines << phase.name << "-" << oversampling[os] << "-" << juce::roundToInt (hostRate) << "=" << samples
                      << (samples == 1 ? " sample (" : " samples (") << juce::String (ms, ms < 10.0 ? 2 : 1) << " ms)\n";
            }
    return lines;
}

/** A choice's positions with the unit they share in the unit column, frequencies in plain hertz ("7.5 kHz" is
    7500, "Hz"): positions that carry a number all carry that unit; the others ("Off", "Free") stand as they are.
    Positions without a unit come back as they are, with "-". */
std::pair<juce::StringArray, juce::String> positionsAndUnit (const juce::StringArray& positions)
{
    const struct { const char* suffix; const char* unit; double factor; } units[] = {
        { " kHz", "Hz", 1000.0 }, { " Hz", "Hz", 1.0 }, { " dB", "dB", 1.0 },
    };
    juce::StringArray numbers;
    juce::String shared;
    for (const auto& position : positions)
    {
        if (! position.containsAnyOf ("0123456789"))
        {
            numbers.add (position);
            continue;
        }
        const auto* found = std::find_if (std::begin (units), std::end (units),
                                          [&position] (const auto& u) { return position.endsWith (u.suffix); });
        if (found == std::end (units) || (shared.isNotEmpty() && shared != found->unit))
            return { positions, "-" };
        shared = found->unit;
        const auto value = position.dropLastCharacters ((int) std::strlen (found->suffix)).getDoubleValue() * found->factor;
        numbers.add (juce::String (value, value == std::floor (value) ? 0 : 1));
    }
    return { numbers, shared.isNotEmpty() ? shared : juce::String ("-") };
}

/** One row of the parameter reference: the name the host shows, the range, the unit, the default and the step,
    the values as the host writes them less the unit, which has a column of its own, frequencies in plain hertz. */
juce::String parameterRow (juce::RangedAudioParameter& parameter)
{
    const auto id = parameter.getParameterID();
    const auto& range = parameter.getNormalisableRange();
    auto unit = parameter.getLabel();
    juce::String values, defaultText, step;
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        const auto [positions, positionUnit] = positionsAndUnit (choice->choices);
        values = positions.joinIntoString (", ");
        defaultText = positions[juce::roundToInt (range.convertFrom0to1 (parameter.getDefaultValue()))];
        unit = positionUnit == "-" ? juce::String() : positionUnit;
        step = juce::String (choice->choices.size()) + " positions";
    }
    else if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        values = "Off, On";
        defaultText = parameter.getText (parameter.getDefaultValue(), 40);
        step = "switch";
    }
    else
    {
        // Frequencies in plain hertz, so that one unit serves the whole row; other values as the host writes
        // them, less the unit, which has a column of its own.
        const auto text = [&parameter, &range, &unit] (float normalised)
        {
            if (unit == "Hz")
                return juce::String (juce::roundToInt (range.convertFrom0to1 (normalised)));
            return parameter.getText (normalised, 40).upToLastOccurrenceOf (" " + unit, false, false);
        };
        values = text (0.0f) + " to " + text (1.0f);
        defaultText = text (parameter.getDefaultValue());
        step = id.endsWith ("Freq") ? "continuous, held to the STEP (HW, HALF)"
             : id.endsWith ("Gain") && id.length() == 6 ? "continuous, held to the GAIN STEP"
             : "continuous";
    }
    return parameter.getName (100) + "\t" + values + "\t" + (unit.isNotEmpty() ? unit : juce::String ("-")) + "\t"
           + defaultText + "\t" + step;
}

/** Every parameter the plug-in reports to a host, in the host's order, one tab-separated row each. */
juce::String parameterReference (QuarelProcessor& processor)
{
    juce::String lines;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            lines << parameterRow (*ranged) << "\n";
    return lines;
}

/** A response plot's data: the frequencies and, per curve, the channel's response in dB from the processor's own
    model of the bands and filters (the one the engine is designed from). Written as "key=value" header lines,
    then one line per frequency: the frequency and each curve's level. */
struct ResponsePlot
{
    explicit ResponsePlot (juce::String fileName, double low = 20.0, double high = 20000.0)
        : name (std::move (fileName)), lowHz (low), highHz (high) {}

    juce::String name;
    double lowHz, highHz;
    juce::StringArray curveNames;
    std::vector<std::vector<float>> curves;

    void add (const juce::String& curveName, QuarelProcessor& processor)
    {
        curveNames.add (curveName);
        std::vector<float> levels;
        for (int i = 0; i < points; ++i)
            levels.push_back (processor.responseDb (0, frequency (i)));
        curves.push_back (std::move (levels));
    }

    double frequency (int i) const { return lowHz * std::pow (highHz / lowHz, (double) i / (points - 1)); }

    void write (const juce::File& folder) const
    {
        juce::String text;
        text << "low=" << lowHz << "\nhigh=" << highHz << "\n";
        for (const auto& c : curveNames)
            text << "curve=" << c << "\n";
        for (int i = 0; i < points; ++i)
        {
            text << juce::String (frequency (i), 2);
            for (const auto& c : curves)
                text << " " << juce::String (c[(size_t) i], 3);
            text << "\n";
        }
        folder.getChildFile (name + ".plot").replaceWithText (text);
    }

    static constexpr int points = 241;
};

/** A fresh processor at the manual's rate, every band flat, for one response picture. */
std::unique_ptr<QuarelProcessor> flatProcessor()
{
    auto p = std::make_unique<QuarelProcessor>();
    p->setRateAndBufferSizeDetails (rate, blockSize);
    p->prepareToPlay (rate, blockSize);
    return p;
}

/** The drop in dB over the second octave past a filter's corner (from twice to four times the corner for a
    low-pass, from a half to a quarter for a high-pass), where the slope has left the knee; 0 when that octave
    reaches past the highest frequency the plots show. */
double secondOctaveSlope (QuarelProcessor& p, double corner, bool highPass, double highestHz)
{
    const auto near = highPass ? corner / 2.0 : corner * 2.0;
    const auto far = highPass ? corner / 4.0 : corner * 4.0;
    return far > highestHz ? 0.0 : p.responseDb (0, near) - p.responseDb (0, far);
}

/** The highest level of the curve added last: a bell's real peak, a low-pass filter's rise below its corner. */
float highestLevel (const ResponsePlot& plot)
{
    const auto& levels = plot.curves.back();
    return *std::max_element (levels.begin(), levels.end());
}

/** The bell at three bandwidths, the shelf with its dip, and the filters' slopes, drawn from the processor's own
    response; the bell's peaks, the shelf's levels and the filters' slopes go into the figures. */
juce::String responsePlots (const juce::File& folder)
{
    juce::String figures;
    const struct { const char* name; const char* band; float freq; } shapes[] = {
        { "bell", "a3", 1000.0f }, { "shelf", "a1", 100.0f },
    };
    for (const auto& shape : shapes)
    {
        ResponsePlot plot (juce::String ("response-") + shape.name);
        auto p = flatProcessor();
        const juce::String band (shape.band);
        set (*p, band + "Shelf", juce::String (shape.name) == "shelf" ? 1.0f : 0.0f);
        set (*p, band + "Freq", shape.freq);
        set (*p, band + "Gain", 10.0f);
        for (const auto bw : { 0, 5, 10 })
        {
            set (*p, band + "Bw", (float) bw);
            plot.add ("BANDWIDTH " + juce::String (bw), *p);
            if (juce::String (shape.name) == "shelf")
            {
                // The shelf still rises at the plot's left edge: its plateau lies below the audio band.
                figures << "shelf-at-20-" << bw << "=" << juce::String (plot.curves.back().front(), 1) << "\n"
                        << "shelf-plateau-" << bw << "=" << juce::String (p->responseDb (0, 1.0), 1) << "\n";
            }
            else
            {
                figures << "bell-top-" << bw << "=" << juce::String (highestLevel (plot), 1) << "\n";
            }
        }
        plot.write (folder);
    }

    const struct { const char* id; const char* label; const float* corners; bool highPass; double low, high; } filters[] = {
        { "hpfA", "hpf", quarel::kHpfCorners, true, 5.0, 20000.0 },
        { "lpfA", "lpf", quarel::kLpfCorners, false, 200.0, 40000.0 },
    };
    for (const auto& f : filters)
    {
        ResponsePlot plot (juce::String ("response-") + f.label, f.low, f.high);
        auto p = flatProcessor();
        auto* parameter = p->parameters.getParameter (f.id);
        for (int position = 1; position < 8; ++position)
        {
            set (*p, f.id, (float) position);
            const auto slope = secondOctaveSlope (*p, (double) f.corners[position], f.highPass, f.high);
            const auto slopeText = juce::String (slope, 1);
            plot.add (parameter->getCurrentValueAsText() + (slope > 0.0 ? ": " + slopeText + " dB/oct" : juce::String()), *p);
            const auto corner = juce::String (juce::roundToInt (f.corners[position]));
            figures << f.label << "-slope-" << corner << "=" << (slope > 0.0 ? slopeText : juce::String ("-")) << "\n"
                    << f.label << "-at-" << corner << "=" << juce::String (p->responseDb (0, f.corners[position]), 1) << "\n";
            // A low-pass may rise just below its corner and take something off the top of the audio band.
            if (! f.highPass)
                figures << "lpf-peak-" << corner << "=" << juce::String (highestLevel (plot), 1) << "\n"
                        << "lpf-at-20k-" << corner << "=" << juce::String (p->responseDb (0, 20000.0), 1) << "\n";
        }
        plot.write (folder);
    }
    return figures;
}

/** The level in dB at hz of the linear-phase kernel the engine builds at the manual's rate for the processor's
    settings now: the same design rate, length and window, taken straight from the FIR builder. */
double linearKernelDb (QuarelProcessor& p, double hz)
{
    quarel::Engine engine;
    engine.prepare (rate, blockSize, nullptr);
    quarel::FirBuilder::Setup setup;
    setup.designRate = engine.getDesignRate();
    setup.firLength = 2 * engine.getFirDelay();
    setup.hostRate = rate;

    const auto request = quarel::FirRequest::fromSettings (p.snapshotSettings(), 0);
    juce::AudioBuffer<float> kernel;
    quarel::FirBuilder builder;
    builder.prepare (setup, &request, &kernel);

    double re = 0.0, im = 0.0;
    const auto* taps = kernel.getReadPointer (0);
    for (int i = 0; i < setup.firLength; ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * hz * (double) i / setup.designRate;
        re += (double) taps[i] * std::cos (phase);
        im -= (double) taps[i] * std::sin (phase);
    }
    return 20.0 * std::log10 (std::hypot (re, im) + 1.0e-12);
}

/** Where LINEAR falls short of NATURAL at the low end: narrow LOW bells and the high-pass far below its corner,
    and two wider bells where the two agree. Each case writes the natural design's level and the linear kernel's
    at one frequency, and the setting they are for, which the manual's figure check plays through the processor. */
juce::String lowEndFigures()
{
    const struct { const char* key; float freq, bw, gain; int hpf; double atHz; } cases[] = {
        { "bell-22-cut", 22.0f, 10.0f, -12.0f, 0, 22.0 },   { "bell-22-boost", 22.0f, 10.0f, 12.0f, 0, 22.0 },
        { "bell-47-cut", 47.0f, 10.0f, -12.0f, 0, 47.0 },   { "bell-47-boost", 47.0f, 10.0f, 12.0f, 0, 47.0 },
        { "bell-100-cut", 100.0f, 10.0f, -12.0f, 0, 100.0 }, { "bell-100-boost", 100.0f, 10.0f, 12.0f, 0, 100.0 },
        { "bell-150-cut", 150.0f, 10.0f, -12.0f, 0, 150.0 }, { "bell-150-boost", 150.0f, 10.0f, 12.0f, 0, 150.0 },
        { "bell-100-bw5", 100.0f, 5.0f, -6.0f, 0, 100.0 },   { "bell-47-bw7", 47.0f, 7.0f, 8.0f, 0, 47.0 },
        { "hpf-12", 100.0f, 5.0f, 0.0f, 1, 5.0 },            { "hpf-22", 100.0f, 5.0f, 0.0f, 3, 5.0 },
    };
    juce::String figures;
    for (const auto& c : cases)
    {
        auto p = flatProcessor();
        set (*p, "a1On", 1.0f);
        set (*p, "a1Shelf", 0.0f);
        set (*p, "a1Freq", c.freq);
        set (*p, "a1Bw", c.bw);
        set (*p, "a1Gain", c.gain);
        set (*p, ParamIds::hpfA, (float) c.hpf);
        const juce::String key = juce::String ("lowend-") + c.key;
        figures << key << "-natural=" << juce::String (p->responseDb (0, c.atHz), 1) << "\n"
                << key << "-linear=" << juce::String (linearKernelDb (*p, c.atHz), 1) << "\n"
                << key << "-setting=" << c.freq << " " << c.bw << " " << c.gain << " " << c.hpf << " " << c.atHz << "\n";
    }
    return figures;
}

/** What DELTA leaves in LINEAR with the EQ doing nothing: its level beside the input near the top of the band at
    each rate (at 96 kHz only with OS 2x and 4x, which alone leave one), and in dBFS from pink noise at -20 dBFS;
    with the setting each is for ("rate os hz", hz 0 for the noise), which the manual's figure check plays at the
    other oversampling choices and rates the manual says the figures hold for. */
juce::String deltaFigures()
{
    const struct { const char* key; double rate; int os; double hz; } cases[] = {
        { "20k-44100", 44100.0, 0, 20000.0 },    { "21k-44100", 44100.0, 0, 21000.0 },
        { "22k-48000", 48000.0, 0, 22000.0 },    { "23k-48000", 48000.0, 0, 23000.0 },
        { "47k-96000-2x", 96000.0, 1, 47000.0 }, { "47k-96000-4x", 96000.0, 2, 47000.0 },
        { "noise-1x", 44100.0, 0, 0.0 },         { "noise-2x", 44100.0, 1, 0.0 },          { "noise-4x", 44100.0, 2, 0.0 },
    };
    juce::String figures;
    for (const auto& c : cases)
    {
        const auto level = c.hz > 0.0 ? deltatrace::sineDb (c.rate, c.os, true, c.hz) : deltatrace::pinkNoiseDbfs (c.rate, c.os, true);
        const juce::String key = juce::String ("delta-linear-") + c.key;
        figures << key << "=" << juce::roundToInt (level) << "\n"
                << key << "-setting=" << c.rate << " " << c.os << " " << c.hz << "\n";
    }
    return figures;
}

/** What the output plays near the top of the band with the EQ doing nothing, in each phase: its level beside the
    input at each rate and oversampling choice the manual names, with the setting each is for ("rate os hz"), which
    the manual's figure check plays again and holds the manual's comparisons to at every rate. */
juce::String topEndFigures()
{
    const struct { const char* key; double rate; double hz; } places[] = {
        { "20k-44100", 44100.0, 20000.0 }, { "21k-44100", 44100.0, 21000.0 }, { "21k5-44100", 44100.0, 21500.0 },
        { "20k-48000", 48000.0, 20000.0 }, { "22k-48000", 48000.0, 22000.0 }, { "23k-48000", 48000.0, 23000.0 },
        { "23k5-48000", 48000.0, 23500.0 }, { "40k-96000", 96000.0, 40000.0 }, { "47k-96000", 96000.0, 47000.0 },
    };
    juce::String figures;
    for (const auto& place : places)
        for (const int os : { 0, 1, 2 })
            for (const bool linear : { false, true })
            {
                const auto level = deltatrace::sineDb (place.rate, os, linear, place.hz, false);
                const juce::String key = juce::String ("top-") + (linear ? "linear-" : "natural-") + place.key + "-" + juce::String (1 << os) + "x";
                figures << key << "=" << juce::String (std::abs (level) < 0.005 ? 0.0 : level, 2) << "\n"
                        << key << "-setting=" << place.rate << " " << os << " " << place.hz << "\n";
            }
    return figures;
}

/** The top bar's keys by their labels, and the main menu's rows and section headers by their texts. */
juce::StringArray topBarAndMenuNames (QuarelEditor& editor)
{
    juce::StringArray names;
    for (auto* child : editor.getTopBar().getChildren())
        if (auto* key = dynamic_cast<juce::SettableTooltipClient*> (child))
            names.addIfNotAlreadyThere (labelOf (key->getTooltip()));

    auto menu = editor.buildMainMenu();
    for (juce::PopupMenu::MenuItemIterator rows (menu); rows.next();)
        if (const auto& row = rows.getItem(); ! row.isSeparator && row.text.isNotEmpty())
            names.addIfNotAlreadyThere (row.text.trim());
    names.removeEmptyStrings();
    return names;
}

/** The open overlay and a preset plate, which lives over the view on its own. */
void closeEverythingOver (QuarelEditor& editor)
{
    editor.closeOverlay();
    for (auto* child : editor.getView().getChildren())
        if (auto* plate = dynamic_cast<vesk::PresetMetaPlate*> (child))
            plate->close();
    runMessages (50);
}

/** What every shot works with: the processor, its editor and panel, the player and the picture files. */
struct Session
{
    QuarelProcessor& processor;
    QuarelEditor& editor;
    ostival::ui::QuarelPanel& panel;
    Player& player;
    Shots& shots;
};

juce::Rectangle<float> screenArea() { return panelArea (skinLayout()["screen"]["rect"]); }

/** The screen's top line around its middle, where the band readout and the EQ MATCH status are written. */
juce::Rectangle<float> screenStatusLine()
{
    const auto geometry = ostival::ui::ScreenPainter::readGeometry();
    const auto centre = (geometry.p0 + geometry.p1) / 2.0f;
    return juce::Rectangle<float> (centre - 170.0f, screenArea().getY() + 4.0f, 340.0f, 16.0f);
}

/** The whole editor and its parts. Each crop takes whole sections: the lower door's outer columns run from the
    door's edges, screws and all, to the gap beside the bands. */
void saveFaceplate (Session& s, juce::String& figures)
{
    const auto layout = skinLayout();
    const auto& sections = layout["sections"];
    const auto whole = s.shots.editorImage (s.editor), part = s.shots.editorImage (s.editor, partScale),
               detail = s.shots.editorImage (s.editor, detailScale);
    s.shots.save (whole, "editor");
    // The top bar in two halves, printed at one scale.
    s.shots.save (part, "topbar-presets", { 0.0f, 0.0f, 660.0f, (float) topBarHeight });
    s.shots.save (part, "topbar-slots", { 925.0f, 0.0f, 175.0f, (float) topBarHeight });
    s.shots.save (whole, "screen", screenArea(), 8.0f);
    // The screen's writing, large enough to read: the band readout at the top, the readouts along the lower edge.
    s.shots.save (detail, "screen-band-readout", screenStatusLine(), 4.0f);
    s.shots.save (detail, "screen-readouts", partArea ("mix").getUnion (partArea ("gainstep")), 4.0f);
    figures << "screen-band-readout=" << ostival::ui::ScreenPainter (s.panel).bandReadoutText (s.panel.getSelectedBand()) << "\n";
    const auto firstBand = panelArea (sections["bands"][0]), lastBand = panelArea (sections["bands"][3]);
    s.shots.save (part, "bands", firstBand.getUnion (lastBand).getUnion (partArea ("chan0")).getUnion (partArea ("listen1")), 8.0f);
    const auto door = panelArea (layout["doors"][1]);
    s.shots.save (part, "switches", door.withRight (firstBand.getX() - 4.0f));
    s.shots.save (part, "filter-output", door.withLeft ((lastBand.getRight() + panelArea (sections["filter"]).getX()) / 2.0f));
}

/** Bypassed: the lamps and the screen dim. */
bool shootBypassed (Session& s)
{
    auto& panel = s.panel;
    set (s.processor, "bypass", 1.0f);
    if (! s.player.playUntil (panel, "the bypassed faceplate", [&panel] { return panel.getPowerLevel() <= 0.15f; }))
        return false;
    s.shots.save (s.shots.editorImage (s.editor), "bypassed");
    set (s.processor, "bypass", 0.0f);
    return s.player.playUntil (panel, "the faceplate back from bypass",
                               [&panel] { return panel.getPowerLevel() >= 1.0f && metersFollowInput (panel); });
}

/** The about card, in editor units: its point is the card, not the dimmed editor around it; empty while no card
    is open. */
juce::Rectangle<float> aboutCardArea (QuarelEditor& editor)
{
    auto* card = editor.getAboutCard();
    if (card == nullptr)
        return {};
    return editor.getLocalArea (card, card->getLocalBounds()).toFloat();
}

void shootOverlays (Session& s)
{
    auto& editor = s.editor;
    const struct { const char* name; std::function<void()> open; } overlays[] = {
        { "browser", [&editor] { editor.showPresetBrowser (true); } },
        { "quickstart", [&editor] { editor.showQuickStart (true); } },
        { "about", [&editor] { editor.showAbout(); } },
        { "save-as", [&editor] { editor.showSaveAs(); } },
    };
    for (const auto& overlay : overlays)
    {
        overlay.open();
        runMessages (100);
        const auto card = aboutCardArea (editor);
        s.shots.save (s.shots.editorImage (editor, card.isEmpty() ? pictureScale : partScale), overlay.name, card);
        closeEverythingOver (editor);
    }
}

/** Two channels in mid/side, the side in view, in linear phase: the screen shows both curves and the latency,
    large in a crop of its corner. The latency line as the editor drew it goes into the figures, so that the
    manual quotes what the picture shows. */
bool shootMidSideLinear (Session& s, juce::String& figures)
{
    auto& processor = s.processor;
    auto& panel = s.panel;
    // Leaving LINK copies channel A to B on the message thread; the side then gets its own moves.
    set (processor, "phase", 1.0f);
    panel.selectChannelView (4);
    if (! s.player.playUntil (panel, "the side's copy of the mid", [&processor] { return channelBCopiedFromA (processor); }))
        return false;
    set (processor, "b2Gain", 3.0f);
    set (processor, "b4Gain", -3.0f);
    panel.setSelectedBand (1);

    // The linear-phase filter is built on its own thread before its latency takes over.
    const auto linearLatency = preparedLatency (1.0f, 0, rate);
    if (! s.player.playUntil (panel, "linear phase's latency", [&]
                              { return processor.getLatencySamples() == linearLatency && metersFollowInput (panel); }))
        return false;

    const auto drawn = ostival::ui::ScreenPainter (panel).phaseAndLatencyText();
    s.shots.save (s.shots.editorImage (s.editor), "screen-ms-linear", screenArea(), 8.0f);
    const auto corner = screenArea().withTrimmedTop (screenArea().getHeight() - 28.0f).withWidth (150.0f);
    s.shots.save (s.shots.editorImage (s.editor, detailScale), "screen-ms-linear-latency", corner, 4.0f);
    figures << "screen-ms-linear-latency=" << drawn << "\n";

    panel.selectChannelView (0);
    set (processor, "phase", 0.0f);
    const auto naturalLatency = preparedLatency (0.0f, 0, rate);
    return s.player.playUntil (panel, "natural phase's latency", [&]
                               { return processor.getLatencySamples() == naturalLatency && metersFollowInput (panel); });
}

/** Learning for EQ MATCH: the screen, and its status line large (the learned reference stays, so this comes
    last). The status as the screen wrote it goes into the figures, for the caption. */
bool shootLearning (Session& s, juce::String& figures)
{
    auto& analyser = s.processor.getMatchAnalyser();
    s.panel.startLearning (1);
    if (! s.player.playUntil (s.panel, "learning the reference",
                              [&analyser] { return analyser.getMode() == quarel::MatchAnalyser::reference; }))
        return false;
    const auto status = ostival::ui::ScreenPainter (s.panel).matchStatusText();
    s.shots.save (s.shots.editorImage (s.editor), "screen-learning", screenArea(), 8.0f);
    s.shots.save (s.shots.editorImage (s.editor, detailScale), "screen-learning-status", screenStatusLine(), 4.0f);
    figures << "screen-learning-status=MATCH " << status << "\n";
    s.panel.startLearning (1);
    return true;
}

void writeLists (const juce::File& folder, QuarelEditor& editor, QuarelProcessor& processor)
{
    folder.getChildFile ("parameters.txt").replaceWithText (parameterReference (processor));
    folder.getChildFile ("faceplate-names.txt").replaceWithText (faceplateNames (editor.getPanel()).joinIntoString ("\n") + "\n");
    folder.getChildFile ("menu-names.txt").replaceWithText (topBarAndMenuNames (editor).joinIntoString ("\n") + "\n");
}

int render (const juce::File& folder)
{
    Shots shots (folder);
    QuarelProcessor processor;
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    vesk::online::UpdateChecker quietChecker { juce::RSAKey() };
    QuarelEditor editor (processor, quietChecker);
    editor.setUiScale (1.0f, false);
    runMessages (50);
    auto& panel = editor.getPanel();
    shots.presetNames = [&editor, &processor] {
        return std::make_pair (editor.getTopBar().getPresetName(), factoryPresetInForce (processor));
    };

    // Loaded as a user loads it: the audio fades out, the values arrive, the audio fades back in.
    Player player (processor);
    Session session { processor, editor, panel, player, shots };
    processor.getPlatform().loadFactoryPresetNamed (picturePreset);
    if (! player.playUntil (panel, "the example preset", [&] {
            return factoryPresetInForce (processor) == picturePreset && editor.getTopBar().getPresetName() == picturePreset
                   && metersFollowInput (panel);
        }))
        return 1;
    panel.setSelectedBand (0);
    juce::String figures;
    saveFaceplate (session, figures);
    if (! shootBypassed (session))
        return 1;
    shootOverlays (session);
    if (! shootMidSideLinear (session, figures) || ! shootLearning (session, figures))
        return 1;

    writeLists (folder, editor, processor);
    figures << "update-url=" << vesk::online::UpdateChecker::builtInUpdateUrl << "\n"
            << "user-agent=" << vesk::online::userAgent() << "\n";
    folder.getChildFile ("figures.txt").replaceWithText (latencyFigures() + responsePlots (folder) + lowEndFigures() + deltaFigures() + topEndFigures() + figures + shots.presetFigures());

    std::printf ("quarel-manual-shots: %d pictures in %s\n", shots.count(), folder.getFullPathName().toRawUTF8());
    return shots.count() > 0 ? 0 : 1;
}
}

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: quarel-manual-shots <output folder>\n");
        return 2;
    }
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (argv[1]));
    PrivateHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    return render (folder);
}
