#include "ClapTestHost.h"
#include "HostStateSupport.h"
#include "Vst3Loading.h"
#include "../unit/HostileXml.h"

// A project whose saved state holds XML that crashes JUCE's reader (a document type whose entity names
// itself, an unclosed quote in front of deep nesting): both plug-ins, as a DAW loads them, refuse each
// state, keep what they had, say why in the log, and the host lives on.
namespace
{
using namespace claptest;

// How many loads the plug-ins' log in this home says were refused.
int refusalsIn (const OwnHome& home)
{
    int n = 0;
    for (const auto& line : juce::StringArray::fromLines (home.logFile().loadFileAsString()))
        n += line.contains ("Host state refused, nothing changed: ") ? 1 : 0;
    return n;
}

// JUCE's state block (as copyXmlToBinary writes it) around the text.
juce::MemoryBlock xmlBlock (const std::string& text)
{
    juce::MemoryOutputStream block;
    block.writeInt (0x21324356);   // "VC2!"
    block.writeInt ((int) text.size());
    block.write (text.data(), text.size());
    block.writeByte (0);
    return block.getMemoryBlock();
}

std::string textOfBlock (const void* data, size_t size)
{
    EXPECT_GT (size, 9u);
    const auto* text = static_cast<const char*> (data) + 8;
    return std::string (text, ::strnlen (text, size - 8));
}

// Each case as a whole state: the XML text in the block the plug-ins save.
std::vector<HostileXml> hostileStates (const std::string& savedText)
{
    const auto start = savedText.find ("<QUAREL");
    EXPECT_NE (start, std::string::npos);
    return hostileXmlDocuments ("QUAREL", savedText.substr (start));
}
}

TEST (HostileStates, Vst3RefusesEachAndKeepsItsState)
{
    const OwnHome home;
    auto plugin = vst3loading::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto params = vst3loading::ownParameters (*plugin);
    params[2]->setValueNotifyingHost (0.8f);

    // The host keeps the plug-in's own bytes (its IComponent state) in an XML block of its own.
    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (head, nullptr);
    auto* component = head->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    juce::MemoryBlock own;
    ASSERT_TRUE (own.fromBase64Encoding (component->getAllSubText()));

    const auto cases = hostileStates (textOfBlock (own.getData(), own.getSize()));
    for (const auto& hostile : cases)
    {
        component->deleteAllTextElements();
        component->addTextElement (xmlBlock (hostile.text).toBase64Encoding());
        juce::MemoryBlock project;
        juce::AudioProcessor::copyXmlToBinary (*head, project);
        plugin->setStateInformation (project.getData(), (int) project.getSize());
        EXPECT_NEAR (params[2]->getValue(), 0.8f, 1e-5f) << hostile.name;
    }
    EXPECT_EQ (refusalsIn (home), (int) cases.size()) << home.logFile().loadFileAsString();

    // The host's own state still loads.
    params[2]->setValueNotifyingHost (0.1f);
    plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
    EXPECT_NEAR (params[2]->getValue(), 0.8f, 1e-5f);
}

TEST_F (ClapHost, HostileStatesAreRefusedAndChangeNothing)
{
    const OwnHome home;

    InputEvents events;
    events.param (clap.idOf ("A Low Gain"), 0.9);
    clap.flush (events);
    const auto good = savedState (clap);
    const auto before = clap.allValues();

    ASSERT_EQ (clapFrame (payloadOf (good)), good) << "the frame as the plug-in writes it";
    const auto payload = payloadOf (good);
    const auto cases = hostileStates (textOfBlock (payload.getData(), payload.getSize()));
    for (const auto& hostile : cases)
    {
        EXPECT_FALSE (loadState (clap, clapFrame (xmlBlock (hostile.text)))) << hostile.name;
        EXPECT_EQ (clap.allValues(), before) << hostile.name;
    }
    EXPECT_EQ (refusalsIn (home), (int) cases.size()) << home.logFile().loadFileAsString();

    ASSERT_TRUE (loadState (clap, good));
    EXPECT_NEAR (clap.value (clap.idOf ("A Low Gain")), 0.9, 1e-6);
}
