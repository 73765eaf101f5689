// The file reader on any file contents (up to 12,000 bytes) and any section size: read
// key after read key, each section lies in the TextBuffer with its NUL, the window stays
// inside it, the sections put together are the file, and the end of the file closes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/resident_state.h"
#include "tests/fuzz/menu_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const auto sectionSize = static_cast<uint16_t>(1 + input.word() % defaultStorageSize);
    const uint8_t pageDowns = input.byte() % 4;
    const std::string file = input.rest(12000);

    fuzz::MenuSession session;
    session.putHostFile("F.TXT", file);
    std::string sections;
    std::size_t reads = 0;
    bool ended = false;
    // A full section moves on by at least its last LF (one byte when that is its first),
    // or by all of it when it has none.
    const std::size_t mostReads = file.size() + 2;

    session.run({}, keyboardRead, [&] {
        if (reads == 0) {
            session.putReadField("F.TXT");
            residentState.sectionSize = sectionSize;
            session.keepSettings();
        } else {
            sections.append(reinterpret_cast<const char*>(TextBuffer), residentState.textLength);
            ended = (residentState.fileFlags & readFileOpen) == 0;
        }
        if (ended || reads == mostReads) return false;
        ++reads;
        session.typeKey(files::keys::altR);
        for (uint8_t i = 0; i < pageDowns; ++i) session.typeKey(support::keys::pageDown);
        return true;
    });
    EXPECT_TRUE(ended) << "still open after " << reads << " reads";
    EXPECT_EQ(sections, file);
    return 0;
}
