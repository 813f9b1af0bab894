#pragma once

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define QUAREL_LANES_SSE2 1
#elif defined(__aarch64__) || defined(_M_ARM64)
 #include <arm_neon.h>
 #define QUAREL_LANES_NEON 1
#endif

namespace quarel
{
/**
    Two doubles processed together: lane 0 carries channel A's path (left or mid), lane 1
    channel B's (right or side). Every filter of the EQ runs on this type so that both lanes
    share one vector register and one instruction stream.
*/
struct Lanes
{
#if QUAREL_LANES_SSE2
    __m128d v;

    Lanes() noexcept : v (_mm_setzero_pd()) {}
    explicit Lanes (__m128d value) noexcept : v (value) {}
    Lanes (double lane0, double lane1) noexcept : v (_mm_set_pd (lane1, lane0)) {}
    static Lanes both (double value) noexcept { return Lanes (_mm_set1_pd (value)); }

    double get (int lane) const noexcept
    {
        alignas (16) double out[2];
        _mm_store_pd (out, v);
        return out[lane];
    }

    friend Lanes operator+ (Lanes a, Lanes b) noexcept { return Lanes (_mm_add_pd (a.v, b.v)); }
    friend Lanes operator- (Lanes a, Lanes b) noexcept { return Lanes (_mm_sub_pd (a.v, b.v)); }
    friend Lanes operator* (Lanes a, Lanes b) noexcept { return Lanes (_mm_mul_pd (a.v, b.v)); }
    friend Lanes operator/ (Lanes a, Lanes b) noexcept { return Lanes (_mm_div_pd (a.v, b.v)); }

    /** Limits both lanes to lo..hi; NaN stays NaN (maxpd and minpd return their second operand then). */
    static Lanes clamp (Lanes x, double lo, double hi) noexcept
    {
        return Lanes (_mm_min_pd (_mm_set1_pd (hi), _mm_max_pd (_mm_set1_pd (lo), x.v)));
    }
#elif QUAREL_LANES_NEON
    float64x2_t v;

    Lanes() noexcept : v (vdupq_n_f64 (0.0)) {}
    explicit Lanes (float64x2_t value) noexcept : v (value) {}
    Lanes (double lane0, double lane1) noexcept : v (vsetq_lane_f64 (lane1, vdupq_n_f64 (lane0), 1)) {}
    static Lanes both (double value) noexcept { return Lanes (vdupq_n_f64 (value)); }

    double get (int lane) const noexcept { return lane == 0 ? vgetq_lane_f64 (v, 0) : vgetq_lane_f64 (v, 1); }

    friend Lanes operator+ (Lanes a, Lanes b) noexcept { return Lanes (vaddq_f64 (a.v, b.v)); }
    friend Lanes operator- (Lanes a, Lanes b) noexcept { return Lanes (vsubq_f64 (a.v, b.v)); }
    friend Lanes operator* (Lanes a, Lanes b) noexcept { return Lanes (vmulq_f64 (a.v, b.v)); }
    friend Lanes operator/ (Lanes a, Lanes b) noexcept { return Lanes (vdivq_f64 (a.v, b.v)); }

    /** Limits both lanes to lo..hi; NaN stays NaN. */
    static Lanes clamp (Lanes x, double lo, double hi) noexcept
    {
        return Lanes (vminq_f64 (vdupq_n_f64 (hi), vmaxq_f64 (vdupq_n_f64 (lo), x.v)));
    }
#else
    double v[2];

    Lanes() noexcept : v { 0.0, 0.0 } {}
    Lanes (double lane0, double lane1) noexcept : v { lane0, lane1 } {}
    static Lanes both (double value) noexcept { return { value, value }; }

    double get (int lane) const noexcept { return v[lane]; }

    friend Lanes operator+ (Lanes a, Lanes b) noexcept { return { a.v[0] + b.v[0], a.v[1] + b.v[1] }; }
    friend Lanes operator- (Lanes a, Lanes b) noexcept { return { a.v[0] - b.v[0], a.v[1] - b.v[1] }; }
    friend Lanes operator* (Lanes a, Lanes b) noexcept { return { a.v[0] * b.v[0], a.v[1] * b.v[1] }; }
    friend Lanes operator/ (Lanes a, Lanes b) noexcept { return { a.v[0] / b.v[0], a.v[1] / b.v[1] }; }

