// The terminal host's key decoder on any bytes, arriving in reads of any size: the keys'
// own bytes put together are the input, no key comes without bytes, each key decodes
// alone to itself, and how the bytes were cut into reads changes no key.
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

std::string described(const std::vector<host::DecodedKey>& keys) {
    std::string text;
    for (const host::DecodedKey& key : keys)
        text += std::to_string(int(key.kind)) + ":" + std::to_string(key.word) + " ";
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
        const auto alone = host::decodeOne(key.bytes);
        EXPECT_TRUE(alone && alone->bytes == key.bytes && alone->word == key.word &&
                    alone->kind == key.kind && alone->shiftFlags == key.shiftFlags)
            << "a key decodes otherwise on its own: " << key.word;
    }
    EXPECT_TRUE(typed == all) << "the keys' bytes are not the input";

    const std::vector<host::DecodedKey> inOneRead = decodeInReads({all});
    EXPECT_EQ(described(inOneRead), described(keys)) << "the reads' cuts changed the keys";
    return 0;
}
