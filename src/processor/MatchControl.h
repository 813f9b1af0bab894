#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/MatchAnalyser.h"

#include <vector>

/**
    EQ MATCH on the processor's side: the reference learnt from a file and whether a match can run.
    Everything here runs on the message thread.
*/
class MatchControl
{
public:
    explicit MatchControl (quarel::MatchAnalyser& analyserToUse);

    /** True when a reference (loaded or captured) and a captured source both hold a frame. */
    bool canMatch();

    /** Learns the reference from audio; returns its frame count. Audio shorter than one analysis
        frame, or silent, is no reference and leaves the current one in place (returns 0). */
    int setReferenceFromAudio (const juce::AudioBuffer<float>& buffer, double sampleRate);

    /** Reads an audio file (at most ten minutes) and learns the reference from it. */
    juce::Result setReferenceFromFile (const juce::File& file);

    bool hasLoadedReference() const noexcept { return ! loadedReference.empty(); }

    /** The reference the next match uses, read at the capture's bins; returns its frame count
        (1 for a loaded reference), 0 when there is none. */
    int referenceSpectrum (std::vector<double>& out);

private:
    quarel::MatchAnalyser& analyser;
    std::vector<double> loadedReference;
    double loadedReferenceRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE (MatchControl)
};
