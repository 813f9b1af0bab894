/*
 * Runs one bank of the passive network. buildGroup sorts each lane's design sections into a boost
 * group and a cut group of parallel sections, rewritten so that each group's delay-free loop can
 * be solved per sample, and process runs both groups over a block. Each group solves its loop
 * input as u = k x - kGamma S1, where S1 is the sum of the first states, and outputs x + gain
 * H(u). process first tries one interleaved pass of both groups, through wide registers or paired
 * templates. Otherwise it runs each group through a template fixed to its section orders, with
 * runAny as the general loop. States live per group and slot; a block copies them into locals and
 * stores them back afterwards.
 */
#include "NetworkBank.h"

#include "WideGroups.h"

#include <algorithm>

namespace quarel
{
// Default groups have count 0, so process runs nothing and hasSections reports false until the
// next build.
void NetworkBank::clear() noexcept
{
    for (auto& group : groups)
        group = Group {};
    clearStates();
}

// Zeroes every state of both groups, on all slots and orders and both lanes; the built
// coefficients stay.
void NetworkBank::clearStates() noexcept
{
    for (auto& group : states)
        for (auto& slot : group)
            for (auto& s : slot)
                s = Lanes();
}

// The other lane's states of this slot are left untouched.
void NetworkBank::clearSlot (int lane, int slot) noexcept
{
    for (auto& group : states)
        for (auto& s : group[slot])
            s.set (lane, 0.0);
}

void NetworkBank::build (const ChannelDesign& lane0, const ChannelDesign& lane1) noexcept
{
    const ChannelDesign* const designs[2] = { &lane0, &lane1 };
    // Both groups read the same two designs; per lane, a valid section joins exactly one group,
    // chosen by its boost flag.
    buildGroup (0, designs);
    buildGroup (1, designs);
}

void NetworkBank::copyLaneStates (const NetworkBank& source, int lane) noexcept
{
    // Copies by group, slot and order, so the states sit under the same slot that this bank's
    // build uses; the other lane keeps its own states.
    for (int g = 0; g < 2; ++g)
        for (int k = 0; k < numSlots; ++k)
            for (int m = 0; m < maxOrder; ++m)
                states[g][k][m].set (lane, source.states[g][k][m].get (lane));
}

void NetworkBank::rerouteStates (const NetworkBank& crossed, const LaneRouting& routing) noexcept
{
    // Each state is combined by routing.carry with the crossed bank's state at the same group,
    // slot and order, that state first passed through exchanged.
    for (int g = 0; g < 2; ++g)
        for (int k = 0; k < numSlots; ++k)
            for (int m = 0; m < maxOrder; ++m)
                states[g][k][m] = routing.carry (states[g][k][m], exchanged (crossed.states[g][k][m]));
}

void NetworkBank::buildGroup (int g, const ChannelDesign* const designs[2]) noexcept
{
    auto& group = groups[g];
    // The entries are refilled from scratch, but slot states survive, so a section that stays in
    // this group at the same slot carries on from its states.
    group.count = 0;
    double sumB0[2] = { 0.0, 0.0 };

    for (int k = 0; k < numSlots; ++k)
    {
        bool inGroup[2];
        for (int lane = 0; lane < 2; ++lane)
        {
            const auto& section = designs[lane]->sections[k];
            // A lane's section joins group 0 when it boosts and group 1 when it cuts, and an
            // invalid section joins neither; a lane outside the group has its states zeroed, so a
            // section that comes back later starts from rest.
            inGroup[lane] = section.valid && section.boost == (g == 0);
            if (! inGroup[lane])
                for (auto& s : states[g][k])
                    s.set (lane, 0.0);
        }

        // A slot with neither lane in the group takes no entry; entries are numbered by j, while
        // states stay indexed by the slot k.
        if (! inGroup[0] && ! inGroup[1])
            continue;

        // A lane whose section is not in this group gets zero coefficients: its output stays 0.
        const int j = group.count++;
        group.slot[j] = k;
        group.order[j] = 1;
        for (int lane = 0; lane < 2; ++lane)
        {
            const auto& section = designs[lane]->sections[k];
            // Coefficients past a section's used count, and every coefficient of a lane outside
            // the group, read as 0, which gives that lane zero output.
            auto coefficient = [&] (const double* values, int used, int m) { return inGroup[lane] && m < used ? values[m] : 0.0; };
            const double b0 = coefficient (section.b, section.nb, 0);
            for (int m = 1; m <= maxOrder; ++m)
            {
                const double b = coefficient (section.b, section.nb, m);
                // Denominator entries from DigitalSection::kMaxDenominator on count as 0, and a[0]
                // is never read: the recursion takes the leading denominator coefficient as 1.
                const double a = m < DigitalSection::kMaxDenominator ? coefficient (section.a, section.na, m) : 0.0;
                // beta folds b0 into each state update: with y = b0 u + s_1, the term -a_m y
                // becomes -a_m b0 u - a_m s_1.
                group.beta[j][m - 1].set (lane, b - a * b0);
                group.alpha[j][m - 1].set (lane, a);
            }
            if (inGroup[lane])
            {
                // States above the section's own order are read by the padded recursion: keep them at 0.
                const int order = std::min (maxOrder, std::max (1, std::max (section.nb, section.na) - 1));
                // The entry runs at the higher order of its two lanes.
                group.order[j] = std::max (group.order[j], order);
                for (int m = order; m < maxOrder; ++m)
                    states[g][k][m].set (lane, 0.0);
            }
            // A lane outside the group adds 0 here, since its b0 read as 0.
            sumB0[lane] += b0;
        }
    }

    // With H the group's sum of sections, the loop is u = x - gamma H(u), and H(u) = sumB0 u + S1,
    // so u = (x - gamma S1) / (1 + gamma sumB0) = k x - kGamma S1. Example: sumB0 = 1 in the boost
    // group gives k = 1 / 1.0794 ≈ 0.9264. Combined with the output x + gain H(u), this yields the
    // two responses of the class.
    const double gamma = g == 0 ? a0 : 1.0;
    const double k0 = 1.0 / (1.0 + gamma * sumB0[0]);
    const double k1 = 1.0 / (1.0 + gamma * sumB0[1]);
    group.sumB0 = Lanes (sumB0[0], sumB0[1]);
    group.k = Lanes (k0, k1);
    group.kGamma = Lanes (k0 * gamma, k1 * gamma);
    // After sorting, the highest order is last; runBothGroups and runGroup read it as order[count
    // - 1].
    sortByOrder (group);
}

void NetworkBank::sortByOrder (Group& group) noexcept
{
    // Insertion sort, which keeps equal orders in place. Each entry's coefficient rows move
    // together with its slot and order, while the states stay under their slot.
    for (int j = 1; j < group.count; ++j)
        for (int i = j; i > 0 && group.order[i - 1] > group.order[i]; --i)
        {
            std::swap (group.beta[i - 1], group.beta[i]);
            std::swap (group.alpha[i - 1], group.alpha[i]);
            std::swap (group.slot[i - 1], group.slot[i]);
            std::swap (group.order[i - 1], group.order[i]);
        }
}

// One group's recursion with its sections' orders fixed at compile time, every state in a register
// for the whole block. The next sample's sum of first states, B1 u + P, is carried forward so that the
// solve for u waits on one multiply and one subtraction of the previous u, not on every section's update.
// Sections past the group's count run on zero coefficients and zero states, which adds exact zeros: a
// group may run padded to a larger shape and give the same samples.
template <int... Orders>
struct NetworkBank::GroupRun
{
    static constexpr int N = (int) sizeof... (Orders);
    static constexpr int orders[] = { Orders... };
    static constexpr int Q = std::max ({ Orders... });

