/*
 * Runs EQ MATCH for the processor. A match claims the shared busy flag, fits bands on a thread of
 * its own, and posts its result to the message thread, where applyMatch writes it to one channel's
 * parameters after snapshotting them. A timer re-runs the last match once the amount has moved and
 * no match is running or on its way. Dropped reference files are read by jobs kept in drop order,
 * and the first one learnt cancels those dropped before it. Every posted callback checks the
 * shared alive flag before reaching this object, and the Shared block outlives it.
 */
#include "MatchControl.h"

#include "MatchReferenceFile.h"
#include "ParameterLayout.h"
#include "dsp/design/BandResponse.h"
#include "vesk/log/LogFile.h"
#include "vesk/log/PathDisplay.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
    // Timer period in milliseconds, used to poll for a re-run after the amount moves.
    constexpr int rerunPollMs = 40;
    // Together with shutdownWaitMs, this caps the shutdown wait at 1000 × 5 ms, about five
    // seconds.
    constexpr int shutdownWaits = 1000;
    constexpr int shutdownWaitMs = 5;

    const char* filterId (bool highPass, int channel)
    {
        if (highPass)
            return channel == 0 ? ParamIds::hpfA : ParamIds::hpfB;
        return channel == 0 ? ParamIds::lpfA : ParamIds::lpfB;
    }
}

MatchControl::MatchControl (juce::AudioProcessorValueTreeState& parametersToUse, quarel::MatchAnalyser& analyserToUse)
    : parameters (parametersToUse),
      analyser (analyserToUse),
      matchAmountRaw (parameters.getRawParameterValue (ParamIds::matchAmt)),
      trueGainRaw (parameters.getRawParameterValue (ParamIds::trueGain))
{
}

MatchControl::~MatchControl()
{
    shutdown();
}

void MatchControl::shutdown()
{
    // Cleared first, so results and file outcomes already queued on the message thread skip this
    // object.
    shared->alive.store (false);
    stopTimer();
    for (auto& r : readings)
        r.job->cancel();
    // Clearing destroys each job after its cancel request.
    readings.clear();

    // The thread touches only its own copies and the shared state, but its code must stay loaded.
    for (int i = 0; i < shutdownWaits && shared->busy.load(); ++i)
        juce::Thread::sleep (shutdownWaitMs);
}

bool MatchControl::canMatch()
{
    // A file-loaded reference counts even when nothing has been captured on the reference side.
    const bool hasReference = hasLoadedReference() || analyser.displaySpectrum (quarel::MatchAnalyser::reference) > 0;
    return hasReference && analyser.displaySpectrum (quarel::MatchAnalyser::source) > 0;
}

void MatchControl::matchAsync (int channel)
{
    // exchange claims busy and reads the old value in one step, so two calls cannot both start a
    // match.
    if (! canMatch() || shared->busy.exchange (true))
        return;

    // Changes up to here are in the amount this match reads.
    shared->amountDirty.store (false);
    // The amount parameter is a percentage: 75 gives 0.75.
    const double amount = matchAmountRaw->load() / 100.0;

    std::vector<double> reference, source;
    const bool hasSpectra = referenceSpectrum (reference) > 0
                            && analyser.averagedSpectrum (quarel::MatchAnalyser::source, source) > 0;
    // Nothing was launched, so busy is released here, or no later match could start.
    if (! hasSpectra)
    {
        shared->busy.store (false);
        return;
    }

    // Counted before launch so that the timer holds off any re-run until this result has landed.
    ++matchesInFlight;
    if (! isTimerRunning())
        startTimer (rerunPollMs);

    const bool launched = juce::Thread::launch (
        [state = shared, control = this, channel, gen = generation, reference = std::move (reference),
         source = std::move (source), rate = analyser.getSampleRate(), amount]
        {
            runMatch (state, control, channel, gen, reference, source, rate, amount);
        });

    // A thread that never started will post no result, so both counters are rolled back.
    if (! launched)
    {
        --matchesInFlight;
        shared->busy.store (false);
    }
}

void MatchControl::runMatch (std::shared_ptr<Shared> state, MatchControl* control, int channel, int gen,
                             const std::vector<double>& reference, const std::vector<double>& source,
                             double sampleRate, double amount)
{
    const quarel::MatchSetting setting = quarel::fitMatchBands (reference, source, sampleRate, amount);

    // control is only reached on the message thread, and only while the processor lives.
    juce::MessageManager::callAsync ([state, control, channel, gen, setting]
    {
        if (state->alive.load())
            control->receiveResult (setting, channel, gen);
    });
    // busy is cleared only after the result is posted; matchesInFlight still keeps the timer
    // waiting until receiveResult runs.
    state->busy.store (false);
}

void MatchControl::receiveResult (const quarel::MatchSetting& setting, int channel, int gen)
{
    --matchesInFlight;
    // An undo raises generation, so a result launched before it is counted down but not applied.
    if (gen == generation)
        applyMatch (setting, channel);
}

void MatchControl::amountChanged() noexcept
{
    // Only an atomic store, which is why the audio thread can call it.
    shared->amountDirty.store (true);
}

