/*
 * Fits one channel's four bands and two filters to the difference between two spectra.
 * fitMatchBands smooths both spectra to dB at the analysis centres, and makeTarget turns their
 * weighted, level-free difference into a clamped target. ChannelModel evaluates a setting's
 * analogue response at those centres, and Search scores it by the weighted mean square left after
 * removing a constant offset. The fit is a coordinate search: each band in turn tries every shape,
 * detent and coarse bandwidth with a golden-section gain search, then refines its bandwidth. This
 * runs over three passes, after which the filter choices are tried and faint bands are switched
 * off.
 */
#include "MatchFit.h"

#include "dsp/design/BandResponse.h"
#include "dsp/design/FilterDesigns.h"
#include "MatchAnalyser.h"
#include "dsp/BandTables.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>

namespace quarel
{
namespace
{
    using Complex = std::complex<double>;

    constexpr double twoPi = 6.283185307179586476925;
    constexpr double goldenRatio = 0.6180339887498949;
    // Each golden step shrinks the gain interval to 0.618 of its size. Over 18 steps, 40 dB times
    // 0.618^18 leaves about 0.007 dB, well under the 0.1 dB grid the result is rounded to.
    constexpr int goldenSteps = 18;
    constexpr double gainLimitDb = 20.0;
    // A change is taken only when it lowers the error by more than this, so a tie keeps the
    // setting already committed.
    constexpr double minImprovement = 1e-9;
    constexpr float coarseBandwidths[] = { 0.0f, 3.0f, 6.0f, 10.0f };
    constexpr float bandwidthOffsets[] = { -1.5f, -1.0f, -0.5f, 0.5f, 1.0f, 1.5f };
    constexpr int refinementRounds = 2;
    constexpr int searchPasses = 3;
    // A filter must cut the error by at least a tenth to be taken.
    constexpr double filterMustCutErrorTo = 0.9;
    constexpr float offBelowDb = 0.3f;
    // The filters are designed at a rate whose Nyquist frequency, 192 kHz, lies far above the
    // highest centre.
    constexpr double filterDesignRate = 384000.0;
    // A centre more than 60 dB below the loudest centre of either spectrum gets a weight of 0.05
    // instead of 1.
    constexpr double quietBelowPeakDb = 60.0;
    constexpr double quietWeight = 0.05;
    constexpr double targetLimitDb = 15.0;
    constexpr int numFilterChoices = 8;

    // The search starts from all four bands on at 0 dB with bandwidth 5: shelves at 100 Hz and 8.2
    // kHz, peaks at 560 Hz and 2.2 kHz, and both filters at choice 0.
    MatchSetting startSetting()
    {
        MatchSetting s;
        s.bands[0] = { true, true, 0.0f, 5.0f, 100.0f };
        s.bands[1] = { true, false, 0.0f, 5.0f, 560.0f };
        s.bands[2] = { true, false, 0.0f, 5.0f, 2200.0f };
        s.bands[3] = { true, true, 0.0f, 5.0f, 8200.0f };
        return s;
    }

    /** The boost and cut group sums of some bands at every centre, and the deep low shelf's corner. */
    struct GroupSums
    {
        std::vector<Complex> boost, cut;
        // Only band 0 sets this, so it stays 0 whenever band 0 has not been added.
        double hpCorner = 0.0;

        explicit GroupSums (size_t n) : boost (n), cut (n) {}
    };

    /** The analogue model of a channel setting at the analysis centres. */
    class ChannelModel
    {
    public:
        explicit ChannelModel (const std::vector<double>& centresHz)
            : centres (centresHz)
        {
            // The filter magnitudes at each centre are computed once per choice, so scoring a
            // setting only multiplies by them.
            for (int choice = 0; choice < numFilterChoices; ++choice)
            {
                const auto hpf = designHighPass (kHpfCorners[choice], filterDesignRate);
                const auto lpf = designLowPass (kLpfCorners[choice], filterDesignRate);
                for (double f : centres)
                {
                    highPassGain[choice].push_back (std::abs (hpf.response (f, filterDesignRate)));
                    lowPassGain[choice].push_back (std::abs (lpf.response (f, filterDesignRate)));
                }
            }
        }

