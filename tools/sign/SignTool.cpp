// quarel-sign: signs update documents and masks the public key for the program.
//
//   quarel-sign sign PRIVATE_KEY DOCUMENT.json   prints the signed document ("sig" added last)
//   quarel-sign verify PUBLIC_KEY DOCUMENT.json  checks a signed document; exit status 0 when it verifies
//   quarel-sign mask PUBLIC_KEY                  prints the masked material for src/vesk/online/ProductKey.cpp
//
// Keys are files in JUCE's text form, "exponent,modulus" in hex (scripts/rsa-key-to-juce.py makes them from
// openssl's). Keep the private key offline; only the masked public half goes into the program.

#include "DocumentSigner.h"

#include "vesk/online/KeyMask.h"
#include "vesk/online/ProductKey.h"
#include "vesk/online/SignedJson.h"

#include <iostream>

namespace
{
juce::RSAKey readKey (const juce::String& path)
{
    const auto text = juce::File::getCurrentWorkingDirectory().getChildFile (path).loadFileAsString().trim();
    return text.containsChar (',') ? juce::RSAKey (text) : juce::RSAKey();
}

juce::var readDocument (const juce::String& path)
{
    return juce::JSON::parse (juce::File::getCurrentWorkingDirectory().getChildFile (path).loadFileAsString());
}

int usage()
{
    std::cerr << "usage: quarel-sign sign PRIVATE_KEY DOCUMENT.json | verify PUBLIC_KEY DOCUMENT.json | mask PUBLIC_KEY\n";
    return 2;
}
}

int main (int argc, char** argv)
{
    const juce::StringArray args (argv + 1, argc - 1);

    if (args.size() == 3 && args[0] == "sign")
    {
        const auto text = vesk::online::signedDocumentText (readDocument (args[2]), readKey (args[1]));

        if (text.isEmpty())
        {
            std::cerr << "not a JSON object, or no usable key\n";
            return 1;
        }

        std::cout << text.toRawUTF8() << "\n";
        return 0;
    }

    if (args.size() == 3 && args[0] == "verify")
    {
        const auto text = juce::File::getCurrentWorkingDirectory().getChildFile (args[2]).loadFileAsString();
        const auto ok = vesk::online::parseSignedJson (text, readKey (args[1])).isObject();
        std::cout << (ok ? "verified" : "NOT verified") << "\n";
        return ok ? 0 : 1;
    }

    if (args.size() == 2 && args[0] == "mask")
    {
        const auto text = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]).loadFileAsString().trim();
        std::cout << vesk::online::maskKey (text, vesk::online::productKeyLabelText()).toRawUTF8() << "\n";
        return 0;
    }

    return usage();
}
