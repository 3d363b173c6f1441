/*
 * Appends a text to a buffer as a quoted JSON string, escaping quotes, backslashes and control
 * characters; other bytes are copied as they are, so UTF-8 passes through unchecked.
 */
#include "util/json_text.h"

namespace lro {

void append_json_string(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char ch : s) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and wrongly pass the c
        // < 0x20 test.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    // Byte 0x1F gives the digits 1 and f.
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

}  // namespace lro
