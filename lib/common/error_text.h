// common/error_text.h - the text of an errno value, made without shared
// state: strerror_r, whichever of its two forms the C library declares (the
// XSI one returns 0 and fills the buffer, the GNU one returns the text).
// Header only, so that the programs use it too.  Not installed.
#ifndef KLV_COMMON_ERROR_TEXT_H
#define KLV_COMMON_ERROR_TEXT_H

#include <array>
#include <cstdio>
#include <cstring>

namespace klv {

class ErrorText {
  public:
    explicit ErrorText(int err) {
        text_[0] = '\0';
        const char *got = Pick(strerror_r(err, text_.data(), text_.size()));
        if (got == nullptr || *got == '\0') {
            std::snprintf(text_.data(), text_.size(), "Unknown error %d", err);
            got = text_.data();
        }
        if (got != text_.data()) {
            std::snprintf(text_.data(), text_.size(), "%s", got);
        }
    }
    ErrorText(const ErrorText &) = delete;
    ErrorText &operator=(const ErrorText &) = delete;

    const char *c_str() const { return text_.data(); }
    operator const char *() const { return text_.data(); }  // NOLINT: reads as a C string

  private:
    // The XSI form: 0 when the buffer holds the text.
    const char *Pick(int rc) const { return rc == 0 ? text_.data() : nullptr; }
    // The GNU form: the text, in the buffer or a constant string.
    static const char *Pick(const char *text) { return text; }

    std::array<char, 128> text_;
};

}  // namespace klv

#endif  // KLV_COMMON_ERROR_TEXT_H
