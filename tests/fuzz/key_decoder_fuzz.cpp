// The terminal host's key decoder on any bytes, arriving in reads of any size: the keys'
// own bytes put together are the input (but for the start of a closing mark that a paste
// still waits on), no key comes without bytes, each key decodes alone to itself, and how
// the bytes were cut into reads changes no key (a paste may come in other pieces).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/keys/key_decoder.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Keys as they come while the bytes arrive, then the rest once the terminal is quiet.
std::vector<host::DecodedKey> decodeInReads(const std::vector<std::string>& reads) {
    host::KeyDecoder decoder;
    std::vector<host::DecodedKey> keys;
    for (const std::string& read : reads) {
        decoder.feed(read);
        while (auto key = decoder.next()) keys.push_back(*key);
    }
    while (auto key = decoder.next(true)) keys.push_back(*key);
    EXPECT_FALSE(decoder.hasPending());
    return keys;
}

// A paste's pieces as one.
std::string described(const std::vector<host::DecodedKey>& keys) {
    std::string text;
    for (const host::DecodedKey& key : keys) {
        if (key.kind == host::KeyKind::paste) {
            if (key.pasteOpens) text += "paste:";
            text += key.bytes;
            if (key.pasteCloses) text += " ";
            continue;
        }
        text += std::to_string(int(key.kind)) + ":" + std::to_string(key.word) + " ";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    std::vector<std::string> reads;
    std::string all;
    while (!input.empty()) {
        const std::size_t length = 1 + input.byte() % 8;
        reads.push_back(input.rest(length));
        all += reads.back();
    }

    const std::vector<host::DecodedKey> keys = decodeInReads(reads);
    std::string typed;
    for (const host::DecodedKey& key : keys) {
        EXPECT_FALSE(key.bytes.empty()) << "a key without bytes: " << key.word;
        typed += key.bytes;
        if (key.kind == host::KeyKind::paste) continue;  // a piece of a paste is no key alone
        const auto alone = host::decodeOne(key.bytes);
        EXPECT_TRUE(alone && alone->bytes == key.bytes && alone->word == key.word &&
                    alone->kind == key.kind && alone->shiftFlags == key.shiftFlags)
            << "a key decodes otherwise on its own: " << key.word;
    }
    const bool waitsForClosing = all.size() - typed.size() < host::pasteClosing.size() &&
                                 host::pasteClosing.starts_with(all.substr(typed.size()));
    EXPECT_TRUE(all.starts_with(typed) && (typed == all || waitsForClosing)) << "the keys' bytes are not the input";

    const std::vector<host::DecodedKey> inOneRead = decodeInReads({all});
    EXPECT_EQ(described(inOneRead), described(keys)) << "the reads' cuts changed the keys";
    return 0;
}
