// SPDX-License-Identifier: MIT
// Names as the tools print them: a file's or a folder's name as the system
// holds it can hold any character, and the console shows each of them the
// same way only when it is printable ASCII.
#pragma once

#include <string>
#include <string_view>

namespace rs {

// A name's bytes (POSIX) or UTF-16 units (Windows) as a note prints them:
// printable ASCII as it is, and one '?' for each other character (a valid
// UTF-8 sequence, a UTF-16 character or surrogate pair) and for each byte or
// unit that forms no character. So no name can break, recolour or reorder a
// line, or pass for another name by an invisible character, and every
// console shows it the same.
std::string printed_file_name(std::string_view bytes);
std::string printed_file_name(std::wstring_view units);

// The name with every character outside printable ASCII left out: how it
// reads to a person, to whom an invisible character is not there.
std::string visible_file_name(std::string_view bytes);
std::string visible_file_name(std::wstring_view units);

bool is_printable_ascii(unsigned c);

// Whether a name prints as itself.
bool all_printable_ascii(std::string_view bytes);

}  // namespace rs