    const Group& group;
    // The bank's own state array: the run works on copies in s and writes them back in store.
    Lanes (&slotStates)[numSlots][maxOrder];
    const int count;
    Lanes s[(size_t) N][(size_t) Q + 1]; // one spare column keeps every index in range for the compiler
    Lanes beta[(size_t) N][(size_t) Q], alpha[(size_t) N][(size_t) Q];
    // carry holds -kGamma times the next sample's sum of first states, minus the part that depends
    // on u. feedback, kGamma times the sum of all first betas, supplies that part from uPrevious.
    Lanes k, kGamma, sumB0, feedback, carry, uPrevious, gain;

    GroupRun (const Group& g, Lanes (&states)[numSlots][maxOrder], double outputGain) noexcept
        : group (g), slotStates (states), count (std::min (N, g.count)), gain (Lanes::both (outputGain))
    {
        for (int j = 0; j < N; ++j)
            for (int m = 0; m < Q; ++m)
            {
                const bool real = j < count;
                // Entries at j >= count are padding, with zero states and coefficients.
                s[j][m] = real ? slotStates[group.slot[j]][m] : Lanes();
                beta[j][m] = real ? group.beta[j][m] : Lanes();
                alpha[j][m] = real ? group.alpha[j][m] : Lanes();
            }

        k = group.k;
        kGamma = group.kGamma;
        sumB0 = group.sumB0;
        Lanes beta1;
        for (int j = 0; j < N; ++j)
            beta1 += beta[j][0];
        feedback = kGamma * beta1;

        Lanes sumS1 = s[0][0];
        for (int j = 1; j < N; ++j)
            sumS1 += s[j][0];
        // With uPrevious at zero, carry starts as the full -kGamma S1 of the stored states, so the
        // first u equals a direct solve.
        carry = Lanes() - kGamma * sumS1;
    }

