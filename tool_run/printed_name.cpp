// SPDX-License-Identifier: MIT
#include "tool_run/printed_name.h"

#include <algorithm>
#include <type_traits>

namespace rs {

namespace {

// A UTF-16 unit's value (wchar_t is signed on some systems).
unsigned unit_value(wchar_t unit) { return static_cast<std::make_unsigned_t<wchar_t>>(unit); }

bool in_range(std::string_view bytes, std::size_t i, unsigned low, unsigned high) {
    if (i >= bytes.size()) {
        return false;
    }
    const auto c = static_cast<unsigned char>(bytes[i]);
    return c >= low && c <= high;
}

// The length of the well-formed UTF-8 sequence that begins at bytes[i] (by
// the Unicode table of well-formed sequences: no overlong form, no
// surrogate, nothing past U+10FFFF), or 0 when none begins there.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // The range of the second byte after each lead byte; the later ones are
    // always 0x80 to 0xBF.
    unsigned second_low = 0x80;
    unsigned second_high = 0xBF;
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        second_low = lead == 0xE0 ? 0xA0 : 0x80;
        second_high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        second_low = lead == 0xF0 ? 0x90 : 0x80;
        second_high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (!in_range(bytes, i + 1, second_low, second_high)) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (!in_range(bytes, i + k, 0x80, 0xBF)) {
            return 0;
        }
    }
    return length;
}

}  // namespace

bool is_printable_ascii(unsigned c) { return c >= 0x20 && c <= 0x7E; }

bool all_printable_ascii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return is_printable_ascii(static_cast<unsigned char>(c)); });
}

std::string printed_file_name(std::string_view bytes) {
    if (all_printable_ascii(bytes)) {
        return std::string(bytes);
    }
    std::string text;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (is_printable_ascii(c)) {
            text += static_cast<char>(c);
            ++i;
        } else {
            text += '?';
            i += std::max<std::size_t>(1, utf8_sequence_length(bytes, i));
        }
    }
    return text;
}

std::string printed_file_name(std::wstring_view units) {
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const unsigned c = unit_value(units[i]);
        if (is_printable_ascii(c)) {
            text += static_cast<char>(c);
            continue;
        }
        text += '?';
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() &&
                          unit_value(units[i + 1]) >= 0xDC00 && unit_value(units[i + 1]) <= 0xDFFF;
        if (pair) {
            ++i;
        }
    }
    return text;
}

std::string visible_file_name(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        if (is_printable_ascii(static_cast<unsigned char>(c))) {
            text += c;
        }
    }
    return text;
}

std::string visible_file_name(std::wstring_view units) {
    std::string text;
    for (const wchar_t unit : units) {
        if (is_printable_ascii(unit_value(unit))) {
            text += static_cast<char>(unit_value(unit));
        }
    }
    return text;
}

}  // namespace rs
