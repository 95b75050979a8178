#include "strip_crlf.h"

#include <cstring>

size_t strip_crlf(std::string_view in, char* out, bool& held_cr)
{
    const char* p = in.data();
    const char* const end = p + in.size();
    char* o = out;
    if (held_cr && p != end) {
        if (*p != '\n')
            *o++ = '\r';
        held_cr = false;
    }
    // Text between carriage returns goes over in one copy; only the byte
    // after each CR needs a look of its own.
    while (p != end) {
        const auto* cr =
            static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
        if (cr == nullptr) {
            std::memcpy(o, p, static_cast<size_t>(end - p));
            o += end - p;
            break;
        }
        std::memcpy(o, p, static_cast<size_t>(cr - p));
        o += cr - p;
        p = cr + 1;
        if (p == end) {
            held_cr = true;
            break;
        }
        if (*p != '\n')
            *o++ = '\r';
    }
    return static_cast<size_t>(o - out);
}

size_t flush_held_cr(char* out, bool& held_cr)
{
    if (!held_cr)
        return 0;
    held_cr = false;
    *out = '\r';
    return 1;
}
