#include "MatchControl.h"

#include "MatchReferenceFile.h"

#include <algorithm>
#include <cmath>

MatchControl::MatchControl (quarel::MatchAnalyser& analyserToUse)
    : analyser (analyserToUse)
{
}

bool MatchControl::canMatch()
{
    const bool hasReference = hasLoadedReference() || analyser.displaySpectrum (quarel::MatchAnalyser::reference) > 0;
    return hasReference && analyser.displaySpectrum (quarel::MatchAnalyser::source) > 0;
}

int MatchControl::setReferenceFromAudio (const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    std::vector<double> spectrum;
    const int frames = quarel::MatchAnalyser::learnBuffer (buffer, spectrum);

    // Matching against a spectrum of zeros would only flatten the source.
    const bool silent = std::all_of (spectrum.begin(), spectrum.end(), [] (double p) { return p <= 0.0; });
    if (frames < 1 || silent || ! (sampleRate > 0.0))
        return 0;

    loadedReference = std::move (spectrum);
    loadedReferenceRate = sampleRate;
    return frames;
}

juce::Result MatchControl::setReferenceFromFile (const juce::File& file)
{
    const auto read = quarel::readReferenceAudio (file);
    if (! read.wasRead())
        return juce::Result::fail (read.error);

    if (read.audio.getNumSamples() < quarel::MatchAnalyser::frameSize)
        return juce::Result::fail ("\"" + file.getFileName() + "\" is too short for a reference: it needs at least "
                                   + juce::String (quarel::MatchAnalyser::frameSize / read.sampleRate, 2) + " s of audio.");

    if (setReferenceFromAudio (read.audio, read.sampleRate) == 0)
        return juce::Result::fail ("\"" + file.getFileName() + "\" holds only silence.");

    return juce::Result::ok();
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
