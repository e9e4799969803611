#include "Orvane/Imports.hpp"

#include "Orvane/Logger.hpp"

namespace Orvane::Imports {

namespace {

struct Kept {
    std::shared_ptr<Logger> logger;
    std::shared_ptr<const LocaleHandle> locale;
};

Kept& kept() {
    static Kept k;
    return k;
}

}  // namespace

std::shared_ptr<Logger> logger() {
    auto& log = kept().logger;
    if (!log) log = Logger::create();
    return log;
}

std::string LocaleHandle::maketext(std::string_view phrase, const Exception::Args& args) const {
    return Exception::localize(phrase, args);
}

std::shared_ptr<const LocaleHandle> locale() {
    auto& handle = kept().locale;
    if (!handle) handle = std::make_shared<const LocaleHandle>();
    return handle;
}

void _reset_lazy_facade() { kept() = Kept{}; }

}  // namespace Orvane::Imports