    /** Limits both lanes to lo..hi; NaN stays NaN. */
    static Lanes clamp (Lanes x, double lo, double hi) noexcept
    {
        const auto limit = [lo, hi] (double d) { return d < lo ? lo : (d > hi ? hi : d); };
        return { limit (x.v[0]), limit (x.v[1]) };
    }
#endif

    /** Replaces one lane, keeping the other. */
    void set (int lane, double value) noexcept
    {
        *this = lane == 0 ? Lanes (value, get (1)) : Lanes (get (0), value);
    }

    Lanes& operator+= (Lanes other) noexcept { return *this = *this + other; }
    Lanes& operator-= (Lanes other) noexcept { return *this = *this - other; }
};

/** Left and right as mid and side halves: (l + r) / 2, (l - r) / 2. */
inline Lanes midSideOf (Lanes leftRight) noexcept
{
    const double l = leftRight.get (0), r = leftRight.get (1);
    return { 0.5 * (l + r), 0.5 * (l - r) };
}

/** Mid and side halves back as left and right: m + s, m - s. */
inline Lanes leftRightOf (Lanes midSide) noexcept
{
    const double m = midSide.get (0), s = midSide.get (1);
    return { m + s, m - s };
}

/** Lane 0 and lane 1 exchanged. */
inline Lanes exchanged (Lanes x) noexcept { return { x.get (1), x.get (0) }; }

/**
    How a change of lane routing carries the state of a linear filter: lane j of the new routing takes own[j] times
    the state its design has on lane j, plus other[j] times the state the same design has on the other lane.
    With l = m + s and r = m - s, every state of a design in one routing is such a sum of its states in the other.
*/
struct LaneRouting
{
    Lanes own, other;

    /** Left and right into mid and side halves. */
    static LaneRouting toMidSide() noexcept { return { Lanes (0.5, -0.5), Lanes::both (0.5) }; }
    /** Mid and side halves back into left and right. */
    static LaneRouting toLeftRight() noexcept { return { Lanes (1.0, -1.0), Lanes::both (1.0) }; }

    /** A state carried over, given the same designs' states on the other lanes (lane 0's design on lane 1, and so on). */
    Lanes carry (Lanes state, Lanes sameDesignsOnOtherLanes) const noexcept { return own * state + other * sameDesignsOnOtherLanes; }
};

/** Both lanes from two float channels, value for value. */
inline void loadLanes (const float* in0, const float* in1, Lanes* out, int numSamples) noexcept
{
    int i = 0;
#if QUAREL_LANES_SSE2
    for (; i + 1 < numSamples; i += 2)
    {
        const __m128d a = _mm_cvtps_pd (_mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (in0 + i)));
        const __m128d b = _mm_cvtps_pd (_mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (in1 + i)));
        out[i] = Lanes (_mm_unpacklo_pd (a, b));
        out[i + 1] = Lanes (_mm_unpackhi_pd (a, b));
    }
#endif
    for (; i < numSamples; ++i)
        out[i] = Lanes ((double) in0[i], (double) in1[i]);
}

/** Each lane rounded to float into its own channel, as a cast of each value would. */
inline void storeLanes (const Lanes* in, float* out0, float* out1, int numSamples) noexcept
{
    int i = 0;
#if QUAREL_LANES_SSE2
    for (; i + 1 < numSamples; i += 2)
    {
        _mm_storel_pi (reinterpret_cast<__m64*> (out0 + i), _mm_cvtpd_ps (_mm_unpacklo_pd (in[i].v, in[i + 1].v)));
        _mm_storel_pi (reinterpret_cast<__m64*> (out1 + i), _mm_cvtpd_ps (_mm_unpackhi_pd (in[i].v, in[i + 1].v)));
    }
#endif
    for (; i < numSamples; ++i)
    {
        out0[i] = (float) in[i].get (0);
        out1[i] = (float) in[i].get (1);
    }
}
}
