// SPDX-License-Identifier: MIT
// Stands in for a program that a command of the guide starts: it appends to
// standin.log, in the folder it runs in, the name it was started under and
// each argument it got, one to a line, and how many bytes its standard input
// held; on standard output it writes a few bytes, so that a redirection of
// it makes a file that another command can read. The same source is built
// for Linux and for Windows, so that the words a shell hands a program can be
// compared between a command's Linux and Windows forms.
#include <cctype>
#include <cstdio>
#include <string>

namespace {

// "C:\tools\MAGICK.EXE", "./rs_extract" and "magick" give "magick" and
// "rs_extract".
std::string program_name(const char* path) {
    std::string name = path;
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const std::string exe = ".exe";
    if (name.size() > exe.size() && name.compare(name.size() - exe.size(), exe.size(), exe) == 0) {
        name.erase(name.size() - exe.size());
    }
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t input_bytes = 0;
    char buffer[4096];
    for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) {
        input_bytes += got;
    }
    std::FILE* log = std::fopen("standin.log", "ab");
    if (log == nullptr) {
        return 1;
    }
    std::fprintf(log, "program %s\n", program_name(argc > 0 ? argv[0] : "").c_str());
    for (int i = 1; i < argc; ++i) {
        std::fprintf(log, "argument %s\n", argv[i]);
    }
    std::fprintf(log, "input %zu bytes\n", input_bytes);
    std::fputs("output of a stand-in", stdout);
    return std::fclose(log) == 0 ? 0 : 1;
}