void MatchControl::timerCallback()
{
    if (shared->amountDirty.exchange (false))
        rerunWanted = rerunWanted || lastMatchedChannel.load() >= 0 || matchesInFlight > 0;

    // A match still running, or whose result is still on its way, is followed once it has landed.
    if (! rerunWanted || matchesInFlight > 0 || shared->busy.load())
        return;

    // Cleared before matchAsync, so a refused or failed launch does not retry on every tick.
    rerunWanted = false;
    if (lastMatchedChannel.load() >= 0)
        matchAsync (lastMatchedChannel.load());
}

void MatchControl::applyMatch (const quarel::MatchSetting& setting, int channel)
{
    const int c = juce::jlimit (0, 1, channel);
    // Matching the same channel again keeps the first snapshot, so an undo goes back past every
    // match on it; switching channels replaces the snapshot.
    if (c != lastMatchedChannel.load() || ! preMatchSnapshot.has_value())
        takeMatchSnapshot (c);
    lastMatchedChannel.store (c);

    // In true-gain mode the knob shows the band's real peak; the processor solves it back.
    const bool trueGain = trueGainRaw->load() > 0.5f;

    for (int i = 0; i < 4; ++i)
    {
        const auto& band = setting.bands[(size_t) i];
        float gain = band.gainDb;
        // Only bands that are switched on are converted; a band that is off keeps the fitted gain
        // unchanged.
        if (trueGain && band.on)
        {
            quarel::BandSettings design;
            design.band = i;
            design.shelf = band.shelf;
            design.freqHz = band.freqHz;
            design.gainDb = band.gainDb;
            design.bw = band.bw;
            design.type = -1;
            gain = (float) quarel::analogPeakDb (design);
        }

        // Each value is written in plain units, with a gesture of its own, through setPlainValue.
        setPlainValue (quarel::bandParamId (c, i, ParamIds::kindOn), band.on ? 1.0f : 0.0f);
        setPlainValue (quarel::bandParamId (c, i, ParamIds::kindShelf), band.shelf ? 1.0f : 0.0f);
        setPlainValue (quarel::bandParamId (c, i, ParamIds::kindGain), gain);
        setPlainValue (quarel::bandParamId (c, i, ParamIds::kindBw), band.bw);
        setPlainValue (quarel::bandParamId (c, i, ParamIds::kindFreq), band.freqHz);
    }

    // The filter frequencies come from the setting as doubles and are narrowed to float here.
    setPlainValue (filterId (true, c), (float) setting.hpf);
    setPlainValue (filterId (false, c), (float) setting.lpf);
}

void MatchControl::takeMatchSnapshot (int channel)
{
    Snapshot snapshot;
    snapshot.channel = channel;

    auto add = [&] (const juce::String& id)
    {
        // The values kept are normalised ones (0 to 1), ready for setValueNotifyingHost on undo;
        // an unknown ID is skipped.
        if (auto* p = parameters.getParameter (id))
            snapshot.entries.emplace_back (id, p->getValue());
    };
    // Four bands of five kinds plus two filters: twenty-two entries per channel.
    for (int b = 0; b < ParamIds::numBands; ++b)
        for (int k = 0; k < ParamIds::numBandKinds; ++k)
            add (quarel::bandParamId (channel, b, k));
    add (filterId (true, channel));
    add (filterId (false, channel));

    preMatchSnapshot = std::move (snapshot);
}

bool MatchControl::undoMatch()
{
    if (! preMatchSnapshot.has_value())
        return false;

    for (const auto& [id, value] : preMatchSnapshot->entries)
    {
        if (auto* p = parameters.getParameter (id))
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (value);
            p->endChangeGesture();
        }
    }

    preMatchSnapshot.reset();
    lastMatchedChannel.store (-1);
    // Any match result still on its way is dropped, and with the timer stopped no re-run starts.
    ++generation;
    rerunWanted = false;
    stopTimer();
    return true;
}

void MatchControl::setPlainValue (const juce::String& parameterID, float value)
{
    auto* p = parameters.getParameter (parameterID);
    if (p == nullptr)
        return;

    const auto& range = p->getNormalisableRange();
    p->beginChangeGesture();
    // Snapping first keeps out-of-range or between-step values inside the parameter's range before
    // they are normalised.
    p->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
    p->endChangeGesture();
}

int MatchControl::setReferenceFromAudio (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    std::vector<double> spectrum;
    const int frames = quarel::MatchAnalyser::learnBuffer (buffer, spectrum);
    // An empty file name, since audio given directly has no file to show.
    return installReference (std::move (spectrum), frames, sampleRate, {}).wasOk() ? frames : 0;
}

