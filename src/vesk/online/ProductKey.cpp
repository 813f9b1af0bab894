/*
 * Supplies the update verification key by unmasking the built-in material with a fixed label and
 * turning the resulting text into a juce::RSAKey. The same label is exposed so the signing tool
 * can mask a replacement key the same way. The material and the label must change together,
 * because unmasking with any other label gives different bytes.
 */
#include "ProductKey.h"

#include "KeyMask.h"

namespace vesk::online
{
namespace
{
    // The maker's 4096-bit public update key (exponent 65537), masked. Its private half is kept offline by the
    // maker and never enters this repository.
    constexpr const char* maskedProductKey =
        "899d780ae44091d7b52bf3de15dd88eaa682625b70e5bf81e126c2aa2c22bb1b0e6d8b045934798fbc0c76c0076a0b39"
        "52e22029845be80285463c3b5955467f7259d4bb205ccdbdf1742d48768124e30404dae7fca3cf0094c6a8d81a25f666"
        "d6231cc16805b40a835e16670b93c8de09a2e80f8cba8b6f02c43de8241524cf479c6303893b7dd7a5349cffe5d41d1b"
        "97c1189391e2121d64a3628c592beb84a1c8c97001fd135cfd5ffd6f176894abf79acb0c658c915691b4222f5c3f4c40"
        "70ba01090ae8ad59bafd78bb2cf997aa5562c008f36cbadd6ce0fc2f0e5e2bf4c5867c8320ee89d93db4b99a6c07b99b"
        "f6f87a81f9f0f428bb2db28f9117a6e0aed0aa94441527d6af6233ef42dabcb8e2736060be4202cf928228726c07b89b"
        "b6bc1210780532552d14de62aa6966a5991707d02b3a9c3635277ba4987fad3b4d017e08de6a79e6c300654d044cdf63"
        "eaff238b3c18d331eec272c1bd70eb87c33f9ed808defcc6c76e662433b4383ec3cdb8a9d1ea53dd3d696d5f94c106f4"
        "ebcf79e56d4dcc9d27bc175262f0bae27136a28a1f3f08fafcb33e8bb4fcbfbc9a7c8f14e976fa0616accb1cb2518c9a"
        "45d2893917f7cdb31557365b5c832d8923cbb39dff4530f75a951dc1dbbfa1cc0730bb975766f4829de3f6ca914e84f9"
        "fc811b39d22521a5ecb4b78d6f31bea4878f9494cac783bf702525849ad9fadef594ba49f41690e585661c1afe8d2d20"
        "325439e9c388eca94ddef053a0a7c04371d0827a1039ab074cb21392acd92ce2057609fd63dba1e2a1eb49e04f49c906"
        "0be0a678588a9f813ecc625c1de37b97b7e146975e7ae6665f1ccfe02dbe88f0794c36e05f2ce3e191de265d161cb58a"
        "9ddf48fdaa3cfb6d0da07788419672de092ea23eea38b6c85bff8b912537189416f302fc8517de8ddbc166f29cf82477"
        "b467b99a6bbff37b20df0b5380cea1173a7f3b5a8550c8d545901015252f893e58ce3786020fc0e2f10f715558fb3777"
        "0ee2951445d2baa8621d4fd3f036abf298e5f76f7edeeccc4972b949fbfa5b3e1f66b5a1e29b7c9224c8c0bb4d7ef750"
        "f58fcb2629d400cfc227fc742b0e0626629b7a0ff9d08d49612f0dd7c3d4e4c9d8bf711e4725a1f26b0be8d1234405c3"
        "08c387404df30ca36c52884663dcbf3644b6f55c69820ea4a7b3c7bc3741cc430343b7ec226dbbfd1a63cf4ea153cedc"
        "28cc4d23727eca517921ac88b2c948682951cafc62d18f7faae6a223ea25f82a27a5f587dc75adb92742674ef5cb0485"
        "826bf24644a1c1ecb52ea7dca731ae11ed3d2b33a2f2c0477908785611867df65de7ff33c7347e3af514894db631ad0f"
        "84e36d38c04d4fcd59816020c37ab4eaf3bc9ba535d07a38aeb1782ed521da8e217df3c6f231a9433f7b0e98304add05"
        "f7b0b7ed41104dc4667ec691e15a17e22caa467bb6dd";

    // Changing this label without remasking the material stops productVerificationKey from getting
    // a usable key text.
    constexpr const char* productKeyLabel = "vesk.online.update/1";
}

juce::RSAKey productVerificationKey()
{
    const auto text = unmaskKey (maskedProductKey, productKeyLabel);
    // The key text takes the form "exponent,modulus". Text without a comma, including the empty
    // text unmaskKey returns on failure, gives a default-constructed key rather than one built
    // from malformed text.
    return text.containsChar (',') ? juce::RSAKey (text) : juce::RSAKey();
}

juce::String productKeyLabelText()
{
    // The same constant used for unmasking above, so the tool and the program always agree.
    return productKeyLabel;
}
}
