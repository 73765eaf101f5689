/*
 * Gives each DOS kernel test a host folder of its own, mounted as the kernel's current drive C,
 * with helpers on both sides of that mount. The host functions put files in the folder or read
 * them back directly, while the fixture's methods go through DOS handles. The fixture holds the
 * folder ahead of the kernel, so the folder exists before it is mounted and outlives the kernel.
 */
#include "tests/support/temp_drive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <sstream>

namespace vpc::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    static std::atomic<unsigned> counter{0};
    std::ostringstream name;
    // The process id separates test programs running side by side, the counter the folders within
    // one: process 412 makes parlotex-dos-412-0, then parlotex-dos-412-1.
    name << "parlotex-dos-" << ::getpid() << "-" << counter++;
    path_ = fs::temp_directory_path() / name.str();
    // Process ids are reused, so a killed run may have left a folder of this name.
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempFolder::~TempFolder() {
    // With an error code, a failed removal does not throw out of the destructor, which would end
    // the program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void writeHostFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readHostFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void makeReadOnly(const fs::path& path) { ::chmod(path.c_str(), 0444); }

DosKernelTest::DosKernelTest() {
    dos.mount('C', drive.path());
    dos.setCurrentDrive('C');
}

uint16_t DosKernelTest::openOk(const char* name, uint8_t access) {
    const DosResult result = dos.open(name, access);
    EXPECT_FALSE(result.carry) << "open " << name << " failed with " << result.ax;
    // After a failure this is the DOS error code, not a handle.
    return result.ax;
}

uint16_t DosKernelTest::createOk(const char* name, uint16_t attribute) {
    const DosResult result = dos.create(name, attribute);
    EXPECT_FALSE(result.carry) << "create " << name << " failed with " << result.ax;
    return result.ax;
}

std::string DosKernelTest::readAll(uint16_t handle) {
    std::string bytes;
    char chunk[64];
    for (;;) {
        const DosResult result = dos.read(handle, chunk, sizeof chunk);
        EXPECT_FALSE(result.carry) << "read failed with " << result.ax;
        if (result.carry) break;
        bytes.append(chunk, result.ax);
        // A short read marks the end, so a file of 128 bytes takes a third read that returns 0.
        if (result.ax < sizeof chunk) break;
    }
    return bytes;
}

uint16_t DosKernelTest::writeText(uint16_t handle, const std::string& text) {
    // The count is 16 bits wide, so `text` must stay below 65536 bytes.
    const DosResult result =
        dos.write(handle, text.data(), static_cast<uint16_t>(text.size()));
    EXPECT_FALSE(result.carry) << "write failed with " << result.ax;
    return result.ax;
}

}  // namespace vpc::testing
