// SPDX-License-Identifier: MIT
// What the tests need of another Windows program beside the tools under
// wine, built with MinGW-w64:
//
//   wine_helper hold FILE        opens FILE with no sharing, as a running game
//                                holds its archive, writes "held" on one line
//                                of standard output, and keeps it open until
//                                its standard input ends
//   wine_helper press-enter NAME waits (20 s at most) for the console window
//                                that shows the program NAME (rs_extract.exe)
//                                and presses Enter in it, as a person would
//
// Exit code 0 when it did so, 1 otherwise.
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

int hold(const wchar_t* file) {
    const HANDLE handle =
        CreateFileW(file, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return 1;
    }
    // A line end of its own, not the text mode's carriage return too.
    _setmode(_fileno(stdout), _O_BINARY);
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    CloseHandle(handle);
    return 0;
}

struct Search {
    const wchar_t* program;
    HWND window;
};

// wine's console window: its class, and a title that ends in the program.
BOOL CALLBACK console_of(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<Search*>(context);
    wchar_t name[64] = {};
    wchar_t title[MAX_PATH] = {};
    GetClassNameW(window, name, 63);
    GetWindowTextW(window, title, MAX_PATH - 1);
    const std::size_t length = std::wcslen(title);
    const std::size_t wanted = std::wcslen(search.program);
    if (std::wcscmp(name, L"WineConsoleClass") == 0 && IsWindowVisible(window) != 0 &&
        length >= wanted && _wcsicmp(title + length - wanted, search.program) == 0) {
        search.window = window;
        return FALSE;
    }
    return TRUE;
}

int press_enter(const wchar_t* program) {
    Search search{program, nullptr};
    // The key waits in the console's input until the program reads it, so
    // the window need only be there.
    for (int waited = 0; search.window == nullptr && waited < 2000; ++waited) {
        EnumWindows(console_of, reinterpret_cast<LPARAM>(&search));
        if (search.window == nullptr) {
            Sleep(10);
        }
    }
    if (search.window == nullptr) {
        return 1;
    }
    // The scan code of Enter (0x1C) and a repeat count of 1; the key up's
    // previous state and transition bits.
    PostMessageW(search.window, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    PostMessageW(search.window, WM_CHAR, L'\r', 0x001C0001);
    PostMessageW(search.window, WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC01C0001U));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wcscmp(argv[1], L"hold") == 0) {
        return hold(argv[2]);
    }
    if (argc == 3 && std::wcscmp(argv[1], L"press-enter") == 0) {
        return press_enter(argv[2]);
    }
    return 1;
}
