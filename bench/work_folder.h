// A benchmark that runs the modules in the host does so in a working folder of its own: the modules write
// their files where the host works (the INS its data file at the last disconnect), and must not touch those
// of whoever runs the benchmark. The folder goes when the benchmark ends.
#pragma once

#include <filesystem>
#include <string>

#include <unistd.h>

namespace qz730::bench {

class OwnWorkingFolder {
public:
    explicit OwnWorkingFolder(const std::string& name)
        : previous_(std::filesystem::current_path()),
          work_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(work_);
        std::filesystem::current_path(work_);
    }
    ~OwnWorkingFolder() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(work_, ec);
    }
    OwnWorkingFolder(const OwnWorkingFolder&) = delete;
    OwnWorkingFolder& operator=(const OwnWorkingFolder&) = delete;

private:
    std::filesystem::path previous_;
    std::filesystem::path work_;
};

}  // namespace qz730::bench
