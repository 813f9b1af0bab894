/*
 * Runs one CLAP process call through a JUCE processor in chunks no longer than the prepared block,
 * applying host events at their sample times. prepare sizes a two-channel work buffer and the MIDI
 * buffer, so run does not need to allocate. run walks the event list with a Cursor; for each
 * chunk, takeEvents passes events to ParamBridge or queues MIDI, readInput copies host input into
 * work, processChunk runs the processor in place, and writeOutput copies the result back.
 */
#include "BlockRunner.h"

namespace quarel::clap
{
namespace
{
    // A MIDI buffer entry: sample position and size ahead of the bytes.
    constexpr int midiEntryOverhead = (int) (sizeof (int32_t) + sizeof (uint16_t));
}

void BlockRunner::prepare (int maximumBlock, int inputChannels, int outputChannels)
{
    // Clamped so prepare (0, 4, 0) still gives 1 frame, 2 inputs and 1 output; work always holds
    // two channels so readInput can fill both.
    maxBlock = juce::jmax (1, maximumBlock);
    numInputs = juce::jlimit (0, 2, inputChannels);
    numOutputs = juce::jlimit (1, 2, outputChannels);
    work.setSize (2, maxBlock, false, true, false);
    midi.ensureSize ((size_t) midiCapacityBytes);
    midi.clear();
    midiBytes = 0;
}

// Message size from the status byte: 0x90 gives 3, 0xc0 and 0xd0 give 2, 0xe0 and 0xf2 give 3,
// 0xf8 gives 1. Data bytes below 0x80, 0xf0 and 0xf7 give 0, and addMidi drops those.
int BlockRunner::midiLength (std::uint8_t status) noexcept
{
    if (status < 0x80)
        return 0;
    if (status < 0xc0 || (status >= 0xe0 && status < 0xf0) || status == 0xf2)
        return 3;
    if (status < 0xe0 || status == 0xf1 || status == 0xf3)
        return 2;
    return status == 0xf0 || status == 0xf7 ? 0 : 1;
}

void BlockRunner::addMidi (const clap_event_midi_t& event, int offset) noexcept
{
    const int length = midiLength (event.data[0]);
    // Past the prepared capacity the buffer would grow on the audio thread: such events are dropped.
    if (length == 0 || midiBytes + length + midiEntryOverhead > midiCapacityBytes)
        return;
    midi.addEvent (event.data, length, offset);
    // Each entry costs its bytes plus the 6 of overhead: a note-on uses 9.
    midiBytes += length + midiEntryOverhead;
}

// Applies the events before `end`; returns where the chunk must end, earlier when a parameter
// event lies far enough into it to deserve its own start.
int BlockRunner::takeEvents (Cursor& cursor, int start, int end, int frames, ParamBridge& params) noexcept
{
    // cursor.next carries over between chunks, so each event is handled once per process call.
    for (; cursor.next < cursor.count; ++cursor.next)
    {
        const auto* event = cursor.events->get (cursor.events, cursor.next);
        if (event == nullptr)
            continue;

        // Clamped into [start, frames - 1]: with 512 frames and a chunk starting at 256, time 100
        // becomes 256 and time 900 becomes 511.
        const int time = juce::jlimit (start, juce::jmax (start, frames - 1), (int) juce::jmin (event->time, (uint32_t) INT32_MAX));
        if (time >= end)
            return end;

        const bool isParam = event->space_id == CLAP_CORE_EVENT_SPACE_ID && event->type == CLAP_EVENT_PARAM_VALUE;
        // A parameter change closer than minSplit to the chunk start is applied now, slightly
        // early, instead of starting a very short chunk.
        if (isParam && time >= start + minSplit)
            return time;

        // ParamBridge gets each event first; MIDI is queued only if it declined and the event is
        // large enough, at an offset relative to the chunk.
        if (! params.applyHostEvent (*event) && event->space_id == CLAP_CORE_EVENT_SPACE_ID
            && event->type == CLAP_EVENT_MIDI && event->size >= sizeof (clap_event_midi_t))
            addMidi (reinterpret_cast<const clap_event_midi_t&> (*event), time - start);
    }
    return end;
}

void BlockRunner::readInput (const clap_process_t& process, int start, int length) noexcept
{
    // Channels beyond numInputs, beyond the host's count, or without a buffer are zeroed, so the
    // processor reads silence there.
    const auto* in = process.audio_inputs_count > 0 ? process.audio_inputs : nullptr;
    for (int c = 0; c < 2; ++c)
    {
        const float* source = nullptr;
        if (in != nullptr && in->data32 != nullptr && c < numInputs && (uint32_t) c < in->channel_count)
            source = in->data32[c];

        auto* destination = work.getWritePointer (c);
        if (source != nullptr)
            juce::FloatVectorOperations::copy (destination, source + start, length);
        else
            juce::FloatVectorOperations::clear (destination, length);
    }
}

void BlockRunner::writeOutput (const clap_process_t& process, int start, int length) noexcept
{
    auto* out = process.audio_outputs;
    // Host channels beyond numOutputs are cleared; null channel pointers are skipped.
    for (uint32_t c = 0; c < out->channel_count; ++c)
    {
        if (float* destination = out->data32[c])
        {
            if ((int) c < numOutputs)
                juce::FloatVectorOperations::copy (destination + start, work.getReadPointer ((int) c), length);
            else
                juce::FloatVectorOperations::clear (destination + start, length);
        }
    }
}

void BlockRunner::processChunk (juce::AudioProcessor& processor, int length) noexcept
{
    // The buffer carries max(inputs, outputs) channels, as JUCE's own wrappers hand it over.
    const int channels = juce::jmax (numInputs, numOutputs);
    // A view over work's memory, so processing happens in place without a copy.
    juce::AudioBuffer<float> view (work.getArrayOfWritePointers(), channels, length);

    if (processor.isSuspended())
        view.clear();
    else
        processor.processBlock (view, midi);

    // Cleared after each chunk, so every MIDI event belongs to exactly one chunk.
    midi.clear();
    midiBytes = 0;
}

clap_process_status BlockRunner::run (juce::AudioProcessor& processor, const clap_process_t& process, ParamBridge& params) noexcept
{
    Cursor cursor;
    if (process.in_events != nullptr && process.in_events->size != nullptr && process.in_events->get != nullptr)
        cursor = { process.in_events, 0, process.in_events->size (process.in_events) };

    // Clamped because the chunk arithmetic is done in int.
    const int frames = (int) juce::jmin (process.frames_count, (uint32_t) INT32_MAX);
    auto* out = process.audio_outputs_count > 0 ? process.audio_outputs : nullptr;
    const bool canWrite = out != nullptr && (out->data32 != nullptr || out->channel_count == 0) && maxBlock > 0;

    if (frames == 0 || ! canWrite)
    {
        // With no frames or no writable output, every event is still applied (the clamp puts them
        // all at 0) and its MIDI discarded; zero frames continues, while a missing output reports
        // an error.
        takeEvents (cursor, 0, INT32_MAX, 0, params);
        midi.clear();
        midiBytes = 0;
        return frames == 0 ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_ERROR;
    }

    // No output channel is reported as constant.
    out->constant_mask = 0;
    for (int start = 0; start < frames;)
    {
        // A chunk ends at the block limit or earlier at a parameter event: 1000 frames with
        // maxBlock 512 and no events gives chunks 0–512 and 512–1000.
        const int end = takeEvents (cursor, start, juce::jmin (frames, start + maxBlock), frames, params);
        readInput (process, start, end - start);
        processChunk (processor, end - start);
        writeOutput (process, start, end - start);
        start = end;
    }
    return CLAP_PROCESS_CONTINUE;
}
}