        size_t size() const noexcept { return centres.size(); }

        void addBand (const MatchSetting& setting, int index, GroupSums& sums) const
        {
            const auto input = designInput (setting.bands[(size_t) index], index);
            AnalogPrototype prototypes[2];
            // A band yields at most two prototypes. Each is summed into the boost or the cut
            // group, evaluated at s = j 2 pi f for every centre.
            const int count = designPrototypes (input, prototypes);
            if (index == 0)
                sums.hpCorner = highPassCorner (input);

            for (int p = 0; p < count; ++p)
            {
                auto& group = prototypes[p].boost ? sums.boost : sums.cut;
                for (size_t k = 0; k < centres.size(); ++k)
                    group[k] += prototypes[p].response (Complex (0.0, twoPi * centres[k]));
            }
        }

        void responseDb (const GroupSums& sums, const MatchSetting& setting, std::vector<double>& out) const
        {
            // A choice outside 0 to 7 is clamped into that range before it indexes the gain
            // tables.
            const auto hpf = (size_t) juce::jlimit (0, numFilterChoices - 1, setting.hpf);
            const auto lpf = (size_t) juce::jlimit (0, numFilterChoices - 1, setting.lpf);
            out.resize (centres.size());
            for (size_t k = 0; k < centres.size(); ++k)
            {
                // With no prototypes the network is unity: what is left is the corner high-pass alone.
                double gain = std::abs (passiveNetwork (sums.boost[k], sums.cut[k]));
                if (sums.hpCorner > 0.0)
                    gain *= std::abs (analogResponse (nullptr, 0, sums.hpCorner, centres[k]));
                gain *= highPassGain[hpf][k] * lowPassGain[lpf][k];
                // The 1e-12 floor keeps a zero gain at -240 dB instead of minus infinity.
                out[k] = 20.0 * std::log10 (gain + 1e-12);
            }
        }

        std::vector<double> responseDb (const MatchSetting& setting) const
        {
            GroupSums sums (centres.size());
            for (int i = 0; i < 4; ++i)
                addBand (setting, i, sums);
            std::vector<double> out;
            responseDb (sums, setting, out);
            return out;
        }

    private:
        // The centres are held by reference, so the vector must outlive the model, as
        // result.centres does in fitMatchBands.
        const std::vector<double>& centres;
        std::vector<double> highPassGain[numFilterChoices], lowPassGain[numFilterChoices];
    };

    /** The search state: the target, its weights, the committed setting and its error. */
    class Search
    {
    public:
        Search (const ChannelModel& modelToUse, const std::vector<double>& targetDb, const std::vector<double>& weightsToUse)
            : model (modelToUse), target (targetDb), weights (weightsToUse),
              weightSum (std::max (1e-9, std::accumulate (weights.begin(), weights.end(), 0.0))),
              others (model.size()), work (model.size())
        {
        }

        // A constant level offset between model and target costs nothing.
        double errorOf (const std::vector<double>& modelDb) const
        {
            // The offset is the weighted mean difference. A model 3 dB above the target everywhere
            // gets an offset of 3 and an error of 0; the error is the weighted mean square of what
            // remains.
            double offset = 0.0;
            for (size_t k = 0; k < target.size(); ++k)
                offset += weights[k] * (modelDb[k] - target[k]);
            offset /= weightSum;

            double error = 0.0;
            for (size_t k = 0; k < target.size(); ++k)
            {
                const double d = modelDb[k] - target[k] - offset;
                error += weights[k] * d * d;
            }
            return error / weightSum;
        }

        double errorOf (const MatchSetting& setting) const { return errorOf (model.responseDb (setting)); }

