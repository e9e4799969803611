// Orvane::Chdir: a scope in another working directory.
#pragma once

#include <string>

namespace Orvane {

class Chdir {
public:
    // Changes into `dir`. Throws Exception::MissingParameter for an empty
    // name, Exception::IO::ChdirError (path, error) when the directory's
    // absolute path or the current one cannot be found or, unless `quiet`,
    // the change fails.
    explicit Chdir(const std::string& dir, bool quiet = false);
    // Changes back to the earlier directory. When the code in between left
    // the new directory, a warning names the old, new and current ones and
    // nothing is changed. With `quiet` a failure to change back is ignored
    // (else warned about). Never throws.
    ~Chdir();
    Chdir(const Chdir&) = delete;
    Chdir& operator=(const Chdir&) = delete;

    const std::string& old_dir() const noexcept { return old_; }
    const std::string& new_dir() const noexcept { return new_; }

private:
    std::string old_;
    std::string new_;
    bool quiet_;
};

}  // namespace Orvane
