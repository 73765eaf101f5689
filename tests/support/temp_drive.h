// A DOS kernel with drive C mounted on a fresh temporary folder, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/virtualpc/dos_kernel.h"

namespace vpc::testing {

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Host-side helpers on a folder: what a user would have put on the disk.
void writeHostFile(const std::filesystem::path& path, const std::string& bytes);
std::string readHostFile(const std::filesystem::path& path);
void makeReadOnly(const std::filesystem::path& path);

class DosKernelTest : public ::testing::Test {
  protected:
    DosKernelTest();

    std::filesystem::path onDisk(const std::string& relative) const {
        return drive.path() / relative;
    }
    void putFile(const std::string& relative, const std::string& bytes) const {
        writeHostFile(onDisk(relative), bytes);
    }
    // Opens `name` and expects a handle.
    uint16_t openOk(const char* name, uint8_t access);
    uint16_t createOk(const char* name, uint16_t attribute = 0);
    std::string readAll(uint16_t handle);
    uint16_t writeText(uint16_t handle, const std::string& text);

    TempFolder drive;
    DosKernel dos;
};

}  // namespace vpc::testing
