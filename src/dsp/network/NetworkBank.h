#pragma once

#include "dsp/Lanes.h"
#include "dsp/design/ChannelDesign.h"
#include "WideGroups.h"

#include <array>
#include <utility>

namespace quarel
{
/**
    One bank of the passive network: a boost group and a cut group of parallel sections per lane,
    each solved without delay. Group 0 gives (1 + H) / (1 + a0 H), up to +22 dB; group 1 gives
    (1 + a0 H) / (1 + H), down to -22 dB, with H the sum of the group's sections.

    Section states are kept under the channel design's slot, so a rebuild that keeps a section in
    its group keeps its states and a gliding band never resets its filter.
*/
class NetworkBank
{
public:
    static constexpr int numSlots = 8;
    static constexpr double a0 = 0.07943282347242814; // 10^(-22/20)
    static constexpr double c = 1.0 - a0;

    NetworkBank() noexcept { clear(); }

    /** No sections, states cleared. */
    void clear() noexcept;
    void clearStates() noexcept;
    /** Clears one lane's states of one slot in both groups. */
    void clearSlot (int lane, int slot) noexcept;
    /** Loads both groups from the designs of lane 0 and lane 1. */
    void build (const ChannelDesign& lane0, const ChannelDesign& lane1) noexcept;
    /** Takes one lane's states of every slot from another bank. */
    void copyLaneStates (const NetworkBank& source, int lane) noexcept;

    /** Carries the states into another lane routing, given the bank with the lanes' designs exchanged (each
        design's states on the other lane's signal): exact, the bank being linear. A section's states are kept
        under its slot and group, so a design's states sit in the same place on either lane. */
    void rerouteStates (const NetworkBank& crossed, const LaneRouting& routing) noexcept;

    bool hasSections() const noexcept { return groups[0].count > 0 || groups[1].count > 0; }

    /** Runs the boost group, then the cut group, over a block in place. */
    void process (Lanes* data, int numSamples) noexcept;

private:
    static constexpr int maxOrder = 5;

    // Per section j, with the states s_m of order q: the output is y = b0 u + s_1 and
    //   s_m <- (b_m - a_m b0) u - a_m s_1 + s_(m+1),
    // which is the transposed direct form with y substituted. So the group's summed output is
    // sumB0 u + sum s_1, and no section output has to wait for u before the states can move.
    // A section runs at the higher order of its two lanes, the other lane padded with zeros;
    // sections are kept in rising order.
    struct Group
    {
        Lanes beta[numSlots][maxOrder];   // b_m - a_m b0, m = 1..order
        Lanes alpha[numSlots][maxOrder];  // a_m, m = 1..order
        Lanes sumB0, k, kGamma;
        int slot[numSlots] {};
        int order[numSlots] {};
        int count = 0;
    };

    template <int... Orders> struct GroupRun;

    void buildGroup (int g, const ChannelDesign* const designs[2]) noexcept;
    static void sortByOrder (Group& group) noexcept;
    bool runBothGroups (Lanes* data, int numSamples) noexcept;
    template <std::size_t... I>
    static constexpr std::array<void (NetworkBank::*) (Lanes*, int), sizeof... (I)> pairedRuns (std::index_sequence<I...>) noexcept;
    template <int N, int Q> void runPaired (Lanes* data, int numSamples) noexcept;
    template <int N, int Q, std::size_t... J> void runPairedAs (Lanes* data, int numSamples, std::index_sequence<J...>) noexcept;
    wide::Group wideView (int g) noexcept;
    void runGroup (int g, Lanes* data, int numSamples) noexcept;
    template <int... Orders> void runFixed (Group& group, Lanes (&slotStates)[numSlots][maxOrder], double gain, Lanes* data, int numSamples) noexcept;
    void runAny (Group& group, Lanes (&slotStates)[numSlots][maxOrder], double gain, Lanes* data, int numSamples) noexcept;

    Group groups[2];
    Lanes states[2][numSlots][maxOrder];
};
}
