/*
 * Holds the string ID of each host parameter, the five band kinds and the parameter counts in one
 * namespace. The inline constexpr pointers give a single definition across every source file that
 * includes this header.
 */
#pragma once

// String IDs of every host parameter. Other parts address parameters only through these.
namespace ParamIds
{
    inline constexpr const char* hpfA = "hpfA";
    inline constexpr const char* lpfA = "lpfA";
    inline constexpr const char* hpfB = "hpfB";
    inline constexpr const char* lpfB = "lpfB";
    inline constexpr const char* mode = "mode";
    inline constexpr const char* eqIn = "eqIn";
    inline constexpr const char* bypass = "bypass";
    inline constexpr const char* drive = "drive";
    inline constexpr const char* level = "level";
    inline constexpr const char* iron = "iron";
    inline constexpr const char* autoGain = "autoGain";
    inline constexpr const char* delta = "delta";
    inline constexpr const char* mix = "mix";
    inline constexpr const char* step = "step";
    inline constexpr const char* gainStep = "gainStep";
    inline constexpr const char* phase = "phase";
    inline constexpr const char* trueGain = "trueGain";
    inline constexpr const char* solo = "solo";
    inline constexpr const char* listen = "listen";
    inline constexpr const char* matchAmt = "matchAmt";
    inline constexpr const char* os = "os";

    // Band parameter kinds, in host order within a band.
    enum BandKind { kindOn = 0, kindShelf, kindGain, kindBw, kindFreq, numBandKinds };
    // Kept in the enum's order, so bandKindIds[kindGain] is "Gain".
    inline constexpr const char* bandKindIds[numBandKinds] = { "On", "Shelf", "Gain", "Bw", "Freq" };

    inline constexpr int numChannels = 2;
    inline constexpr int numBands = 4;
    // Two channels × four bands × five kinds is 40; the four filters make 44, and the seventeen
    // other IDs above make 61.
    inline constexpr int numParameters = 61;
}
