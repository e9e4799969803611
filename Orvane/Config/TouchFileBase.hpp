// Orvane::Config::TouchFileBase: on/off settings kept as the presence of a
// marker file.
//
// A setting derives from this class and gives the marker's production path
// in _TOUCH_FILE (the base resolves it under the installation root):
//
//   class NoSpam : public Orvane::Config::TouchFileBase {
//   protected:
//       std::string _TOUCH_FILE(const Args&) const override { return "/var/orvane/nospam"; }
//   };
//   if (NoSpam().is_on()) ...
#pragma once

#include <string>
#include <vector>

#include "Orvane/Exception.hpp"

namespace Orvane::Exception {
// A method that a derived class must provide was called on the base
// (fields "method", "class").
ORVANE_EXCEPTION_CLASS_WITH_MESSAGE(AbstractMethod, Error, "AbstractMethod");
}  // namespace Orvane::Exception

namespace Orvane::Config {

class TouchFileBase {
public:
    using Args = std::vector<std::string>;

    virtual ~TouchFileBase() = default;

    // True when the marker exists, false when it does not.
    // Throws Exception::IO::StatError for errors other than a missing path,
    // Exception::Generic naming the path when it exists but is not a plain
    // file, and what _TOUCH_FILE throws.
    bool is_on(const Args& args = {}) const;

    // Creates the marker (empty, 0644) when it is missing; true when it was
    // created now. Throws Exception::IO::FileCreateError (path, error).
    bool set_on(const Args& args = {}) const;

    // Removes the marker when it is there; true when it was removed.
    // Throws Exception::IO::UnlinkError (path, error).
    bool set_off(const Args& args = {}) const;

protected:
    // The marker's production path for `args`.
    // The base's own throws Exception::AbstractMethod.
    virtual std::string _TOUCH_FILE(const Args& args) const;

private:
    std::string marker(const Args& args) const;
};

}  // namespace Orvane::Config