    void store() const noexcept
    {
        // Only real entries are written back, each under its slot; the padding is dropped.
        for (int j = 0; j < count; ++j)
            for (int m = 0; m < Q; ++m)
                slotStates[group.slot[j]][m] = s[j][m];
    }

    Lanes step (Lanes x) noexcept
    {
        // The new first states are beta[j][0] u + p_j, so their sum is beta1 u + partial. -kGamma
        // times that sum equals carry - feedback u, which this step's carry and uPrevious supply
        // on the next sample.
        const Lanes u = (k * x + carry) - feedback * uPrevious;

        Lanes s1 = s[0][0];
        for (int j = 1; j < N; ++j)
            s1 += s[j][0];
        // sum is H(u) = sumB0 u + S1, taken from the states before they move.
        const Lanes sum = sumB0 * u + s1;

        Lanes partial;
        for (int j = 0; j < N; ++j)
        {
            const int q = orders[j];
            const Lanes first = s[j][0];
            // p is the part of the first state's update that needs no u; a first-order section has
            // no s[1].
            const Lanes p = q > 1 ? s[j][1] - alpha[j][0] * first : Lanes() - alpha[j][0] * first;
            partial += p;
            s[j][0] = beta[j][0] * u + p;
            // States are updated upward, so s[m + 1] still holds the previous sample's value when
            // it is read.
            for (int m = 1; m < q - 1; ++m)
                s[j][m] = beta[j][m] * u + (s[j][m + 1] - alpha[j][m] * first);
            if (q > 1)
                s[j][q - 1] = beta[j][q - 1] * u - alpha[j][q - 1] * first;
        }
        carry = Lanes() - kGamma * partial;
        uPrevious = u;
        // The boost group yields x + c H(u), the cut group x - c H(u).
        return x + gain * sum;
    }
};

namespace
{
    // Group 0 adds c S to its input (boost), group 1 subtracts it (cut).
    constexpr double groupGain (int g) { return g == 0 ? NetworkBank::c : -NetworkBank::c; }