juce::Result MatchControl::installReference (std::vector<double> spectrum, int frames, double sampleRate, const juce::String& fileName)
{
    // The negated comparison also refuses a NaN sample rate.
    if (frames < 1 || ! (sampleRate > 0.0))
        return juce::Result::fail (quarel::refusal::tooShort (fileName, sampleRate));

    // Matching against a spectrum of zeros would only flatten the source.
    if (std::all_of (spectrum.begin(), spectrum.end(), [] (double p) { return ! (p > 0.0); }))
        return juce::Result::fail (quarel::refusal::silent (fileName));

    // Reached only when some bin is above zero: an empty spectrum makes all_of true and is refused
    // as silent.
    loadedReference = std::move (spectrum);
    loadedReferenceRate = sampleRate;
    loadedReferenceFile = fileName;
    // Raised on every install, even when the same file is loaded again.
    ++referenceRevision;
    return juce::Result::ok();
}

juce::String MatchControl::nameWithoutExtension (const juce::String& fileName)
{
    // As juce::File cuts a file name: "kick loop.wav" gives "kick loop".
    const auto dot = fileName.lastIndexOfChar ('.');
    // Only the last dot counts: "a.tar.gz" gives "a.tar", a name with no dot is returned whole,
    // and ".wav" gives an empty string.
    return dot >= 0 ? fileName.substring (0, dot) : fileName;
}

juce::String MatchControl::getReferenceName() const
{
    return nameWithoutExtension (loadedReferenceFile);
}

juce::Result MatchControl::setReferenceFromFile (const juce::File& file)
{
    // The cancel check always answers false, so the whole file is read before this call returns.
    auto outcome = ReferenceFileJob::analyse (file, [] { return false; });
    if (outcome.error.isNotEmpty())
        return juce::Result::fail (outcome.error);
    return installReference (std::move (outcome.spectrum), outcome.frames, outcome.sampleRate, file.getFileName());
}

void MatchControl::learnReferenceFile (const juce::File& file)
{
    // Numbers rise with each drop, so a lower number always means an earlier drop.
    const int number = ++dropCount;
    auto job = std::make_unique<ReferenceFileJob> (file,
        [state = shared, control = this, number] (ReferenceFileJob::Outcome outcome)
        {
            // control is only reached on the message thread, and only while the processor lives.
            juce::MessageManager::callAsync ([state, control, number, outcome = std::move (outcome)]() mutable
            {
                if (state->alive.load())
                    control->finishReferenceFile (number, std::move (outcome));
            });
        });
    // Appended last, so readings stays in drop order and back() is the latest drop.
    readings.push_back ({ number, file, std::move (job) });
}

juce::String MatchControl::getReadingName() const
{
    return readings.empty() ? juce::String() : nameWithoutExtension (readings.back().file.getFileName());
}

void MatchControl::finishReferenceFile (int number, ReferenceFileJob::Outcome outcome)
{
    // Gone when a later drop was learnt first.
    const auto reading = std::find_if (readings.begin(), readings.end(), [number] (const Reading& r) { return r.number == number; });
    // Not found when a later drop was learnt first, which erased this reading and cancelled its
    // job.
    if (reading == readings.end())
        return;

    const auto file = reading->file;
    auto result = outcome.error.isNotEmpty()
                    ? juce::Result::fail (outcome.error)
                    : installReference (std::move (outcome.spectrum), outcome.frames, outcome.sampleRate, file.getFileName());
    if (result.wasOk())
    {
        // The files dropped before this one are replaced: their readings stop. Later ones go on.
        std::for_each (readings.begin(), reading, [] (Reading& r) { r.job->cancel(); });
        // With readings numbered 3, 4 and 5, learning 4 cancels 3 and erases 3 and 4, while 5
        // keeps reading and may replace 4 later.
        readings.erase (readings.begin(), reading + 1);
    }
    else
    {
        // A refusal removes only its own reading, so earlier drops can still land.
        readings.erase (reading);
        vesk::log::append ("Reference file refused: " + vesk::log::shortenPath (file.getFullPathName()) + " ("
                           + result.getErrorMessage() + ")");
        refusals.add (result.getErrorMessage());
    }
    // Sent whether the file was learnt or refused.
    referenceChanges.sendChangeMessage();
}

juce::String MatchControl::takeRefusal()
{
    // Refusals are handed out once: joined a line each, then cleared.
    const auto text = refusals.joinIntoString ("\n");
    refusals.clear();
    return text;
}

void MatchControl::giveBackRefusal (const juce::String& unread)
{
    // Inserted at the front so that it is shown before refusals made since; an empty string adds
    // nothing.
    if (unread.isNotEmpty())
        refusals.insert (0, unread);
}

int MatchControl::referenceSpectrum (std::vector<double>& out)
{
    if (! hasLoadedReference())
        return analyser.averagedSpectrum (quarel::MatchAnalyser::reference, out);

    // The file's spectrum read at the frequencies of the capture's bins.
    const double ratio = analyser.getSampleRate() / loadedReferenceRate;
    const int last = (int) loadedReference.size() - 1;
    out.resize ((size_t) quarel::MatchAnalyser::numBins);
    for (int i = 0; i < quarel::MatchAnalyser::numBins; ++i)
        out[(size_t) i] = loadedReference[(size_t) juce::jlimit (0.0, (double) last, std::nearbyint (i * ratio))];
    return 1;
}