        /** Golden-section search of band i's gain in candidate; leaves the gain on the 0.1 dB grid
            and returns the candidate's error. */
        double searchGain (MatchSetting& candidate, int i)
        {
            // The other bands are summed once here. Each of the 21 trials below then copies those
            // sums and adds band i alone.
            sumOtherBands (candidate, i);
            auto errorAt = [&] (double gainDb)
            {
                candidate.bands[(size_t) i].gainDb = (float) gainDb;
                return errorWithBand (candidate, i);
            };

            double lo = -gainLimitDb, hi = gainLimitDb;
            // The first probes sit at -4.72 and +4.72 dB, the golden points of [-20, 20].
            double c = hi - goldenRatio * (hi - lo), d = lo + goldenRatio * (hi - lo);
            double fc = errorAt (c), fd = errorAt (d);
            for (int step = 0; step < goldenSteps; ++step)
            {
                // The larger error rules out the side beyond its probe. The kept probe's error is
                // reused, so each step costs one evaluation.
                if (fd > fc)
                {
                    hi = d; d = c; fd = fc;
                    c = hi - goldenRatio * (hi - lo);
                    fc = errorAt (c);
                }
                else
                {
                    lo = c; c = d; fc = fd;
                    d = lo + goldenRatio * (hi - lo);
                    fd = errorAt (d);
                }
            }
            // The final trial is at the interval's midpoint rounded to 0.1 dB: lo 2.31 and hi 2.33
            // give round(23.2) / 10 = 2.3 dB. That gain stays in candidate.
            return errorAt (std::round (5.0 * (lo + hi)) / 10.0);
        }

    private:
        void sumOtherBands (const MatchSetting& candidate, int i)
        {
            // hpCorner is reset as well, because only band 0 sets it and band 0 may be the band
            // being searched.
            std::fill (others.boost.begin(), others.boost.end(), Complex());
            std::fill (others.cut.begin(), others.cut.end(), Complex());
            others.hpCorner = 0.0;
            for (int b = 0; b < 4; ++b)
                if (b != i)
                    model.addBand (candidate, b, others);
        }

        double errorWithBand (const MatchSetting& candidate, int i)
        {
            // The cached sums are copied rather than added to, so others stays the sum without
            // band i for the next trial.
            work.boost = others.boost;
            work.cut = others.cut;
            work.hpCorner = others.hpCorner;
            model.addBand (candidate, i, work);
            model.responseDb (work, candidate, workDb);
            return errorOf (workDb);
        }

        const ChannelModel& model;
        const std::vector<double>& target;
        const std::vector<double>& weights;
        const double weightSum;
        GroupSums others, work;
        std::vector<double> workDb;
    };

    void makeTarget (const std::vector<double>& r, const std::vector<double>& s, double amount,
                     std::vector<double>& target, std::vector<double>& weights)
    {
        const double quietR = *std::max_element (r.begin(), r.end()) - quietBelowPeakDb;
        const double quietS = *std::max_element (s.begin(), s.end()) - quietBelowPeakDb;

        weights.resize (r.size());
        double weighted = 0.0, weightSum = 0.0;
        for (size_t k = 0; k < r.size(); ++k)
        {
            weights[k] = (r[k] < quietR || s[k] < quietS) ? quietWeight : 1.0;
            weighted += weights[k] * (r[k] - s[k]);
            weightSum += weights[k];
        }
        // The weighted mean difference is removed, so a reference that is simply louder than the
        // source asks for no gain.
        const double mean = weighted / std::max (1e-9, weightSum);

        target.resize (r.size());
        for (size_t k = 0; k < r.size(); ++k)
            target[k] = juce::jlimit (-targetLimitDb, targetLimitDb, (r[k] - s[k] - mean) * amount);
    }