    // repeat maps each index of a pack to Q, so GroupRun<repeat<Q, J>...> runs N sections, all at
    // order Q.
    template <int Q, std::size_t>
    constexpr int repeat = Q;
}

template <std::size_t... I>
constexpr std::array<void (NetworkBank::*) (Lanes*, int), sizeof... (I)> NetworkBank::pairedRuns (std::index_sequence<I...>) noexcept
{
    return { &NetworkBank::runPaired<(int) (I / maxOrder) + 1, (int) (I % maxOrder) + 1>... };
}

void NetworkBank::process (Lanes* data, int numSamples) noexcept
{
    // runBothGroups touches nothing when it returns false, so the separate runs start from the
    // same states.
    if (! runBothGroups (data, numSamples))
    {
        runGroup (0, data, numSamples);
        runGroup (1, data, numSamples);
    }
}

// Both groups in one pass, each padded to the same shape: the cut group's recursion on one sample then
// overlaps the boost group's on the next, where two passes would wait on each recursion in turn. Worth it
// while the padding adds little work.
bool NetworkBank::runBothGroups (Lanes* data, int numSamples) noexcept
{
    const auto& boost = groups[0];
    const auto& cut = groups[1];
    // With an empty group there is nothing to overlap; the separate runs skip that group.
    if (boost.count == 0 || cut.count == 0)
        return false;

    const int n = std::max (boost.count, cut.count);
    const int q = std::max (boost.order[boost.count - 1], cut.order[cut.count - 1]);
    const int work = boost.count * boost.order[boost.count - 1] + cut.count * cut.order[cut.count - 1];
    // Padded, the two groups cost 2 n q state updates per sample against work, and the pass is
    // taken only while that is at most 1.5 times work. Example: boost 2 sections of order 2 and
    // cut 1 of order 2 give n = 2, q = 2, work = 6; 16 <= 18, so the pass is paired. Boost 3 of
    // order 2 and cut 1 of order 1 give 24 > 21, so the groups run separately.
    if (4 * n * q > 3 * work)
        return false;

    if (wide::available())
    {
        wide::runGroups (wideView (0), wideView (1), reinterpret_cast<double*> (data), numSamples, n, q);
        return true;
    }

    // Index (n - 1) maxOrder + (q - 1) selects runPaired<n, q>.
    static constexpr auto table = pairedRuns (std::make_index_sequence<(size_t) (numSlots * maxOrder)>());
    (this->*table[(size_t) ((n - 1) * maxOrder + (q - 1))]) (data, numSamples);
    return true;
}

template <int N, int Q>
void NetworkBank::runPaired (Lanes* data, int numSamples) noexcept
{
    runPairedAs<N, Q> (data, numSamples, std::make_index_sequence<(size_t) N>());
}

template <int N, int Q, std::size_t... J>
void NetworkBank::runPairedAs (Lanes* data, int numSamples, std::index_sequence<J...>) noexcept
{
    GroupRun<repeat<Q, J>...> boost (groups[0], states[0], groupGain (0));
    GroupRun<repeat<Q, J>...> cut (groups[1], states[1], groupGain (1));
    for (int i = 0; i < numSamples; ++i)
        data[i] = cut.step (boost.step (data[i]));
    boost.store();
    cut.store();
}

wide::Group NetworkBank::wideView (int g) noexcept
{
    // The assertion fixes each Lanes at two doubles, so the arrays can be read as the flat double
    // arrays that the wide code indexes. The pointers reach into this bank.
    static_assert (sizeof (Lanes) == 2 * sizeof (double) && wide::maxOrder == maxOrder && wide::maxSections == numSlots);
    const auto& group = groups[g];
    return { reinterpret_cast<const double*> (group.beta), reinterpret_cast<const double*> (group.alpha),
             reinterpret_cast<const double*> (&group.k), reinterpret_cast<const double*> (&group.kGamma),
             reinterpret_cast<const double*> (&group.sumB0), reinterpret_cast<double*> (states[g]),
             group.slot, group.count, groupGain (g) };
}

void NetworkBank::runGroup (int g, Lanes* data, int numSamples) noexcept
{
    auto& group = groups[g];
    // An empty group leaves the block unchanged.
    if (group.count == 0)
        return;

    auto& slotStates = states[g];
    const double gain = groupGain (g);

    // Groups run with their sections' orders fixed at compile time: one or two sections each at
    // its own order, more at the group's highest order (zero-padded).
    const int n = group.count;
    const int top = group.order[n - 1];
    // Example: two sections of orders 1 and 3 give 213 and run as <1, 3>; three sections with top
    // order 4 give 304 and run as <4, 4, 4>; one section of order 2 gives 102.
    const int key = n == 2 ? 200 + 10 * group.order[0] + top : 100 * n + top;

#define QUAREL_GROUP_CASE(id, ...) \
    case id: runFixed<__VA_ARGS__> (group, slotStates, gain, data, numSamples); return;
#define QUAREL_UNIFORM_CASES(n, ...) \
    QUAREL_GROUP_CASE (n##01, __VA_ARGS__ (1)) QUAREL_GROUP_CASE (n##02, __VA_ARGS__ (2)) QUAREL_GROUP_CASE (n##03, __VA_ARGS__ (3)) \
    QUAREL_GROUP_CASE (n##04, __VA_ARGS__ (4)) QUAREL_GROUP_CASE (n##05, __VA_ARGS__ (5))
#define QUAREL_ONE(q) q
#define QUAREL_THREE(q) q, q, q
#define QUAREL_FOUR(q) q, q, q, q
#define QUAREL_FIVE(q) q, q, q, q, q
#define QUAREL_SIX(q) q, q, q, q, q, q
#define QUAREL_SEVEN(q) q, q, q, q, q, q, q
#define QUAREL_EIGHT(q) q, q, q, q, q, q, q, q

    // A key with no case falls through to runAny, which gives the same recursion without fixed
    // orders.
    switch (key)
    {
        QUAREL_UNIFORM_CASES (1, QUAREL_ONE)
        QUAREL_GROUP_CASE (211, 1, 1) QUAREL_GROUP_CASE (212, 1, 2) QUAREL_GROUP_CASE (213, 1, 3) QUAREL_GROUP_CASE (214, 1, 4) QUAREL_GROUP_CASE (215, 1, 5)
        QUAREL_GROUP_CASE (222, 2, 2) QUAREL_GROUP_CASE (223, 2, 3) QUAREL_GROUP_CASE (224, 2, 4) QUAREL_GROUP_CASE (225, 2, 5)
        QUAREL_GROUP_CASE (233, 3, 3) QUAREL_GROUP_CASE (234, 3, 4) QUAREL_GROUP_CASE (235, 3, 5)
        QUAREL_GROUP_CASE (244, 4, 4) QUAREL_GROUP_CASE (245, 4, 5) QUAREL_GROUP_CASE (255, 5, 5)
        QUAREL_UNIFORM_CASES (3, QUAREL_THREE)
        QUAREL_UNIFORM_CASES (4, QUAREL_FOUR)
        QUAREL_UNIFORM_CASES (5, QUAREL_FIVE)
        QUAREL_UNIFORM_CASES (6, QUAREL_SIX)
        QUAREL_UNIFORM_CASES (7, QUAREL_SEVEN)
        QUAREL_UNIFORM_CASES (8, QUAREL_EIGHT)
        default: runAny (group, slotStates, gain, data, numSamples); return;
    }
#undef QUAREL_ONE
#undef QUAREL_THREE
#undef QUAREL_FOUR
#undef QUAREL_FIVE
#undef QUAREL_SIX
#undef QUAREL_SEVEN
#undef QUAREL_EIGHT
#undef QUAREL_UNIFORM_CASES
#undef QUAREL_GROUP_CASE
}

template <int... Orders>
void NetworkBank::runFixed (Group& group, Lanes (&slotStates)[numSlots][maxOrder], double gain, Lanes* data, int numSamples) noexcept
{
    // States are read into the run once and written back once, after the block.
    GroupRun<Orders...> run (group, slotStates, gain);
    for (int i = 0; i < numSamples; ++i)
        data[i] = run.step (data[i]);
    run.store();
}

void NetworkBank::runAny (Group& group, Lanes (&slotStates)[numSlots][maxOrder], double outputGain, Lanes* data, int numSamples) noexcept
{
    const Lanes gain = Lanes::both (outputGain);
    // Every section runs at the group's top order q, which stays exact because buildGroup zeroed
    // the coefficients and states above each section's own order.
    const int n = group.count, q = group.order[n - 1];
    const Lanes k = group.k, kGamma = group.kGamma, sumB0 = group.sumB0;
    for (int i = 0; i < numSamples; ++i)
    {
        const Lanes x = data[i];
        Lanes sumS1;
        for (int j = 0; j < n; ++j)
            sumS1 += slotStates[group.slot[j]][0];

        // u is solved from this sample's states each time, with no carried sum.
        const Lanes u = k * x - kGamma * sumS1;
        const Lanes sum = sumB0 * u + sumS1;
        for (int j = 0; j < n; ++j)
        {
            Lanes* s = slotStates[group.slot[j]];
            const Lanes s1 = s[0];
            // Going up in m reads s[m + 1] before it is overwritten; s1 was saved because s[0]
            // changes first.
            for (int m = 0; m < q - 1; ++m)
                s[m] = group.beta[j][m] * u - group.alpha[j][m] * s1 + s[m + 1];
            s[q - 1] = group.beta[j][q - 1] * u - group.alpha[j][q - 1] * s1;
        }
        data[i] = x + gain * sum;
    }
}
}
