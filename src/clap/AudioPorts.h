#pragma once

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace quarel::clap
{
/**
    The main input and output as CLAP ports, and the channel layouts a host may choose between:
    every mono/stereo pairing that the processor's buses accept, stereo first.
*/
class AudioPorts
{
public:
    explicit AudioPorts (juce::AudioProcessor& processor);

    uint32_t count (bool isInput) const;
    bool get (uint32_t index, bool isInput, clap_audio_port_info_t& info) const;

    uint32_t configCount() const noexcept { return (uint32_t) layouts.size(); }
    bool getConfig (uint32_t index, clap_audio_ports_config_t& config) const;
    bool selectConfig (clap_id id);

    bool canApply (const clap_audio_port_configuration_request_t* requests, uint32_t count) const;
    bool apply (const clap_audio_port_configuration_request_t* requests, uint32_t count);

    int inputChannels() const { return processor.getMainBusNumInputChannels(); }
    int outputChannels() const { return processor.getMainBusNumOutputChannels(); }

private:
    struct Layout
    {
        int inputs = 2;
        int outputs = 2;
        const char* name = "";
    };

    bool accepts (const Layout& layout) const;
    bool select (const Layout& layout);
    bool layoutFor (const clap_audio_port_configuration_request_t* requests, uint32_t count, Layout& layout) const;

    juce::AudioProcessor& processor;
    std::vector<Layout> layouts;
};
}