    void searchBand (Search& search, MatchSetting& committed, double& best, int i)
    {
        const auto& detents = kFreqDetents[i];
        MatchSetting bandBest;
        bool found = false;

        for (bool shelf : { false, true })
            for (float freq : detents)
                for (float bw : coarseBandwidths)
                {
                    // Every trial starts from the committed setting, so only band i differs.
                    auto candidate = committed;
                    auto& band = candidate.bands[(size_t) i];
                    band.shelf = shelf;
                    band.freqHz = freq;
                    band.bw = bw;
                    const double error = search.searchGain (candidate, i);
                    // best is the error of the whole setting, so a band's new choice must beat
                    // what all bands reach together. If nothing beats it, the band keeps its
                    // setting, gain included.
                    if (error < best - minImprovement)
                    {
                        best = error;
                        bandBest = candidate;
                        found = true;
                    }
                }

        if (found)
            committed = bandBest;

        // Two rounds of steps of 0.5 to 1.5 around the current bandwidth, clamped to 0 to 10. An
        // accepted step moves the centre for the steps that follow.
        for (int round = 0; round < refinementRounds; ++round)
            for (float offset : bandwidthOffsets)
            {
                auto candidate = committed;
                auto& bw = candidate.bands[(size_t) i].bw;
                bw = juce::jlimit (0.0f, 10.0f, committed.bands[(size_t) i].bw + offset);
                const double error = search.searchGain (candidate, i);
                if (error < best - minImprovement)
                {
                    best = error;
                    committed = candidate;
                }
            }
    }

    void searchFilters (Search& search, MatchSetting& committed, double& best)
    {
        // A filter is taken only when it clearly helps: the bands already did the fine work.
        for (int MatchSetting::*choice : { &MatchSetting::hpf, &MatchSetting::lpf })
            for (int c = 1; c < numFilterChoices; ++c)
            {
                auto candidate = committed;
                // choice points at hpf, then at lpf. Each of choices 1 to 7 is tried against the
                // setting as it stands, so a filter that is taken lowers the bar every later one
                // must clear.
                candidate.*choice = c;
                const double error = search.errorOf (candidate);
                if (error < filterMustCutErrorTo * best)
                {
                    best = error;
                    committed = candidate;
                }
            }
    }
}

MatchResult fitMatchBands (const std::vector<double>& reference, const std::vector<double>& source,
                           double sampleRate, double amount)
{
    // A NaN amount counts as none.
    amount = amount > 0.0 ? std::min (amount, 1.0) : 0.0;

    MatchResult result;
    result.centres = matchCentres();
    // Both spectra become dB at the same centres, using the rate they were analysed at.
    const auto r = smoothThirdOctave (reference, sampleRate, result.centres);
    const auto s = smoothThirdOctave (source, sampleRate, result.centres);

    std::vector<double> weights;
    makeTarget (r, s, amount, result.target, weights);

    const ChannelModel model (result.centres);
    Search search (model, result.target, weights);

    MatchSetting committed = startSetting();
    double best = search.errorOf (committed);
    // The error of the start, with every gain at 0 dB, is reported as the initial RMS.
    result.initialRms = std::sqrt (best);

    // With no amount, the bands come back switched off, and both RMS values are the start's.
    if (amount == 0.0)
    {
        for (auto& band : committed.bands)
            band.on = false;
        static_cast<MatchSetting&> (result) = committed;
        result.model = model.responseDb (committed);
        result.finalRms = result.initialRms;
        return result;
    }

    // Three passes over the four bands, so a later pass revisits each band with the others as they
    // have since settled.
    for (int pass = 0; pass < searchPasses; ++pass)
        for (int i = 0; i < 4; ++i)
            searchBand (search, committed, best, i);

    // The filters come last, tried on the bands as fitted.
    searchFilters (search, committed, best);

    // A band within 0.3 dB of zero either way is switched off with its gain set to 0; its shape,
    // bandwidth and frequency stay.
    for (auto& band : committed.bands)
        if (std::abs (band.gainDb) < offBelowDb)
            band = { false, band.shelf, 0.0f, band.bw, band.freqHz };

    // Copies the bands and filters into the result's base part, leaving centres and target as they
    // are.
    static_cast<MatchSetting&> (result) = committed;
    result.model = model.responseDb (committed);
    // The final RMS is measured afresh on the setting as returned, after faint bands were switched
    // off.
    result.finalRms = std::sqrt (search.errorOf (result.model));
    return result;
}
}
