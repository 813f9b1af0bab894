/*
 * Presents a JUCE processor's main bus to a CLAP host as one input and one output port, and lets
 * the host choose between or request mono and stereo layouts. The constructor probes three
 * candidate layouts with checkBusesLayoutSupported and keeps the accepted ones in order, so a
 * config id is an index into that list. Port info reports the processor's current channel counts.
 * selectConfig and apply change those counts through setBusesLayout, and apply first builds the
 * requested layout in layoutFor, starting from the current counts.
 */
#include "AudioPorts.h"

namespace quarel::clap
{
namespace
{
    // Fixed, distinct ids; each port's in_place_pair refers to the other one.
    constexpr clap_id inputPortId = 0;
    constexpr clap_id outputPortId = 1;

    // Any count other than 1 is reported as stereo.
    const char* portType (int channels)
    {
        return channels == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    }

    juce::AudioChannelSet channelSet (int channels)
    {
        return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    }

    // The terminator is forced into the last byte so the name stays terminated even when it is
    // truncated.
    void copyName (char (&destination)[CLAP_NAME_SIZE], const juce::String& name)
    {
        name.copyToUTF8 (destination, CLAP_NAME_SIZE);
        destination[CLAP_NAME_SIZE - 1] = 0;
    }
}

AudioPorts::AudioPorts (juce::AudioProcessor& p) : processor (p)
{
    // This order sets the config ids: if "Mono to Stereo" were rejected, "Mono" would become id 1.
    const Layout candidates[] = { { 2, 2, "Stereo" }, { 1, 2, "Mono to Stereo" }, { 1, 1, "Mono" } };
    for (const auto& layout : candidates)
        if (accepts (layout))
            layouts.push_back (layout);
}

// Only asks the processor; its layout does not change.
bool AudioPorts::accepts (const Layout& layout) const
{
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (channelSet (layout.inputs));
    buses.outputBuses.add (channelSet (layout.outputs));
    return processor.checkBusesLayoutSupported (buses);
}

bool AudioPorts::select (const Layout& layout)
{
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (channelSet (layout.inputs));
    buses.outputBuses.add (channelSet (layout.outputs));
    return processor.setBusesLayout (buses);
}

// One port per direction whenever the processor has any bus that way, however many it has.
uint32_t AudioPorts::count (bool isInput) const
{
    return processor.getBusCount (isInput) > 0 ? 1u : 0u;
}

bool AudioPorts::get (uint32_t index, bool isInput, clap_audio_port_info_t& info) const
{
    if (index != 0 || count (isInput) == 0)
        return false;

    const int channels = isInput ? inputChannels() : outputChannels();
    info = {};
    info.id = isInput ? inputPortId : outputPortId;
    copyName (info.name, isInput ? "Input" : "Output");
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = (uint32_t) channels;
    info.port_type = portType (channels);
    // Pairs the ports only when the counts match: 2 in and 2 out pairs input with id 1, while 1 in
    // and 2 out gives CLAP_INVALID_ID.
    info.in_place_pair = inputChannels() == outputChannels() ? (isInput ? outputPortId : inputPortId) : CLAP_INVALID_ID;
    return true;
}

bool AudioPorts::getConfig (uint32_t index, clap_audio_ports_config_t& config) const
{
    if (index >= configCount())
        return false;

    const auto& layout = layouts[index];
    config = {};
    config.id = index;
    copyName (config.name, layout.name);
    config.input_port_count = 1;
    config.output_port_count = 1;
    config.has_main_input = true;
    config.main_input_channel_count = (uint32_t) layout.inputs;
    config.main_input_port_type = portType (layout.inputs);
    config.has_main_output = true;
    config.main_output_channel_count = (uint32_t) layout.outputs;
    config.main_output_port_type = portType (layout.outputs);
    return true;
}

bool AudioPorts::selectConfig (clap_id id)
{
    return id < configCount() && select (layouts[id]);
}

// Unnamed directions keep their current count, so a request for a mono output alone keeps the
// present input. A null list with count 0 just checks the current layout. Any request for a port
// other than 0, or for a count other than 1 or 2, rejects the whole set. A later request for the
// same direction overwrites an earlier one.
bool AudioPorts::layoutFor (const clap_audio_port_configuration_request_t* requests, uint32_t count, Layout& layout) const
{
    layout = { inputChannels(), outputChannels(), "" };
    if (requests == nullptr && count > 0)
        return false;

    for (uint32_t i = 0; i < count; ++i)
    {
        const auto& request = requests[i];
        if (request.port_index != 0 || (request.channel_count != 1 && request.channel_count != 2))
            return false;
        (request.is_input ? layout.inputs : layout.outputs) = (int) request.channel_count;
    }
    return accepts (layout);
}

// Dry run: the same checks as apply, with no change to the processor.
bool AudioPorts::canApply (const clap_audio_port_configuration_request_t* requests, uint32_t count) const
{
    Layout layout;
    return layoutFor (requests, count, layout);
}

bool AudioPorts::apply (const clap_audio_port_configuration_request_t* requests, uint32_t count)
{
    Layout layout;
    // setBusesLayout can still refuse a layout that passed the check.
    return layoutFor (requests, count, layout) && select (layout);
}
}
