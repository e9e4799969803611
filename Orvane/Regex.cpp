// Wraps compiled PCRE2 patterns, with the code unit width defined ahead of pcre2.h because that
// header needs it to choose its 8-bit functions. The constructor compiles once; matches and
// try_matches then run the compiled code under the shared limited context and differ only in how
// they report failure. PCRE2's types stay out of the header behind Pattern::Code.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "Orvane/Regex.hpp"

#include <pcre2.h>

#include "Orvane/Exception.hpp"

namespace Orvane::Regex {

// Owns the compiled pattern. The pointer is still null when compilation fails, which the
// destructor allows for.
struct Pattern::Code {
    pcre2_code* code = nullptr;
    ~Code() {
        if (code) pcre2_code_free(code);
    }
};

namespace {

// Serves both compile and match codes, since PCRE2 looks up both through one function.
std::string pcre2_error_text(int code) {
    PCRE2_UCHAR buf[256];
    pcre2_get_error_message(code, buf, sizeof buf);
    return reinterpret_cast<const char*>(buf);
}

// Every match passes this context. Exceeding a limit makes pcre2_match return a negative code
// other than PCRE2_ERROR_NOMATCH, so it counts as a failure and not as “no match”.
pcre2_match_context* limited_context() {
    struct Holder {
        pcre2_match_context* ctx = pcre2_match_context_create(nullptr);
        ~Holder() { pcre2_match_context_free(ctx); }
    };
    static Holder holder = [] {
        Holder h;
        pcre2_set_match_limit(h.ctx, MATCH_LIMIT);
        pcre2_set_depth_limit(h.ctx, DEPTH_LIMIT);
        return h;
    }();
    return holder.ctx;
}

}  // namespace

Pattern::Pattern(std::string_view text, bool caseless) : code_(std::make_unique<Code>()), text_(text) {
    int err = 0;
    PCRE2_SIZE offset = 0;
    const uint32_t options = caseless ? PCRE2_CASELESS : 0;
    // The length is passed, so the text needs no terminating NUL. No UTF option is set, so
    // matching works on bytes unless the pattern itself asks for UTF.
    code_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), options, &err, &offset,
                                nullptr);
    if (!code_->code) {
        throw Exception::InvalidParameter("The pattern “[_1]” is not valid: [_2] at offset [_3].",
                                          {std::string(text), pcre2_error_text(err), offset});
    }
}

// Defaulted here and not in the header because unique_ptr needs the complete Code type to destroy
// it. A moved-from Pattern has a null code_ and must not be matched.
Pattern::~Pattern() = default;
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;

std::optional<bool> Pattern::try_matches(std::string_view subject) const noexcept {
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code_->code, nullptr);
    if (!md) return std::nullopt;
    const int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, md,
                               limited_context());
    pcre2_match_data_free(md);
    // PCRE2_ERROR_NOMATCH is negative too, so it has to be tested before the general rc < 0.
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) return std::nullopt;
    return true;
}

bool Pattern::matches(std::string_view subject) const {
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code_->code, nullptr);
    if (!md) throw std::bad_alloc();
    const int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, md,
                               limited_context());
    // Freed before the result is examined, so the throw below does not leak it.
    pcre2_match_data_free(md);
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) {
        throw Exception::Generic("The pattern “[_1]” could not be matched: [_2].", {text_, pcre2_error_text(rc)});
    }
    return true;
}

}  // namespace Orvane::Regex
